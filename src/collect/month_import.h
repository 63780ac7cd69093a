#pragma once
// mdcollect import: a station's month files into the database with the rules
// of the feed's records (each quarter hour once, a record already stored left
// as it is, the same records refused), for stations that recorded before the
// collector. The files are read by the store's one reader, as mdreport reads
// them.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "collect/collect_database.h"
#include "wire/bad_input_kind.h"

struct TImportResult {
  std::size_t Files = 0;
  std::size_t Records = 0;
  std::size_t Added = 0;
  // Files that could not be read or are no sound month file.
  std::size_t Refused = 0;
  // Records that the feed's rule refuses, by kind.
  std::array<std::size_t, kBadInputKinds> RefusedRecords{};

  std::size_t RecordsRefused() const;
};

// Every month file of paths (a directory stands for those in it), oldest
// first; the first refused record of each kind is named with its reason.
// false when a file or a record was refused, or the database failed.
bool ImportMonthFiles(TCollectDatabase& database, const std::string& station,
                      const std::vector<std::string>& paths,
                      const std::function<void(const std::string&)>& journal,
                      TImportResult& result);
