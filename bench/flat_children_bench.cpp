// Benchmark of drawing one flat container of many children: 1,000, 2,500 and 5,000 leaves, 16 × 16 each,
// 100 to a line, all children of one gadget; beside the same leaves at the same places held in rows of
// 100 (each row a child of the container), drawn in the same run. A child's way up to its parent costs
// the same in both, so the flat container's draw grows with its children as the rows' does.
//
// Counters: "flat_ms" and "rows_ms" (milliseconds per draw of the container), "x_ref" = rows_ms /
// flat_ms (near 1 at every size when the flat draw is linear; it would fall as the count grows if each
// child's parent look-up walked its siblings), and "flat_us_per_child".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/gadget_tree_bench.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"

namespace {

using namespace gadgetbench;

constexpr int kPerLine = 100;
constexpr int kSide = 16;
constexpr int kPitch = 18;

// The container fills the screen; rows: the leaves go into a row gadget per line instead of the container.
gadget* build(screen& s, int count, bool rows) {
  gadget* box = s.root->CreateChild(s.g, "gadget", rows ? "rows" : "flat");
  if (!box) return nullptr;
  (void)box->SetSize(kWidth, kHeight);
  (void)box->SetBackgroundColor(0xFF202020u);
  gadget* line = box;
  for (int i = 0; i < count; i++) {
    const int x = i % kPerLine, y = i / kPerLine;
    if (rows && x == 0) {
      line = box->CreateChild(s.g, "gadget", ("r" + std::to_string(y)).c_str());
      if (!line) return nullptr;
      (void)line->SetSize(kPerLine * kPitch, kPitch);
      (void)line->MoveTo(0, y * kPitch);
    }
    gadget* leaf = line->CreateChild(s.g, "gadget", ("l" + std::to_string(i)).c_str());
    if (!leaf) return nullptr;
    (void)leaf->SetSize(kSide, kSide);
    (void)leaf->MoveTo(x * kPitch + 1, rows ? 1 : y * kPitch + 1);
    (void)leaf->SetBackgroundColor(0xFF8090A0u + static_cast<argb>(i & 15));
  }
  return box;
}

void BM_DrawFlatChildren(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  screen flat_screen, rows_screen;
  if (!flat_screen.g || !rows_screen.g) {
    state.SkipWithError("no screen");
    return;
  }
  gadget* flat = build(flat_screen, count, false);
  gadget* rows = build(rows_screen, count, true);
  if (!flat || !rows) {
    state.SkipWithError("no gadgets");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)flat->Draw(flat_screen.g);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    (void)rows->Draw(rows_screen.g);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    flat_screen.drain();
    rows_screen.drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["children"] = count;
  state.counters["flat_ms"] = ours / n * 1e3;
  state.counters["rows_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
  state.counters["flat_us_per_child"] = ours / n * 1e6 / count;
}
BENCHMARK(BM_DrawFlatChildren)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
