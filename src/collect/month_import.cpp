/*
 * Imports a station's month files into the database through the same record rule and store that
 * the feed's records use. Paths are expanded to files, all of them are loaded and compared for
 * clock problems, and only then are they stored in order of month. Each file's rows are checked
 * one by one and gathered in a batch. A file or record that is refused is counted and the import
 * goes on, while a database failure ends it.
 */
#include "collect/month_import.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <numeric>

#include "collect/journal_line.h"
#include "collect/record_batch.h"
#include "report/month_file.h"
#include "report/quarter_rows.h"
#include "store/quarter_clock.h"
#include "wire/record_rule.h"

namespace {

// The index counts months from January of year 0: 24292 / 12 is 2024 with 4 left over, which gives
// "2024-05-01".
std::string MonthText(MonthIndex month) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-01", month / 12, month % 12 + 1);
  return text;
}

// Looks only directly inside a directory, not below it. A path that is no directory, even one that
// does not exist, is passed on, so that loading it gives the reason for the refusal.
std::vector<std::string> MonthFilePaths(const std::vector<std::string>& paths,
                                        const std::function<void(const std::string&)>& journal,
                                        TImportResult& result) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      const std::string name = entry.path().string();
      if (LooksLikeMonthFile(name)) {
        files.push_back(name);
        ++found;
      }
    }
    // A directory that cannot be opened also ends here, since the iterator with an error code is
    // then empty.
    if (found == 0) {
      journal(path + ": no month file in it");
      ++result.Refused;
    }
  }
  return files;
}

// The batch is emptied only after a successful store. Conflicts and detached months are journaled
// but do not make it fail.
bool StoreBatch(TCollectDatabase& database, TRecordBatch& batch,
                const std::function<void(const std::string&)>& journal, TImportResult& result) {
  TCollectBatch records;
  records.Records = batch.Records();
  TStoreResult stored;
  if (!database.Store(records, stored)) {
    journal(database.Error());
    return false;
  }
  result.Added += stored.Added;
  for (const std::string& month : stored.DetachedMonths) {
    journal("records of " + month + " are not stored: that month's partition is detached");
  }
  for (const TRecordConflict& c : stored.Conflicts) {
    journal("the record of " + c.Offered.Station + " ending " + CollectTimeText(c.Offered.End) +
            " in the files differs from the one stored; the stored one is kept");
  }
  batch.Clear();
  return true;
}

// Whether the feed's rule takes record; the first it refuses of each kind is named.
bool Acceptable(const TCollectedRecord& record, const std::string& path, int64_t now,
                const std::function<void(const std::string&)>& journal, TImportResult& result) {
  const std::optional<TRecordRefusal> refused = RefuseRecord(record, now);
  if (!refused) return true;
  // The count before the increment is tested, so only the first refusal of a kind is named. The
  // counts belong to the whole import, not to one file.
  if (result.RefusedRecords[static_cast<int>(refused->Kind)]++ == 0) {
    journal(path + ": refused " + BadInputName(refused->Kind) + ": " + refused->Reason +
            " (more of this kind are only counted)");
  }
  return false;
}

// False means the database failed; refused records are skipped and leave the result true.
bool ImportFile(TCollectDatabase& database, const std::string& station, const TMonthFile& file,
                const std::function<void(const std::string&)>& journal, TImportResult& result) {
  const int64_t now = std::time(nullptr);
  const std::string month = MonthText(file.Month);
  const bool reactive1 = file.Data->IsReactive(1);
  const bool reactive2 = file.Data->IsReactive(2);
  TRecordBatch batch;
  for (const TQuarterRow& row : QuarterRows(file)) {
    TCollectedRecord record;
    record.Station = station;
    // The feed's ends are texts, read without leap seconds: so are these.
    record.End = TQuarterClock::UtcSeconds(row.End);
    record.Month = month;
    record.Channel1 = row.Channel1;
    record.Channel2 = row.Channel2;
    record.Reactive1 = reactive1;
    record.Reactive2 = reactive2;
    // Counted before the check, so Records includes the refused ones.
    ++result.Records;
    if (!Acceptable(record, file.Path, now, journal, result)) continue;
    // A record the batch does not take is added again once the batch has been stored and emptied.
    if (!batch.Add(record)) {
      if (!StoreBatch(database, batch, journal, result)) return false;
      batch.Add(record);
    }
  }
  // Stores what is left after the last row; a file with no accepted row needs no store.
  return batch.Empty() || StoreBatch(database, batch, journal, result);
}

}  // namespace

// The start value's type makes the sum a size_t, whatever the type of the counts.
std::size_t TImportResult::RecordsRefused() const {
  return std::accumulate(RefusedRecords.begin(), RefusedRecords.end(), std::size_t{0});
}

// Returns true only when nothing was refused and the database took everything. After false,
// accepted records may still have been stored; the counts in result tell how far it came.
bool ImportMonthFiles(TCollectDatabase& database, const std::string& station,
                      const std::vector<std::string>& paths,
                      const std::function<void(const std::string&)>& journal, TImportResult& result,
                      TClockKind clock) {
  std::vector<TMonthFile> files;
  for (const std::string& path : MonthFilePaths(paths, journal, result)) {
    TMonthFile file;
    std::string reason;
    if (!LoadMonthFile(path, file, reason, clock)) {
      journal(path + ": " + reason);
      ++result.Refused;
      continue;
    }
    // Only these records are left out; the rest of the file is still imported.
    for (uint16_t index : file.Instants.Unplaced) {
      journal(RecordName(path, *file.Data, index) +
              ": not after the record before it, so its time cannot be told; left out");
    }
    files.push_back(std::move(file));
  }
  // Needs all the files at once, which is why loading and storing are separate loops.
  for (const std::string& problem : ClockProblemsOf(files)) journal(problem);
  std::sort(files.begin(), files.end(),
            [](const TMonthFile& a, const TMonthFile& b) { return a.Month < b.Month; });
  for (const TMonthFile& file : files) {
    // Added runs on over all files, so the difference is this file's share: 2880 before and 5856
    // after give 2976.
    const std::size_t before = result.Added;
    // Leaves at once, without the closing totals of refused records.
    if (!ImportFile(database, station, file, journal, result)) return false;
    ++result.Files;
    journal(file.Path + ": " + std::to_string(result.Added - before) + " new records");
  }
  for (int kind = 0; kind < kBadInputKinds; ++kind) {
    const std::size_t count = result.RefusedRecords[kind];
    if (count > 0) {
      journal(std::to_string(count) + (count == 1 ? " record" : " records") + " refused as " +
              BadInputName(static_cast<TBadInputKind>(kind)));
    }
  }
  return result.Refused == 0 && result.RecordsRefused() == 0;
}
