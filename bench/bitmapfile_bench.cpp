// Bitmap files through the image filters beside the image handler coding the same picture on a memory
// stream in the same process: bitmap::Save and bitmap::Load of a 1920 × 1080 JPEG and PNG. Counters:
// "ours_ms", "ref_ms" and "x_ref" = ref / ours (1 means the filter layer and the file cost nothing;
// the target is at least 0.8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A photo-like bitmap made by the kernel (smooth gradients with a little noise), kept for the run.
bitmap* picture() {
  static bitmap* b = [] () -> bitmap* {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin()) return nullptr;
    auto* ref = new a_ref(A_REF_HERE);  // lives until exit
    if (ref->Construct("bitmap", "bench", 0, A_REF_HERE) != 0) return nullptr;
    auto* bm = dynamic_cast<bitmap*>(ref->member);
    if (!bm || bm->AllocatePixels(kWidth, kHeight) != 0) return nullptr;
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = (seed >> 16) & 15;
        const uint32_t r = (x * 255 / kWidth + n) & 255, g = (y * 255 / kHeight + n) & 255;
        const uint32_t bl = ((x + y) * 127 / (kWidth + kHeight) + 64 + n) & 255;
        bm->GetImage()->Row(y)[x] = 0xFF000000u | r << 16 | g << 8 | bl;
      }
    return bm;
  }();
  return b;
}

template <class Handler>
void run(benchmark::State& state, const char* file, bool load) {
  bitmap* b = picture();
  if (!b) {
    state.SkipWithError("no bitmap");
    return;
  }
  const std::string path = qx7test::output_dir("bitmapfile_bench") + "/" + file;
  if (b->Save(path.c_str(), nullptr) != 0) {
    state.SkipWithError("save failed");
    return;
  }
  Handler handler;
  dynstring encoded(nullptr, 1 << 20);
  if (handler.Save(b->GetImage(), &encoded, 0) != 0) {
    state.SkipWithError("encode failed");
    return;
  }
  a_ref into_ref(A_REF_HERE);
  (void)into_ref.Construct("bitmap", "into", 0, A_REF_HERE);
  auto* into = dynamic_cast<bitmap*>(into_ref.member);
  pixelimage decoded;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t r = load ? into->Load(path.c_str(), nullptr) : b->Save(path.c_str(), nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    int h = 0;
    if (load) {
      memstream in;
      (void)in.SetBuffer(encoded.GetData(), encoded.GetLength() + 1, encoded.GetLength());
      h = handler.Load(&decoded, &in);
    } else {
      dynstring out(nullptr, 1 << 20);
      h = handler.Save(b->GetImage(), &out, 0);
      benchmark::DoNotOptimize(out.GetData());
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (r != 0 || h != 0) {
      state.SkipWithError("coding failed");
      return;
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["ref_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = ours > 0 ? theirs / ours : 0;
}

void BM_BitmapSaveJpeg(benchmark::State& s) { run<imagio_jpeg>(s, "bench.jpg", false); }
void BM_BitmapLoadJpeg(benchmark::State& s) { run<imagio_jpeg>(s, "bench.jpg", true); }
void BM_BitmapSavePng(benchmark::State& s) { run<imagio_png>(s, "bench.png", false); }
void BM_BitmapLoadPng(benchmark::State& s) { run<imagio_png>(s, "bench.png", true); }

}  // namespace

BENCHMARK(BM_BitmapSaveJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapLoadJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapSavePng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_BitmapLoadPng)->Unit(benchmark::kMillisecond)->MinTime(1.0);
