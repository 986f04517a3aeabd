// The picture browser opening a 6000 × 4000 JPEG shrunk to fit a 1920 × 1080 view, then turning it a
// quarter clockwise and fitting it again, beside the ffmpeg command line decoding the same file,
// transposing it and scaling it to the turned picture's fitted size (720 × 1080). Counters: "ours_ms",
// "ref_ms" and "x_ref" = ref / ours (the reference includes starting the ffmpeg process).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "tests/support/testsupport.h"

namespace {

// Fitting 6000 × 4000 into the view is limited by height: 1080 / 4000 = 0.27 gives 1620 × 1080.
// After the quarter turn, 4000 × 6000 scales by 1080 / 6000 = 0.18 to 720 × 1080, so the size in
// the ffmpeg filter must change with these constants.
constexpr int kWidth = 6000, kHeight = 4000, kViewW = 1920, kViewH = 1080;

// The folder holding the photo-like JPEG, made once; "" on failure.
std::string folder() {
  // The lambda runs on the first call only, so a failure is remembered too: later calls return ""
  // without trying again.
  static std::string dir = []() -> std::string {
    (void)ktest::the_kernel();
    if (!register_document_dig_classes() || !register_grafix_plugin()) return "";
    const std::string d = qx7test::output_dir("showimages_bench");
    a_ref ref(A_REF_HERE);
    if (ref.Construct("bitmap", "bench", 0, A_REF_HERE) != K_OK) return "";
    auto* bm = dynamic_cast<bitmap*>(ref.member);
    if (!bm || bm->AllocatePixels(kWidth, kHeight) != K_OK) return "";
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The fixed seed gives the same pixels on each run. One noise value of 0 to 15 is added to
        // all three channels, and the mask wraps the sum: at x = 5999 red is 254 + n, so n = 15
        // gives 269 & 255 = 13.
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = (seed >> 16) & 15;
        bm->GetImage()->Row(y)[x] = 0xFF000000u | ((x * 255 / kWidth + n) & 255) << 16 |
                                    ((y * 255 / kHeight + n) & 255) << 8 | (((x + y) / 40 + n) & 255);
      }
    if (bm->Save((d + "/big.jpg").c_str(), nullptr) != K_OK) return "";
    return d;
  }();
  return dir;
}

void BM_OpenFitAndTurn(benchmark::State& state) {
  // This comes before the browser is constructed because folder() also starts the kernel and
  // registers the classes; it also keeps making the JPEG out of the timed loop.
  const std::string dir = folder();
  if (dir.empty()) {
    state.SkipWithError("no picture");
    return;
  }
  if (!qx7test::have_tool("ffmpeg")) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  a_ref ref(A_REF_HERE);
  if (ref.Construct("showimages", "bench", 0, A_REF_HERE) != K_OK) {
    state.SkipWithError("no browser");
    return;
  }
  auto* view = dynamic_cast<showimages*>(ref.member);
  pixelimage target, scratch;
  heapbuffer weights;
  if (!view || target.Allocate(kViewW, kViewH) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  const argb bg = 0xFF202020u;
  view->Viewport().SetBuffers(&scratch, &weights, &bg);
  auto render = [&] {
    // The lock is held until the lambda returns, so it covers fetching the shown bitmap, reading
    // the crop and rendering from them.
    scopedlock hold(&view->PictureLock());
    view->Viewport().SetViewSize(kViewW, kViewH);
    pixelimage source;
    source.ViewOf(view->GetShownBitmap()->GetImage());
    const intrect c = view->GetCrop();
    (void)source.Crop(&c);
    view->Viewport().Render(&source, &target, true);
  };
  const std::string path = dir + "/big.jpg";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)view->OpenPath(path.c_str());
    render();
    (void)view->RotateClockwise();
    render();
    const auto t1 = std::chrono::steady_clock::now();
    // ffmpeg turns the picture clockwise (transpose=1) before scaling, and the null output
    // discards the frame, so no encoding or file writing is timed.
    const int r = qx7test::run_tool(
        {"ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-vf", "transpose=1,scale=720:1080:flags=area", "-f",
         "null", "-"});
    const auto t2 = std::chrono::steady_clock::now();
    if (r != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["ref_ms"] = theirs / n * 1e3;
  // This is a ratio of the summed times, not a mean of per-iteration ratios.
  state.counters["x_ref"] = ours > 0 ? theirs / ours : 0;
}
BENCHMARK(BM_OpenFitAndTurn)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
