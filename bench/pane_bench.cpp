// Benchmark of scrolling a screen-sized pane whose content is a column of 1,000 rows of 24 pixels (each
// row holding 8 cells): one wheel notch through the screen's dispatcher, which scrolls the vertical
// slider, lays the pane out again (extent, sliders, every row) and draws it, beside a memcpy of the
// screen's bytes in the same run.
//
// Counters: "ours_ms" (milliseconds per notch), "memcpy_ms", "x_ref" = memcpy time / ours (above 1,
// a notch costs less than copying the screen once), and "rows".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/gadget_tree_bench.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "plugin/grafix/widgets/i_slider.h"

namespace {

using namespace gadgetbench;

constexpr int kRows = 1000;
constexpr int kCells = 8;
constexpr int kRowHeight = 24;

struct scroller {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  gui* g = nullptr;
  gadget* root = nullptr;
  pane* p = nullptr;

  scroller() {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin() || screen_ref.Construct("gui", "screen", 0, A_REF_HERE) != K_OK ||
        root_ref.Construct("gadget", "root", 0, A_REF_HERE) != K_OK)
      return;
    g = dynamic_cast<gui*>(screen_ref.member);
    root = dynamic_cast<gadget*>(root_ref.member);
    if (!g || !root || g->AllocatePixels(kWidth, kHeight) != K_OK || g->SetApplication(root) != K_OK) return;
    (void)root->Resize(kWidth, kHeight);
    p = dynamic_cast<pane*>(root->CreateChild(g, "pane", "pane"));
    if (!p) return;
    (void)p->Resize(kWidth, kHeight);
    p->SetBackgroundColor(0xFF303030u);
    for (int y = 0; y < kRows; y++) {
      gadget* row = p->AddRow(g, y);
      if (!row) continue;
      row->FixedSize() = intpoint(kWidth - 40, kRowHeight);
      for (int x = 0; x < kCells; x++) {
        gadget* cell = row->CreateChild(g, "gadget", ("c" + std::to_string(x)).c_str());
        if (!cell) continue;
        cell->FixedSize() = intpoint((kWidth - 40) / kCells, kRowHeight);
        cell->SetBackgroundColor(0xC0406080u + static_cast<argb>(x + y));
      }
    }
    (void)p->Layout(g);
  }
  void drain() {
    gfxrect r;
    while (g->PopUpdateRect(&r) == K_OK) {
    }
  }
};

void BM_PaneWheelNotch(benchmark::State& state) {
  static scroller s;
  screens ref;
  if (!s.p || !s.p->IsBuilt()) {
    state.SkipWithError("no pane");
    return;
  }
  double ours = 0, theirs = 0;
  int32_t delta = -120;
  for (auto _ : state) {
    // Down to the end and back up again, so that every notch moves the content.
    const int32_t at = s.p->GetVerticalSlider()->GetVerticalPosition();
    if (at == 0) delta = -120;
    if (at + s.p->GetVerticalSlider()->GetVerticalPage() >= s.p->GetVerticalSlider()->GetVerticalTotal()) delta = 120;
    guievent_record wheel(GE_MOUSEWHEEL, kWidth / 2, kHeight / 2, delta);
    const auto t0 = std::chrono::steady_clock::now();
    (void)s.g->HandleWindowEvent(&wheel);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    s.drain();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = kRows;
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
}
BENCHMARK(BM_PaneWheelNotch)->Unit(benchmark::kMillisecond);

}  // namespace
