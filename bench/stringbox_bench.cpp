// Benchmarks of a panel of 1,000 string boxes (40 rows of 25) on a 1920 × 1080 screen: a redraw with every text
// unchanged (the picture caches hold: no glyph is rendered) and a redraw with every text changed, each
// beside a memcpy of the screen's bytes in the same run.
//
// Counters: "ours_ms" (milliseconds per redraw of the panel), "memcpy_ms", "x_ref" = memcpy time / ours
// (above 1, ours is faster than copying the screen once), and "renders_per_redraw" (picture caches
// rendered again per redraw: 0 with unchanged texts, 1,000 with changed ones).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/gadget_tree_bench.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_stringbox.h"

namespace {

using namespace gadgetbench;

constexpr int kColumns = 25;
constexpr int kRows = 40;

struct panel : screen {
  std::vector<stringbox*> boxes;

  panel() {
    if (!g) return;
    // Rows of boxes, as panels are built.
    const int w = kWidth / kColumns, h = kHeight / kRows;
    for (int y = 0; y < kRows; y++) {
      gadget* row = root->AddRow(g, y);
      if (!row) continue;
      (void)row->SetSize(kWidth, h);
      (void)row->MoveTo(0, y * h);
      for (int x = 0; x < kColumns; x++) {
        const int i = y * kColumns + x;
        stringbox* b = add_numbered_stringbox(g, row, "string", i, ("value " + std::to_string(i)).c_str(), false);
        if (!b) continue;
        (void)b->SetSize(w - 2, h - 2);
        (void)b->MoveTo(x * w + 1, 1);
        (void)b->SetColor(0xFFFFFFFFu);
        boxes.push_back(b);
      }
    }
  }
  int64_t renders() {
    int64_t n = 0;
    for (stringbox* b : boxes) n += b->GetRenderCount();
    return n;
  }
};

panel& the_panel() {
  static panel p;
  return p;
}

void run(benchmark::State& state, bool change) {
  panel& p = the_panel();
  screens ref;
  if (!p.g || p.boxes.size() != kColumns * kRows) {
    state.SkipWithError("no panel");
    return;
  }
  (void)p.root->Draw(p.g);  // every cache filled once
  p.drain();
  double ours = 0, theirs = 0;
  int64_t renders = 0, round = 0;
  std::vector<std::string> texts(p.boxes.size());
  for (auto _ : state) {
    if (change) {
      round++;
      for (size_t i = 0; i < p.boxes.size(); i++) texts[i] = std::to_string(round) + ":" + std::to_string(i);
    }
    const int64_t before = p.renders();
    const auto t0 = std::chrono::steady_clock::now();
    if (change)
      for (size_t i = 0; i < p.boxes.size(); i++) (void)p.boxes[i]->SetBoxText(texts[i].c_str());
    (void)p.root->Draw(p.g);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    renders += p.renders() - before;
    p.drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["boxes"] = static_cast<double>(p.boxes.size());
  state.counters["renders_per_redraw"] = static_cast<double>(renders) / n;
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
}

void BM_RedrawStringBoxesUnchanged(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_RedrawStringBoxesUnchanged)->Unit(benchmark::kMillisecond);

void BM_RedrawStringBoxesChanged(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_RedrawStringBoxesChanged)->Unit(benchmark::kMillisecond);

}  // namespace
