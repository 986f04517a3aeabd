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

#include "kernel/a_ref.h"
#include "kernel/kobjlist.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/guievent_record.h"
#include "plugin/grafix/i_gadget.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/i_sprite.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(argb);

// A screen with a root gadget and panels in a grid, each holding leaves in a grid; made once per size.
struct tree {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  gui* g = nullptr;
  gadget* root = nullptr;
  int32_t count = 0;

  tree(int panels_x, int panels_y, int leaves_x, int leaves_y) {
    static bool ready = [] {
      (void)ktest::the_kernel();
      return register_grafix_plugin() != nullptr;
    }();
    if (!ready || screen_ref.Construct("gui", "screen", 0, A_REF_HERE) != 0 ||
        root_ref.Construct("gadget", "root", 0, A_REF_HERE) != 0)
      return;
    g = dynamic_cast<gui*>(screen_ref.member);
    root = dynamic_cast<gadget*>(root_ref.member);
    if (!g || !root || g->AllocatePixels(kWidth, kHeight) != 0 || g->SetApplication(root) != 0) {
      g = nullptr;
      return;
    }
    (void)root->Resize(kWidth, kHeight);
    (void)root->SetBackgroundColor(0xFF303030u);
    count = 1;
    const int pw = kWidth / panels_x, ph = kHeight / panels_y;
    for (int py = 0; py < panels_y; py++)
      for (int px = 0; px < panels_x; px++) {
        gadget* panel = root->CreateChild(g, "gadget", ("p" + std::to_string(py * panels_x + px)).c_str());
        if (!panel) continue;
        count++;
        (void)panel->SetSize(pw - 4, ph - 4);
        (void)panel->MoveTo(px * pw + 2, py * ph + 2);
        (void)panel->SetBackgroundColor(0xC0406080u);
        const int lw = (pw - 4) / leaves_x, lh = (ph - 4) / leaves_y;
        for (int ly = 0; ly < leaves_y; ly++)
          for (int lx = 0; lx < leaves_x; lx++) {
            gadget* leaf = panel->CreateChild(g, "gadget", ("l" + std::to_string(ly * leaves_x + lx)).c_str());
            if (!leaf) continue;
            count++;
            (void)leaf->SetSize(lw - 2, lh - 2);
            (void)leaf->MoveTo(lx * lw + 1, ly * lh + 1);
            (void)leaf->SetBackgroundColor(0x80E0C0A0u + static_cast<argb>(lx + ly));
          }
      }
  }
  void drain() {
    gfxrect r;
    while (g->PopUpdateRect(&r) == 0) {
    }
  }
};

struct screens {
  std::vector<argb> src = std::vector<argb>(size_t{kWidth} * kHeight, 0x01020304u);
  std::vector<argb> dst = std::vector<argb>(size_t{kWidth} * kHeight, 0);
  void copy() {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::ClobberMemory();
  }
};

// 1 + 50 panels (10 × 5) + 1,950 leaves (13 × 3 each) = 2,001 gadgets; the pointer walks the screen
// with the normal mouse pointer and one listed sprite shown.
void BM_DispatchMove2000(benchmark::State& state) {
  static tree t(10, 5, 13, 3);
  screens ref;
  if (!t.g || set_pointer_by_name(t.g, "MousePointerNormal") != 0) {
    state.SkipWithError("no screen");
    return;
  }
  a_ref extra(A_REF_HERE);
  if (extra.Construct("sprite", "extra", 0, A_REF_HERE) == 0) {
    auto* s = dynamic_cast<sprite*>(extra.member);
    if (s && s->AllocatePixels(32, 32) == 0 && t.g->CollectSprites(s) == 0) {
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
    while (t.g->PopUpdateRect(&r) == 0) rects++;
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
