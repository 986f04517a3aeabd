// Benchmarks of the video effects on 1920 × 1080 frames.
//
// BM_EffectPass: one effect's pixel pass (ProcessFrame on a kept frame) beside memcpy of the same bytes;
// "x_ref" is memcpy's time over ours (above 1, ours is faster; the target is at least 0.5). The last
// argument is the number of threads the pass may use (memcpy runs on one).
// BM_NegateFFmpeg: the negate pass on one thread beside FFmpeg's negate filter on the same frame.
// BM_RotateFFmpeg: viff_effrms and viff_rotfwd at quality 0 on one thread, the effect's whole frame path
// (copy in, transform, compose back), beside FFmpeg's rotate filter; "x_ffmpeg" is FFmpeg's time over
// ours (the target is at least 1.5).
// BM_Chain10: ten effects under one clip rendered at preview quality: "ms/frame", and the heap
// allocations and page faults per frame once warm ("allocs/frame", "faults/frame": 0 means every frame
// buffer is reused).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/ktext/kdiag.h"
#include "sos/vekpix/renderbands.h"
#include "tests/fxharness/fxharness.h"
#include "tests/support/testsupport.h"
#include "bench/alloc_counter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * sizeof(argb);

long page_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

void fill_pattern(pixelimage& img) {
  uint32_t x = 12345;
  for (int y = 0; y < img.height; ++y)
    for (int i = 0; i < img.width; ++i) img.Row(y)[i] = x = x * 1664525u + 1013904223u;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The kernel and the effect classes once; the kernel's own lines are not the benchmark's output.
bool started() {
  static const bool ok = [] {
    (void)set_diag_sink(diag_drop, nullptr);
    return fxharness::start() == K_OK;
  }();
  return ok;
}

// A 1080p clip with the effects added in order, each with its variables set.
struct chain {
  struct effect {
    const char* name;
    std::vector<std::pair<const char*, double>> values;
  };
  fxharness::project p;
  pixelimage picture;
  bool ok = false;
  explicit chain(const std::vector<effect>& effects) {
    if (!started() || picture.Allocate(kWidth, kHeight) != VX_OK) return;
    fill_pattern(picture);
    std::string error;
    if (p.OpenPicture(picture, &error) != K_OK) return;
    for (const effect& e : effects) {
      if (p.AddEffect(e.name, &error) != K_OK) return;
      for (const auto& [name, value] : e.values)
        if (p.Set(name, value, 0, &error) != K_OK) return;
    }
    ok = p.Render(0, 0) != nullptr;  // warm: every buffer at its size
  }
};

void BM_EffectPass(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values) {
  chain c(std::vector<chain::effect>{{name, values}});
  pixelimage frame;
  std::vector<argb> ref_src(size_t{kWidth} * kHeight), ref_dst(size_t{kWidth} * kHeight);
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  std::memcpy(ref_src.data(), frame.pixels, kBytes);
  std::memcpy(ref_dst.data(), frame.pixels, kBytes);
  QX7VideoEffect* effect = c.p.LastEffect();
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  (void)effect->ProcessFrame(&frame, 0, nullptr, nullptr);  // warm
  double ours = 0, theirs = 0;
  long allocs = 0;
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    auto t0 = std::chrono::steady_clock::now();
    (void)effect->ProcessFrame(&frame, 0, nullptr, nullptr);
    benchmark::ClobberMemory();
    ours += seconds_since(t0);
    allocs += g_allocs.load() - a0;
    t0 = std::chrono::steady_clock::now();
    std::memcpy(ref_dst.data(), ref_src.data(), kBytes);
    benchmark::ClobberMemory();
    theirs += seconds_since(t0);
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / ours;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
}

#define EFFECT_PASS(label, ...) \
  BENCHMARK_CAPTURE(BM_EffectPass, label, __VA_ARGS__)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(20)

EFFECT_PASS(negrgb, "viff_negrgb", {});
EFFECT_PASS(desaturate, "viff_desaturate", {});
EFFECT_PASS(quantize12bit, "viff_quantize12bit", {});
EFFECT_PASS(quantize8bit332, "viff_quantize8bit332", {});
EFFECT_PASS(quantize8bit2222, "viff_quantize8bit2222", {});
EFFECT_PASS(quantrgba, "viff_quantrgba", {{"RedBits", 3}, {"AlphaBits", 5}});
EFFECT_PASS(dither12bit, "viff_dither12bit", {});
EFFECT_PASS(dither8bit332, "viff_dither8bit332", {});
EFFECT_PASS(dither8bit2222, "viff_dither8bit2222", {});
// Passes beside the targets' list, for the chain's figure.
EFFECT_PASS(negyuv, "viff_negyuv", {});
EFFECT_PASS(alphagrad, "viff_alphagrad", {{"VEPoint1X", 1900}, {"VEPoint1Y", 1000}});
EFFECT_PASS(even, "viff_even", {});
EFFECT_PASS(l2r, "viff_l2r", {});

// FFmpeg's filter on the 1080p BGRA frame, one thread: the ffmpeg command filters `frames` copies of
// the frame read as raw video, and the same command with the null filter is subtracted, so what remains
// is the filter's own time. Seconds per frame; 0 when the tool is missing.
double ffmpeg_seconds(const pixelimage& frame, const char* filter, int frames) {
  const std::string raw = qx7test::output_dir("effects_bench") + "/frame1080.bgra";
  if (!qx7test::write_file(raw, std::string(reinterpret_cast<const char*>(frame.pixels), kBytes))) return 0;
  auto run = [&](const char* f) {
    const std::vector<std::string> argv = {"ffmpeg",
                                           "-v",
                                           "error",
                                           "-nostdin",
                                           "-threads",
                                           "1",
                                           "-filter_threads",
                                           "1",
                                           "-stream_loop",
                                           std::to_string(frames - 1),
                                           "-f",
                                           "rawvideo",
                                           "-pix_fmt",
                                           "bgra",
                                           "-s",
                                           "1920x1080",
                                           "-i",
                                           raw,
                                           "-vf",
                                           f,
                                           "-f",
                                           "null",
                                           "-"};
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      if (qx7test::run_tool(argv) != 0) return -1.0;
      best = std::min(best, seconds_since(t0));
    }
    return best;
  };
  const double filtered = run(filter), plain = run("null");
  if (filtered < 0 || plain < 0 || filtered <= plain) return 0;
  return (filtered - plain) / frames;
}

