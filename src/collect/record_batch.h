#pragma once
// The records of one transaction, each key (station, quarter-hour end) at
// most once: a repeat with the same values is dropped here, and one with
// other values must wait for the next transaction, where the database sees
// the stored record and keeps it.

#include <map>
#include <utility>
#include <vector>

#include "wire/collected_values.h"

class TRecordBatch {
 public:
  // false when a record of the same key with other values is already in it.
  bool Add(const TCollectedRecord& record);
  const std::vector<TCollectedRecord>& Records() const { return records_; }
  std::size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty(); }
  void Clear();

 private:
  std::vector<TCollectedRecord> records_;
  std::map<std::pair<std::string, int64_t>, std::size_t> index_;
};
