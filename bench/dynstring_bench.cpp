// Short-string churn: create a dynstring, append 64 bytes in four pieces, free it; the same work with
// std::string runs in the same iterations, and the ratio of the two times is printed per thread count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "sos/vekpix/dynstring.h"

namespace {

constexpr int kBatch = 512;
const char kPiece[17] = "0123456789abcdef";  // four of them make 64 bytes

void churn_dynstring() {
  for (int i = 0; i < kBatch; ++i) {
    dynstring s;
    for (int k = 0; k < 4; ++k) (void)s.Write(kPiece, 16, nullptr);
    benchmark::DoNotOptimize(s.GetText());
  }
}

void churn_std_string() {
  for (int i = 0; i < kBatch; ++i) {
    std::string s;
    for (int k = 0; k < 4; ++k) s.append(kPiece, 16);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_ShortStringChurn(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  double dyn_ns = 0, std_ns = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    churn_dynstring();
    auto t1 = clock::now();
    churn_std_string();
    auto t2 = clock::now();
    double d = std::chrono::duration<double, std::nano>(t1 - t0).count();
    dyn_ns += d;
    std_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(d * 1e-9);
  }
  double ops = static_cast<double>(state.iterations()) * kBatch;
  state.counters["dynstring_ns"] = benchmark::Counter(dyn_ns / ops, benchmark::Counter::kAvgThreads);
  state.counters["std_string_ns"] = benchmark::Counter(std_ns / ops, benchmark::Counter::kAvgThreads);
  // Above 1: the dynstring takes longer than std::string for the same churn.
  state.counters["ratio_dyn_per_std"] =
      benchmark::Counter(std_ns > 0 ? dyn_ns / std_ns : 0, benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(static_cast<int64_t>(ops));
}

}  // namespace

BENCHMARK(BM_ShortStringChurn)->Threads(1)->Threads(4)->UseManualTime();
