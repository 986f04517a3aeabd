// The gadget trees the gadget and dispatcher benchmarks run over: a 1920 x 1080 screen with a root
// gadget and panels in a grid, each holding leaves in a grid, and the screen-sized memcpy they are
// measured beside.
#pragma once
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"

namespace gadgetbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(argb);

// A kWidth × kHeight screen whose application is a root gadget filling it; g is null when it cannot
// be made.
struct screen {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  gui* g = nullptr;
  gadget* root = nullptr;

  screen() {
    static bool ready = [] {
      (void)ktest::the_kernel();
      return register_grafix_plugin() != nullptr;
    }();
    if (!ready || screen_ref.Construct("gui", "screen", 0, A_REF_HERE) != K_OK ||
        root_ref.Construct("gadget", "root", 0, A_REF_HERE) != K_OK)
      return;
    g = dynamic_cast<gui*>(screen_ref.member);
    root = dynamic_cast<gadget*>(root_ref.member);
    if (!g || !root || g->AllocatePixels(kWidth, kHeight) != K_OK || g->SetApplication(root) != K_OK) {
      g = nullptr;
      return;
    }
    (void)root->Resize(kWidth, kHeight);
    root->SetBackgroundColor(0xFF303030u);
  }
  // Takes every queued update rectangle off the screen.
  void drain() {
    gfxrect r;
    while (g->PopUpdateRect(&r) == K_OK) {
    }
  }
};

// Made once per size.
struct tree : screen {
  int32_t count = 0;

  tree(int panels_x, int panels_y, int leaves_x, int leaves_y) {
    if (!g) return;
    count = 1;
    const int pw = kWidth / panels_x, ph = kHeight / panels_y;
    for (int py = 0; py < panels_y; py++)
      for (int px = 0; px < panels_x; px++) {
        gadget* panel = root->CreateChild(g, "gadget", ("p" + std::to_string(py * panels_x + px)).c_str());
        if (!panel) continue;
        count++;
        (void)panel->SetSize(pw - 4, ph - 4);
        (void)panel->MoveTo(px * pw + 2, py * ph + 2);
        panel->SetBackgroundColor(0xC0406080u);
        const int lw = (pw - 4) / leaves_x, lh = (ph - 4) / leaves_y;
        for (int ly = 0; ly < leaves_y; ly++)
          for (int lx = 0; lx < leaves_x; lx++) {
            gadget* leaf = panel->CreateChild(g, "gadget", ("l" + std::to_string(ly * leaves_x + lx)).c_str());
            if (!leaf) continue;
            count++;
            (void)leaf->SetSize(lw - 2, lh - 2);
            (void)leaf->MoveTo(lx * lw + 1, ly * lh + 1);
            leaf->SetBackgroundColor(0x80E0C0A0u + static_cast<argb>(lx + ly));
          }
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

}  // namespace gadgetbench
