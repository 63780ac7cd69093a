// Loading and saving a full month (3071 records): each must stay well under a
// millisecond apart from the disk's own fsync, measured here with and without it.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/atomic_file.h"
#include "store/month_data.h"

namespace {

constexpr MonthIndex kMonth = 2024 * 12;

class NoSyncOps : public platform::FileOps {
 public:
  int Fsync(int) override { return 0; }
};

// A scratch directory holding one full month file.
class FullMonthDir {
 public:
  FullMonthDir() {
    char pattern[] = "/tmp/md_bench_XXXXXX";
    dir_ = ::mkdtemp(pattern);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    auto m = std::make_unique<TMonthData>(kMonth, TDataDirectory{"."});
    for (uint16_t k = 1; k <= kMaxQuarterRecs; ++k) m->Append({uint16_t(1440 + k), k, k});
    m->Save();
  }
  ~FullMonthDir() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_, old_;
};

void BM_LoadFullMonth(benchmark::State& state) {
  FullMonthDir dir;
  for (auto _ : state) {
    auto m = std::make_unique<TMonthData>(kMonth, TDataDirectory{"."});
    benchmark::DoNotOptimize(m->Count);
  }
}
BENCHMARK(BM_LoadFullMonth)->Unit(benchmark::kMicrosecond);

void SaveFullMonth(benchmark::State& state) {
  FullMonthDir dir;
  auto m = std::make_unique<TMonthData>(kMonth, TDataDirectory{"."});
  for (auto _ : state) {
    m->Dirty = true;
    if (!m->Save()) state.SkipWithError("save failed");
  }
}

void BM_SaveFullMonth(benchmark::State& state) {
  SaveFullMonth(state);
}
BENCHMARK(BM_SaveFullMonth)->Unit(benchmark::kMicrosecond);

void BM_SaveFullMonthWithoutFsync(benchmark::State& state) {
  NoSyncOps ops;
  platform::ScopedFileOps scoped(ops);
  SaveFullMonth(state);
}
BENCHMARK(BM_SaveFullMonthWithoutFsync)->Unit(benchmark::kMicrosecond);

}  // namespace
