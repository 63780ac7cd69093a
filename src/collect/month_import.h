#pragma once
// mdcollect import: a station's month files into the database with the rules
// of the feed's records (each quarter hour once, a record already stored left
// as it is), for stations that recorded before the collector. The files are
// read by the store's one reader, as mdreport reads them.

#include <functional>
#include <string>
#include <vector>

#include "collect/collect_database.h"

struct TImportResult {
  std::size_t Files = 0;
  std::size_t Records = 0;
  std::size_t Added = 0;
  // Files that could not be read or are no sound month file.
  std::size_t Refused = 0;
};

// Every month file of paths (a directory stands for those in it), oldest first.
bool ImportMonthFiles(TCollectDatabase& database, const std::string& station,
                      const std::vector<std::string>& paths,
                      const std::function<void(const std::string&)>& journal,
                      TImportResult& result);
