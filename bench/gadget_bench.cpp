// Benchmarks of the gadget tree on a 1920 × 1080 screen: a full Draw of a 1,000-gadget tree, and the
// hit test (CollectAtPoint) of one pointer position over a 2,000-gadget tree, each beside a memcpy of
// the screen's bytes in the same run.
//
// Counters: "ours_ms" (milliseconds per draw) or "ours_us" (microseconds per hit test), the memcpy's
// time in the same unit, and "x_ref" = memcpy time / ours (above 1, ours is faster than copying the
// screen once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gadget_tree_bench.h"
#include "kernel/a_ref.h"
#include "kernel/kobjlist.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"

namespace {

using namespace gadgetbench;

// 1 + 40 panels (8 × 5) + 960 leaves (6 × 4 each) = 1,001 gadgets.
void BM_DrawTree1000(benchmark::State& state) {
  static tree t(8, 5, 6, 4);
  screens ref;
  if (!t.g) {
    state.SkipWithError("no screen");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)t.root->Draw(t.g);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    t.drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gadgets"] = t.count;
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
}
BENCHMARK(BM_DrawTree1000)->Unit(benchmark::kMillisecond);

// 1 + 50 panels (10 × 5) + 1,950 leaves (13 × 3 each) = 2,001 gadgets; the point walks the screen.
void BM_CollectAtPoint2000(benchmark::State& state) {
  static tree t(10, 5, 13, 3);
  screens ref;
  if (!t.g) {
    state.SkipWithError("no screen");
    return;
  }
  klist hits;
  kobjlist refs;
  uint32_t seed = 12345;
  double ours = 0, theirs = 0;
  int64_t found = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    const gfxpoint at(static_cast<int32_t>((seed >> 8) % kWidth), static_cast<int32_t>((seed >> 20) % kHeight));
    const auto t0 = std::chrono::steady_clock::now();
    (void)hits.Clear();
    (void)refs.Clear();
    (void)t.root->CollectAtPoint(at, &hits, &refs);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    found += hits.GetCount();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  (void)refs.Clear();
  const double n = static_cast<double>(state.iterations());
  state.counters["gadgets"] = t.count;
  state.counters["hits_per_test"] = static_cast<double>(found) / n;
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["memcpy_us"] = theirs / n * 1e6;
  state.counters["x_ref"] = theirs / ours;
}
BENCHMARK(BM_CollectAtPoint2000)->Unit(benchmark::kMicrosecond);

}  // namespace
