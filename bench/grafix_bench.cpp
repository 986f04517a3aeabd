// Benchmarks of the graphics plug-in's drawing at 1920 × 1080: fills and bitmap draws beside memcpy of
// the same bytes, box scaling beside libswscale's area scaling of the same image, and stroke-font text.
//
// Counters: "MPix/s" ours, "ref_MPix/s" the reference, and "x_ref" their ratio (above 1, ours is
// faster than the reference doing the same work in the same run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "sos/vekpix/renderbands.h"

namespace {

// Times drawing on bitmaps made by the kernel, switching between our operation and its reference
// inside each iteration so that both meet the same machine conditions. Fills and bitmap draws hand
// a lambda to run_against_memcpy, which does the timing and the counters; scaling and text have
// loops of their own. Fills, draws and text share the bitmaps of shared_frames(), so the pixels,
// draw mode and colour one of them leaves are there for the next. Each therefore sets the draw
// mode it needs.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kPixels = double{kWidth} * kHeight;
// The first factor is a size_t, so the whole product is computed in that type: 8,294,400 bytes
// with a 4-byte argb.
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(argb);

// A bitmap made by the kernel, kept for the whole run.
bitmap* new_bitmap(int w, int h) {
  static bool ready = [] {
    (void)ktest::the_kernel();
    return register_grafix_plugin() != nullptr;
  }();
  if (!ready) return nullptr;
  // The reference is never deleted, so the bitmap pointer stays valid and callers must not free
  // it. Each call makes another bitmap.
  auto* ref = new a_ref(A_REF_HERE);  // lives until exit
  if (ref->Construct("bitmap", "bench", 0, A_REF_HERE) != K_OK) return nullptr;
  auto* b = dynamic_cast<bitmap*>(ref->member);
  if (!b || b->AllocatePixels(w, h) != K_OK) return nullptr;
  // The fixed seed gives bitmaps of one size identical pixels in every run. Unsigned overflow
  // wraps, and the alpha byte varies along with the colours.
  uint32_t x = 12345;
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w; ++i) {
      x = x * 1664525u + 1013904223u;
      b->GetImage()->Row(y)[i] = x;
    }
  return b;
}

// Either bitmap is null when it can't be made, so users check both. Filling the vectors touches
// their memory before any timing, which keeps first-use page faults out of the memcpy figure.
struct frames {
  bitmap* target = new_bitmap(kWidth, kHeight);
  bitmap* source = new_bitmap(kWidth, kHeight);
  std::vector<argb> ref_src = std::vector<argb>(size_t{kWidth} * kHeight, 0x01020304u);
  std::vector<argb> ref_dst = std::vector<argb>(size_t{kWidth} * kHeight, 0);
};

frames& shared_frames() {
  static frames f;
  return f;
}

// Op is a template parameter, so the lambda is called directly, with no std::function in the timed
// span.
template <class Op>
void run_against_memcpy(benchmark::State& state, Op op) {
  frames& f = shared_frames();
  if (!f.target || !f.source) {
    state.SkipWithError("no bitmap");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    op(f);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    std::memcpy(f.ref_dst.data(), f.ref_src.data(), kBytes);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  // 100 passes in 0.1 s give 100 × 2,073,600 / 0.1 / 1e6 = 2,073.6 MPix/s.
  state.counters["MPix/s"] = n * kPixels / ours / 1e6;
  state.counters["ref_MPix/s"] = n * kPixels / theirs / 1e6;
  state.counters["x_ref"] = theirs / ours;
}

// Arguments: draw mode, threads (1: the calling thread only; 0: every core).
void BM_FillRectWith(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  renderbands::SetThreads(static_cast<int>(state.range(1)));
  // Captured by reference and raised before each fill, so no pass repeats the colour of the one
  // before.
  argb c = 0x80402010u;
  run_against_memcpy(state, [&](frames& f) {
    f.target->SetDrawMode(mode);
    (void)f.target->FillRectWith(++c, nullptr);
  });
}
// Modes 0 and 2 run on one thread first, then both again on every core.
BENCHMARK(BM_FillRectWith)->Args({0, 1})->Args({2, 1})->Args({0, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);

void BM_DrawBitmap(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  renderbands::SetThreads(static_cast<int>(state.range(1)));
  run_against_memcpy(state, [&](frames& f) {
    f.target->SetDrawMode(mode);
    (void)f.target->DrawBitmap(f.source, nullptr, nullptr);
  });
}
BENCHMARK(BM_DrawBitmap)->Args({0, 1})->Args({2, 1})->Args({0, 0})->Args({2, 0})->Unit(benchmark::kMillisecond);

// 3840 × 2160 into 640 × 360, ours then libswscale's area scaler on the same BGRA image.
void BM_ScaleInto(benchmark::State& state) {
  // The sizes are exactly 6 to 1 in both directions, so an output pixel covers 6 × 6 = 36 source
  // pixels.
  bitmap* src = new_bitmap(3840, 2160);
  bitmap* dst = new_bitmap(640, 360);
  if (!src || !dst) {
    state.SkipWithError("no bitmap");
    return;
  }
  // Made before the loop, so swscale's filter set-up isn't part of its time.
  SwsContext* ctx =
      sws_getContext(3840, 2160, AV_PIX_FMT_BGRA, 640, 360, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
  if (!ctx) {
    state.SkipWithError("swscale context");
    return;
  }
  std::vector<argb> out(640 * 360);
  // BGRA is a packed format, so one plane is enough. Strides are in bytes, 3840 × 4 = 15,360,
  // which relies on the source rows following each other without padding.
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(src->GetPixels())};
  const int in_stride[1] = {3840 * 4};
  uint8_t* outp[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int out_stride[1] = {640 * 4};
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)src->ScaleInto(dst);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    // Row 0 and a height of 2160 pass the whole image as a single slice.
    sws_scale(ctx, in, in_stride, 0, 2160, outp, out_stride);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  sws_freeContext(ctx);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["swscale_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
}
BENCHMARK(BM_ScaleInto)->Unit(benchmark::kMillisecond);

// 80 characters of stroke-font text at 14 pixels, blended onto the 1080p bitmap.
void BM_DrawText80(benchmark::State& state) {
  frames& f = shared_frames();
  if (!f.target || f.target->SetFontSpec("internal 14") != K_OK) {
    state.SkipWithError("no font");
    return;
  }
  // The literal has 82 characters; the count of 80 cuts off the final "Z!".
  const std::string text(
      "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ!", 80);
  // The bitmap is shared, and a fill or draw benchmark may have left it in mode 2.
  f.target->SetDrawMode(0);
  f.target->SetColor(0xFFFFFFFFu);
  double total = 0;
  for (auto _ : state) {
    (void)f.target->MovePen(100, 500);
    // The clock starts after the pen is put back, so only DrawText is measured and each pass
    // starts from the same point.
    const auto t0 = std::chrono::steady_clock::now();
    (void)f.target->DrawText(text.c_str(), 0x11, false);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["us_per_text"] = total / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_DrawText80)->Unit(benchmark::kMicrosecond);

}  // namespace
