#include <benchmark/benchmark.h>

#include "platform/ticks.h"

namespace {

// Several calls per idle pass of the event loop: this must stay far below a microsecond.
void BM_GetTicks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GetTicks());
}
BENCHMARK(BM_GetTicks);

void BM_ElapsedTicks(benchmark::State& state) {
  const int32_t start = GetTicks();
  for (auto _ : state) benchmark::DoNotOptimize(ElapsedTicks(GetTicks(), start));
}
BENCHMARK(BM_ElapsedTicks);

}  // namespace
