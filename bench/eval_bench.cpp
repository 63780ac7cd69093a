// The evaluation with a full month (3071 records): the export must take well
// under 5 ms apart from the disk's fsync, and every page of the month view
// must be on the screen within the pass of the event loop that took its key.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "eval/eval_quarter_list.h"
#include "eval/export_content.h"
#include "eval/export_file.h"
#include "frame/monitor_app.h"
#include "link/serial_line.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "store/month_cache.h"
#include "store/month_data.h"
#include "text/format.h"
#include "tv/testing/test_backend.h"

namespace {

constexpr MonthIndex kMonth = 2024 * 12 + 2;  // a March: 31 days
constexpr uint16_t kAllChannels = 7;
constexpr int kDays = 31;

class NoSyncOps : public platform::FileOps {
 public:
  int Fsync(int) override { return 0; }
};

class SilentLine : public TSerialLine {
 public:
  bool ReadByte(uint8_t, uint16_t, uint8_t&) override { return false; }
  bool WriteByte(uint8_t, uint16_t, uint8_t) override { return true; }
  bool TransmitterEmpty(uint8_t) override { return true; }
  bool CtsActive(uint8_t) override { return false; }
  void RtsOn(uint8_t) override {}
  void RtsOff(uint8_t) override {}
  int32_t MillisecondsUntilTransmitterEmpty(uint8_t) override { return 0; }
  int Descriptor(uint8_t) override { return -1; }
};

// A scratch directory holding a full month file: the fillers of lost
// positions, then every quarter hour of the 31 days.
class FullMonthDir {
 public:
  FullMonthDir() {
    char pattern[] = "/tmp/md_eval_bench_XXXXXX";
    dir_ = ::mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    auto m = std::make_unique<TMonthData>(kMonth, TDataDirectory{"."});
    const int fillers = kMaxQuarterRecs - kDays * 96;
    for (int k = 0; k < fillers; ++k) m->Append(kFillerRec);
    for (int q = 1; q <= kDays * 96; ++q) {
      m->Append({static_cast<uint16_t>(1440 + 15 * q - 15), static_cast<uint16_t>(300 + q % 97),
                 static_cast<uint16_t>(q % 211)});
    }
    m->Save();
  }
  ~FullMonthDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_, old_;
};

void Export(benchmark::State& state) {
  FullMonthDir dir;
  auto month = std::make_unique<TMonthData>(kMonth, TDataDirectory{"."});
  if (month->Count != kMaxQuarterRecs) state.SkipWithError("the month is not full");
  // The export reads the month it is given; the list only lends its headings.
  const TMonthCache none(TDataDirectory{"."}, nullptr);
  TEvalQuarterList list(tv::TRect(0, 0, 47, 15), 1, nullptr, kMonth, kAllChannels, none);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string content = ExportContent(*month, list.HeaderText(),
                                              [&](uint16_t i) { return list.RowText(*month, i); });
    if (WriteExportFile("MAR2024.TXT", content) != 0) state.SkipWithError("export failed");
    bytes = content.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ExportFullMonthWithoutSync(benchmark::State& state) {
  NoSyncOps ops;
  platform::ScopedFileOps scoped(ops);
  Export(state);
}
BENCHMARK(BM_ExportFullMonthWithoutSync)->Unit(benchmark::kMillisecond);

void BM_ExportFullMonthWithSync(benchmark::State& state) {
  Export(state);
}
BENCHMARK(BM_ExportFullMonthWithSync)->Unit(benchmark::kMillisecond)->Iterations(20);

// Opens the month view on a full month and pages through its 31 days, one
// key per pass; a page not on the screen at the next wait is an error.
void BM_MonthViewPagesAFullMonth(benchmark::State& state) {
  FullMonthDir dir;
  platform::ScopedFakeClock clock(100000);
  tv::TTestBackend backend;
  tv::InstallBackend(&backend);

  SilentLine line;
  {
    TMonitorApp app(line, TStationSettings{});
    int pages = 0;
    for (auto _ : state) {
      // The selection opens on the month the link collects; the view on its
      // fillers, so the first key brings day 1.
      app.Station.Following.CurrentMonth = kMonth;
      bool missed = false;
      int step = 0;
      backend.WhenEmpty = [&] {
        // Step 1 lets one idle pass give the view's buttons the day
        // commands' states.
        if (step == 0) {
          backend.PushKey(tv::kbEnter);
        } else if (step == 2) {
          backend.PushKey('+');
        } else if (step > 2 && step <= kDays + 2) {
          const int day = step - 2;
          const std::string first = ZeroPad(static_cast<uint16_t>(day), 2) + ". 00:00";
          bool found = false;
          for (int y = 0; y < 25 && !found; ++y) {
            found = backend.Row(y).find(first) != std::string::npos;
          }
          missed = missed || !found;
          backend.PushKey(day < kDays ? static_cast<uint16_t>('+') : tv::kbEsc);
          ++pages;
        }
        ++step;
      };
      app.RunEvaluation();
      if (missed) state.SkipWithError("a page was not on the screen after its pass");
    }
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  tv::InstallBackend(nullptr);
}
BENCHMARK(BM_MonthViewPagesAFullMonth)->Unit(benchmark::kMillisecond);

}  // namespace
