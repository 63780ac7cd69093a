// Feeds arbitrary bytes to the month-file loader as a month file and checks
// that whatever it loads stays within the month's bounds and survives a save.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "store/month_data.h"

namespace {

constexpr MonthIndex kMonth = 2024 * 12 + 4;

// Syncing on every run would only measure the disk.
class NoSyncOps : public platform::FileOps {
 public:
  int Fsync(int) override { return 0; }
};

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

// One directory for the whole run, removed when the fuzzer ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/md_fuzz_XXXXXX";
    if (::mkdtemp(pattern) != nullptr) Path = pattern;
  }
  ~ScratchDirectory() {
    if (!Path.empty()) std::filesystem::remove_all(Path);
  }
  std::string Path;
};

void WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  Require(f != nullptr, "input file can be created");
  Require(size == 0 || std::fwrite(data, 1, size, f) == size, "input file written");
  std::fclose(f);
}

void CheckRecords(const TMonthData& m) {
  Require(m.Count <= kMaxQuarterRecs, "Count <= 3071");
  for (uint32_t i = 0; i <= m.Count + 1u && i <= 0xFFFF; ++i) {
    uint16_t index = static_cast<uint16_t>(i);
    Require(m.MinuteOfDay(index) < 1440, "minute of the day in range");
    Require(m.DayOf(index) <= 0xFFFF / 1440, "day in range");
    for (uint8_t column = 0; column < 4; ++column) {
      std::string text = m.ColumnText(index, column);
      if (index > m.Count) {
        Require(text == "#####", "##### beyond Count");
      } else {
        Require(text.size() == (column == 0 ? 5u : 10u), "column width");
      }
    }
  }
  Require(m.ValueOf(m.Count + 1, 1) == 0 && m.ValueOf(m.Count + 1, 2) == 0, "0 beyond Count");
}

// The reader names a size problem exactly when the size is not a header and
// whole records within the month's capacity.
void CheckSizeProblems(const TMonthData& m, size_t size) {
  const size_t read = std::min(size, kLargestFileBytes + 1);
  const bool noHeader = read < kRecordBytes;
  const bool over = read > kLargestFileBytes;
  const bool partial = !noHeader && !over && read % kRecordBytes != 0;
  bool sawNoHeader = false, sawOver = false, sawPartial = false;
  for (const TFileProblem& p : m.LoadProblems) {
    sawNoHeader |= p.Kind == TFileProblemKind::NoHeader;
    sawOver |= p.Kind == TFileProblemKind::OverCapacity;
    sawPartial |= p.Kind == TFileProblemKind::PartialRecord;
  }
  Require(sawNoHeader == noHeader && sawOver == over && sawPartial == partial,
          "size problems as the size says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchDirectory scratch;
  static NoSyncOps ops;
  Require(!scratch.Path.empty(), "scratch directory");
  platform::InstallFileOps(&ops);

  const TDataDirectory here{scratch.Path};
  WriteInput(MonthFilePath(here, kMonth), data, size);
  size_t whole = std::min<size_t>(size / 6, kMonthRecs);
  TMonthData m(kMonth, here);
  Require(m.Count == (whole == 0 ? 0 : whole - 1), "Count from the whole records");
  Require(m.Dirty == (whole == 0), "only an empty month is dirty");
  CheckRecords(m);
  CheckSizeProblems(m, size);

  // Whatever was loaded is written back record for record.
  m.SetReactive(m.IsReactive(1) ? 0 : 1);
  Require(m.Save(), "save");
  TMonthData again(kMonth, here);
  Require(again.Count == m.Count, "reload keeps Count");
  Require(std::memcmp(again.Recs, m.Recs, 6u * (m.Count + 1u)) == 0, "reload keeps records");
  if (whole > 1) {
    Require(std::memcmp(again.Recs + 1, data + 6, 6u * m.Count) == 0, "records as in the input");
  }
  platform::InstallFileOps(nullptr);
  return 0;
}
