// Benchmarks of copying the screen to a window under a private Xvfb: guiwin's layer (XPutImage straight
// from the argb pixels) and guifltk's (red/blue swap into the kept buffer, then fl_draw_image), each for
// a full 1920 × 1080 screen and for 20 rectangles of 64 × 48, beside memcpy of the same bytes.
//
// Counters: "MB/s" ours, "ref_MB/s" memcpy's, "x_ref" their ratio (above 1, ours is faster), and
// "allocs/present" and "faults/present": heap allocations and page faults per present once warm (0
// means the buffers are reused; the round trip below is not counted). Each timed present ends with a
// round trip (XSync), so the server's work is counted too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include "bench/alloc_counter.h"
#include "plugin/grafix/backends/fltk/guifltk_window.h"
#include "plugin/grafix/backends/xlib/xwindow.h"
#include "tests/support/xvfbserver.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRects = 20;
constexpr int kRectW = 64;
constexpr int kRectH = 48;

long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

struct setup {
  qx7test::xvfb_server server;
  std::string error;
  bool ok = false;
  pixelimage screen;
  std::vector<uint32_t> ref_dst = std::vector<uint32_t>(size_t{kWidth} * kHeight);
  setup() {
    if (!server.Start(kWidth, kHeight, &error)) return;
    setenv("DISPLAY", server.display().c_str(), 1);
    if (screen.Allocate(kWidth, kHeight) != VX_OK) return;
    uint32_t x = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int i = 0; i < kWidth; ++i) screen.Row(y)[i] = (x = x * 1664525u + 1013904223u);
    ok = true;
  }
};

setup& shared() {
  static setup s;
  return s;
}

intrect rect_at(int i) {
  int x = (i * 97) % (kWidth - kRectW), y = (i * 53) % (kHeight - kRectH);
  return intrect(x, y, x + kRectW, y + kRectH);
}

// Times present() against memcpy of the same rows; the counters as described above.
template <class Present, class Sync>
void run(benchmark::State& state, bool full, Present present, Sync sync) {
  setup& s = shared();
  const size_t bytes = full ? size_t{kWidth} * kHeight * 4 : size_t{kRects} * kRectW * kRectH * 4;
  present();  // warm: buffers reach their size
  present();
  sync();
  double ours = 0, theirs = 0;
  long allocs = 0, faults = 0;
  for (auto _ : state) {
    const long a0 = g_allocs.load(), f0 = page_faults();
    const auto t0 = std::chrono::steady_clock::now();
    present();
    allocs += g_allocs.load() - a0;
    faults += page_faults() - f0;
    sync();
    const auto t1 = std::chrono::steady_clock::now();
    if (full) {
      std::memcpy(s.ref_dst.data(), s.screen.pixels, bytes);
    } else {
      for (int i = 0; i < kRects; ++i) {
        intrect r = rect_at(i);
        for (int y = r.y1; y < r.y2; ++y)
          std::memcpy(s.ref_dst.data() + size_t{static_cast<size_t>(y)} * kWidth + r.x1, s.screen.Row(y) + r.x1,
                      size_t{kRectW} * 4);
      }
    }
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["MB/s"] = n * static_cast<double>(bytes) / ours / 1e6;
  state.counters["ref_MB/s"] = n * static_cast<double>(bytes) / theirs / 1e6;
  state.counters["x_ref"] = theirs / ours;
  state.counters["allocs/present"] = static_cast<double>(allocs) / n;
  state.counters["faults/present"] = static_cast<double>(faults) / n;
}

void BM_XwinPresent(benchmark::State& state) {
  setup& s = shared();
  if (!s.ok) {
    state.SkipWithError(("no Xvfb: " + s.error).c_str());
    return;
  }
  static xwin_window win;
  static bool made = [&] {
    std::string error;
    if (win.Connect(&error, s.server.display().c_str()) != K_OK) return false;
    if (win.Create("present bench", 0, 0, kWidth, kHeight, XWS_CAPTION, &error) != K_OK) return false;
    xwin_message m;
    for (int i = 0; i < 200 && !(win.PeekMessage(&m) && m.message == XWM_SIZE); ++i) usleep(5000);
    return true;
  }();
  if (!made) {
    state.SkipWithError("no window");
    return;
  }
  const bool full = state.range(0) == 1;
  Display* d = XOpenDisplay(s.server.display().c_str());  // for the round trip of each present
  run(state, full, [&] {
    if (full) {
      (void)win.PutRect(s.screen.pixels, kWidth, kHeight, s.screen.stride, 0, 0, kWidth, kHeight);
    } else {
      for (int i = 0; i < kRects; ++i) {
        intrect r = rect_at(i);
        (void)win.PutRect(s.screen.pixels, kWidth, kHeight, s.screen.stride, r.x1, r.y1, r.x2, r.y2);
      }
    }
    win.Flush();
  }, [&] {
    // A round trip on a second connection: the server handles connections in turn, and ours was
    // flushed first, so this returns once the images were drawn.
    XSync(d, False);
  });
  XCloseDisplay(d);
}
BENCHMARK(BM_XwinPresent)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

struct bench_gui : guifltk_client {
  void Present(const guifltk_event*) override {}
  void DrawAll() override {}
  void CloseRequested() override {}
};

void BM_FltkPresent(benchmark::State& state) {
  setup& s = shared();
  if (!s.ok) {
    state.SkipWithError(("no Xvfb: " + s.error).c_str());
    return;
  }
  static bench_gui gui;
  static guifltk_window* win = [] {
    std::string error;
    guifltk_window* w = guifltk_make_window(&gui, "present bench", &error);
    if (w) {
      w->resize(0, 0, kWidth, kHeight);
      for (int i = 0; i < 50; ++i) Fl::wait(0.01);
    }
    return w;
  }();
  if (!win) {
    state.SkipWithError("no window");
    return;
  }
  static guifltk_presenter presenter;
  const bool full = state.range(0) == 1;
  run(state, full, [&] {
    guifltk_locked lock;
    guifltk_state().presenting.store(true);
    int next = 0;
    (void)presenter.DrawQueued(
        win, s.screen,
        [&](intrect* r) {
          if (full) {
            if (next++ > 0) return false;
            *r = intrect(0, 0, kWidth, kHeight);
            return true;
          }
          if (next >= kRects) return false;
          *r = rect_at(next++);
          return true;
        },
        nullptr);
    guifltk_state().presenting.store(false);
  }, [] { XSync(fl_display, False); });
}
BENCHMARK(BM_FltkPresent)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
