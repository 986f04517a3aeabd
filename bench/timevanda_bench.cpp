// One 1920 × 1080 frame composited from four transformed layers by a track, at quality 0 (one sample
// per pixel) and 1 (15 × 15), in milliseconds, with the heap allocations of a frame pass after
// warm-up (target 0); beside a memcpy of the same frames (the four layers and the output) as a ratio.
// The second argument is the number of threads the pixel passes may use (0: every core).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "sos/vekpix/renderbands.h"

// ---- allocation counting: every malloc family call of the rendering thread while counting is on ---
// (the kernel's own threads, such as the auto-save, allocate on their own schedule and are not counted)

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
struct alloc_counter {
  bool on = false;
  uint64_t n = 0;
  void store(bool v) { on = v; }
};
thread_local alloc_counter counting;
inline void count() {
  if (counting.on) counting.n++;
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  count();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  count();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  count();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  count();
  void* p = __libc_memalign(a, n);
  if (!p) return 12;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kLayerWidth = 1280, kLayerHeight = 720;

// Milliseconds of one memcpy of the four layer frames and the output frame.
double memcpy_reference_ms() {
  const size_t layer = static_cast<size_t>(kLayerWidth) * kLayerHeight * 4, out = static_cast<size_t>(kWidth) * kHeight * 4;
  std::vector<uint8_t> src(4 * layer + out, 1), dst(4 * layer + out, 0);
  std::memcpy(dst.data(), src.data(), src.size());  // warm the pages
  double best = 1e30;
  for (int i = 0; i < 5; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

void BM_CompositeFourLayers(benchmark::State& state) {
  tvtest::setup();
  a_ref refs[5] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = tvtest::make_four_layer_tree(refs, kWidth, kHeight, kLayerWidth, kLayerHeight);
  render_request req;
  req.quality = static_cast<double>(state.range(0));
  renderbands::SetThreads(static_cast<int>(state.range(1)));
  pixelimage scratch;
  heapbuffer weights;
  // Warm-up: frames and readers reach their sizes.
  if (!root->RenderVideoFrame(&req, 1000000, &scratch, &weights)) {
    state.SkipWithError("no frame");
    return;
  }
  counting.n = 0;
  counting.store(true);
  (void)root->RenderVideoFrame(&req, 1000000, &scratch, &weights);
  counting.store(false);
  const uint64_t allocs = counting.n;

  double total_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pixelimage* f = root->RenderVideoFrame(&req, 1000000, &scratch, &weights);
    benchmark::DoNotOptimize(f);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total_ms += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const double frame_ms = total_ms / static_cast<double>(state.iterations());
  const double ref_ms = memcpy_reference_ms();
  state.counters["frame_ms"] = frame_ms;
  state.counters["memcpy_ms"] = ref_ms;
  state.counters["x_memcpy"] = frame_ms / ref_ms;
  state.counters["allocs_after_warmup"] = static_cast<double>(allocs);
  std::printf("quality %d, %d threads: %.1f ms per frame, memcpy of the same frames %.2f ms, ratio %.0f; "
              "allocations after warm-up: %llu\n",
              static_cast<int>(state.range(0)), renderbands::Threads(), frame_ms, ref_ms, frame_ms / ref_ms,
              static_cast<unsigned long long>(allocs));
  renderbands::SetThreads(0);
}

}  // namespace

BENCHMARK(BM_CompositeFourLayers)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFourLayers)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
