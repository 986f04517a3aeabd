// Benchmark: pixel image operations on a 1920 × 1080 frame beside memset/memcpy of the same bytes.
//
// Each iteration runs the operation once and the memory reference once; the counters give the
// operation in megapixels per second ("MPix/s"), the reference in megapixels per second
// ("ref_MPix/s") and their ratio ("x_ref": above 1, the operation is faster than the reference).
// Fill is measured against memset, every other operation against memcpy of the frame's bytes. The
// last argument of each case is the number of threads the operation's row bands may use (the
// reference runs on one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kPixels = double{kWidth} * kHeight;
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(argb);

// Frames and buffers made once and reused, so that no iteration pays for first-touch page faults.
struct frames {
  pixelimage a;
  pixelimage b;
  pixelimage scratch;
  std::vector<argb> ref_src;
  std::vector<argb> ref_dst;
  frames() : ref_src(size_t{kWidth} * kHeight), ref_dst(size_t{kWidth} * kHeight) {
    if (a.Allocate(kWidth, kHeight) != VX_OK || b.Allocate(kWidth, kHeight) != VX_OK) std::abort();
    uint32_t x = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int i = 0; i < kWidth; ++i) {
        x = x * 1664525u + 1013904223u;
        a.Row(y)[i] = x;
        b.Row(y)[i] = x ^ 0x5A5A5A5Au;
      }
    }
    std::memcpy(ref_src.data(), a.pixels, kBytes);
    std::memcpy(ref_dst.data(), b.pixels, kBytes);
    // Scratch at its largest size once, so the filter passes allocate nothing.
    if (a.EdgeDetect(15, &scratch) != VX_OK) std::abort();
  }
};

frames& shared_frames() {
  static frames f;
  return f;
}

enum class reference { memset_ref, memcpy_ref };

template <class Op>
void run_against(benchmark::State& state, reference ref, Op op) {
  frames& f = shared_frames();
  const int threads = static_cast<int>(state.range(state.range(1) >= 0 ? 1 : 0));
  renderbands::SetThreads(threads);
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    op(f);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    if (ref == reference::memset_ref) {
      std::memset(f.ref_dst.data(), static_cast<int>(t1.time_since_epoch().count() & 0x7F), kBytes);
    } else {
      std::memcpy(f.ref_dst.data(), f.ref_src.data(), kBytes);
    }
    benchmark::ClobberMemory();
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  const double ours_rate = n * kPixels / ours / 1e6;
  const double ref_rate = n * kPixels / theirs / 1e6;
  state.counters["MPix/s"] = ours_rate;
  state.counters["ref_MPix/s"] = ref_rate;
  state.counters["x_ref"] = ours_rate / ref_rate;
}

void BM_Fill(benchmark::State& state) {
  argb c = 0x80402010u;
  run_against(state, reference::memset_ref, [&c](frames& f) {
    ++c;
    f.b.Fill(&c);
  });
}

void BM_Copy(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { f.a.CopyPixels(&f.b); });
}

void BM_BlendOver(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { f.a.BlendOver(&f.b); });
}

void BM_BlendInto(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) {
    if (f.a.BlendInto(&f.b, 100) != VX_OK) std::abort();
  });
}

void BM_RgbToYuv(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { f.b.RgbToYuv(); });
}

void BM_YuvToRgb(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { f.b.YuvToRgb(); });
}

void BM_BlurColour(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  run_against(state, reference::memcpy_ref, [radius](frames& f) {
    if (f.b.BlurColour(radius, &f.scratch) != VX_OK) std::abort();
  });
}

void BM_BlurAlpha(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  run_against(state, reference::memcpy_ref, [radius](frames& f) {
    if (f.b.BlurAlpha(radius, &f.scratch) != VX_OK) std::abort();
  });
}

void BM_EdgeDetect(benchmark::State& state) {
  const int radius = static_cast<int>(state.range(0));
  run_against(state, reference::memcpy_ref, [radius](frames& f) {
    if (f.b.EdgeDetect(radius, &f.scratch) != VX_OK) std::abort();
  });
}

void BM_MaskCircle(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { f.b.MaskCircle(900, 500, 400, 60, false); });
}

void BM_AlphaNeighbourStats(benchmark::State& state) {
  run_against(state, reference::memcpy_ref, [](frames& f) { (void)f.b.AlphaNeighbourStats(0.01); });
}

// Arguments: {threads, -1} for the whole-frame operations, {radius, threads} for the filters.
#define THREADS_1_8 Args({1, -1})->Args({8, -1})
#define RADII_THREADS_1_8 Args({1, 1})->Args({1, 8})->Args({5, 1})->Args({5, 8})->Args({15, 1})->Args({15, 8})
BENCHMARK(BM_Fill)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOver)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendInto)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbToYuv)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YuvToRgb)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskCircle)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaNeighbourStats)->THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurColour)->RADII_THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurAlpha)->RADII_THREADS_1_8->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeDetect)->RADII_THREADS_1_8->Unit(benchmark::kMillisecond);

}  // namespace
