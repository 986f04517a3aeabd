// Benchmark of the screen's dispatcher: one mouse-move dispatch over a 2,000-gadget tree on a 1920 ×
// 1080 screen (sprites off, hover list rebuilt, focus, delivery, sprites on, rectangles queued and
// taken), beside a memcpy of the screen's bytes in the same run.
//
// Counters: "ours_us" (microseconds per dispatch), "memcpy_us" and "x_ref" = memcpy time / ours (above
// 1, a dispatch costs less than copying the screen once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gadget_tree_bench.h"
#include "kernel/a_ref.h"
#include "kernel/kobjlist.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"

namespace {

using namespace gadgetbench;

// 1 + 50 panels (10 × 5) + 1,950 leaves (13 × 3 each) = 2,001 gadgets; the pointer walks the screen
// with the normal mouse pointer and one listed sprite shown.
void BM_DispatchMove2000(benchmark::State& state) {
  static tree t(10, 5, 13, 3);
  screens ref;
  if (!t.g || set_pointer_by_name(t.g, "MousePointerNormal") != K_OK) {
    state.SkipWithError("no screen");
    return;
  }
  a_ref extra(A_REF_HERE);
  if (extra.Construct("sprite", "extra", 0, A_REF_HERE) == K_OK) {
    auto* s = dynamic_cast<sprite*>(extra.member);
    if (s && s->AllocatePixels(32, 32) == K_OK && t.g->CollectSprites(s) == K_OK) {
      (void)s->FillRectWith(0x80FF8000u, nullptr);
      s->draw_point = gfxpoint(400, 300);
      s->active = true;
    }
  }
  uint32_t seed = 12345;
  double ours = 0, theirs = 0;
  int64_t rects = 0;
  for (auto _ : state) {
    seed = seed * 1664525u + 1013904223u;
    guievent_record move(GE_MOUSE_MOVE, static_cast<int32_t>((seed >> 8) % kWidth),
                         static_cast<int32_t>((seed >> 20) % kHeight), 0);
    const auto t0 = std::chrono::steady_clock::now();
    (void)t.g->HandleWindowEvent(&move);
    gfxrect r;
    while (t.g->PopUpdateRect(&r) == K_OK) rects++;
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    ref.copy();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  t.g->ClearHoverList();
  const double n = static_cast<double>(state.iterations());
  state.counters["gadgets"] = t.count;
  state.counters["rects_per_move"] = static_cast<double>(rects) / n;
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["memcpy_us"] = theirs / n * 1e6;
  state.counters["x_ref"] = theirs / ours;
}
BENCHMARK(BM_DispatchMove2000)->Unit(benchmark::kMicrosecond);

}  // namespace