void BM_NegateFFmpeg(benchmark::State& state) {
  chain c(std::vector<chain::effect>{{"viff_negrgb", {}}});
  pixelimage frame;
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  renderbands::SetThreads(1);
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)c.p.LastEffect()->ProcessFrame(&frame, 0, nullptr, nullptr);
    best = std::min(best, seconds_since(t0));
    benchmark::DoNotOptimize(frame.pixels[0]);
  }
  renderbands::SetThreads(0);
  const double theirs = ffmpeg_seconds(frame, "negate", 100);
  state.counters["ours_fps"] = 1 / best;
  state.counters["ffmpeg_fps"] = theirs > 0 ? 1 / theirs : 0;
  state.counters["x_ffmpeg"] = theirs > 0 ? theirs / best : 0;
}
BENCHMARK(BM_NegateFFmpeg)->Unit(benchmark::kMillisecond)->Iterations(30);

// The effect's frame path at quality 0 on one thread, the parent's frame put back before each frame.
void BM_RotateFFmpeg(benchmark::State& state, const char* name) {
  // 0.3 radians, as FFmpeg's rotate=0.3 turns (the effects key degrees; rotfwd turns the other way).
  const double degrees = 0.3 * 180 / 3.141592653589793;
  chain c(std::vector<chain::effect>{
      {name, {{"qx7_RotationAngle", std::string(name) == "viff_rotfwd" ? -degrees : degrees}}}});
  if (!c.ok) {
    state.SkipWithError("no effect");
    return;
  }
  pixelimage* parent = c.p.Clip()->GetRenderedFrame();
  pixelimage original, scratch;
  heapbuffer weights;
  render_request request;
  if (!parent || parent->CopyTo(&original) != VX_OK) {
    state.SkipWithError("no frame");
    return;
  }
  renderbands::SetThreads(1);
  double best = 1e30;
  for (auto _ : state) {
    original.CopyPixels(parent);
    const auto t0 = std::chrono::steady_clock::now();
    (void)c.p.LastEffect()->RenderVideoFrame(&request, 0, &scratch, &weights);
    best = std::min(best, seconds_since(t0));
    benchmark::DoNotOptimize(parent->pixels[0]);
  }
  renderbands::SetThreads(0);
  const double theirs = ffmpeg_seconds(original, "rotate=0.3", 60);
  state.counters["ours_fps"] = 1 / best;
  state.counters["ffmpeg_fps"] = theirs > 0 ? 1 / theirs : 0;
  state.counters["x_ffmpeg"] = theirs > 0 ? theirs / best : 0;
}
BENCHMARK_CAPTURE(BM_RotateFFmpeg, effrms, "viff_effrms")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_RotateFFmpeg, rotfwd, "viff_rotfwd")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Chain10(benchmark::State& state) {
  chain c(std::vector<chain::effect>{
      {"viff_negrgb", {}},
      {"viff_desaturate", {}},
      {"viff_quantize12bit", {}},
      {"viff_dither8bit332", {}},
      {"viff_l2r", {}},
      {"viff_t2b", {}},
      {"viff_effrms", {{"qx7_RotationAngle", 10}, {"qx7_OutputSizeX", 0.8}}},
      {"viff_rotfwd", {{"qx7_RotationAngle", 5}}},
      {"viff_alphagrad", {{"VEPoint1X", 1900}, {"VEPoint1Y", 1000}}},
      {"viff_even", {}},
  });
  if (!c.ok) {
    state.SkipWithError("no chain");
    return;
  }
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  for (int i = 0; i < 3; i++) (void)c.p.Render(i * 40000, 0);  // warm
  double total = 0;
  long allocs = 0, faults = 0;
  int64_t frame = 0;
  for (auto _ : state) {
    const long a0 = g_allocs.load(), f0 = page_faults();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.p.Render(++frame * 40000, 0));
    total += seconds_since(t0);
    allocs += g_allocs.load() - a0;
    faults += page_faults() - f0;
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["ms/frame"] = total / n * 1e3;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
  state.counters["faults/frame"] = static_cast<double>(faults) / n;
}
BENCHMARK(BM_Chain10)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
