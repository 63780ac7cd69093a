/*
 * Keeps records in the order they came, with index_ giving each key's position in records_ so that
 * a repeat is compared with the first.
 */
#include "collect/record_batch.h"

bool TRecordBatch::Add(const TCollectedRecord& record) {
  const auto [it, added] =
      index_.emplace(std::make_pair(record.Station, record.End), records_.size());
  if (added) {
    records_.push_back(record);
    return true;
  }
  return records_[it->second].SameValues(record);
}

void TRecordBatch::Clear() {
  records_.clear();
  index_.clear();
}
