// Benchmarks of the video effects on 1920 × 1080 frames.
//
// BM_EffectPass: one effect's pixel pass (ProcessFrame on a kept frame) beside memcpy of the same bytes;
// "x_ref" is memcpy's time over ours (above 1, ours is faster; the target is at least 0.5), each the
// median of its passes. The last argument is the number of threads the pass may use (memcpy runs on one).
// The alpha masks run there too: the edge and circle wipes (target: x_ref at least 0.5), the directional
// wipe, the ellipse masks at quality 0 and 1, the alpha shapes and a 100-point polygon mask.
// BM_NegateFFmpeg: the negate pass on one thread beside FFmpeg's negate filter on the same frame.
// BM_RotateFFmpeg: viff_effrms and viff_rotfwd at quality 0 on one thread, the effect's whole frame path
// (copy in, transform, compose back), beside FFmpeg's rotate filter; "x_ffmpeg" is FFmpeg's time over
// ours (the target is at least 1.5).
// BM_ComposePass: a container's composition (the work image mixed into the parent's frame) beside memcpy,
// as for BM_EffectPass; also the shape, oval and 100-point polygon containers.
// BM_YuvFFmpeg: the YUV adjusters' passes beside FFmpeg's hue or eq filter doing the nearest work;
// "x_ffmpeg" is FFmpeg's time over ours (the target is at least 1).
// BM_WarpFFmpeg: the warps, perspective removal and the tiling module's effects at quality 0 on one
// thread, the whole frame path, beside FFmpeg's rotate ("x_rotate", the target is at least 1.5) and,
// where FFmpeg has a filter of the kind, beside it ("x_ref"); "q1_ms" shows one frame at quality 1.
// BM_ReplinCount32000: the line repeat at its largest count over an opaque and a half-transparent frame.
// BM_Chain10: ten effects under one clip rendered at preview quality: "ms/frame", and the heap
// allocations and page faults per frame once warm ("allocs/frame", "faults/frame": 0 means every frame
// buffer is reused).
// BM_CreditsDrawtext: the credits' frame (a 10,000-line file scrolling 8 pixels a frame, 1080p) beside
// FFmpeg's drawtext scrolling the same file in the same face and size; "x_ffmpeg" is FFmpeg's time over
// ours; "allocs/frame" counts the heap allocations of a frame once the text and the sizes are stable
// (FreeType's, for the lines that come in), "allocs/quiet_frame" those of the frames no line came in.
// BM_StatisticsRadius: a statistics-to-alpha filter at radius 0.1 and at radius 1 beside memcpy;
// "x_radius" is the time at 0.1 over the time at 1 (about 1: the radius does not change the cost).
// The luma filters and the difference key run as BM_EffectPass (the luma filters with a scratch image).
// BM_MatrixFFmpeg: a matrix filter's pass on one thread at MatrixSize 1, 5 and 15 ("m1_ms", "m5_ms",
// "m15_ms"; "x_radius" is the time at 15 over the time at 1, about 1: the window's cost is flat); the
// colour blur beside FFmpeg's boxblur at the same radius ("x_ffmpeg5", "x_ffmpeg15", target at least 2);
// "allocs/frame" counts heap allocations once warm (0: nothing allocated per frame).
// BM_KeyerFFmpeg: a colour keyer's pass on one thread beside FFmpeg's chromakey (and the hard RGB keyer
// also beside colorkey): "x_ffmpeg" is FFmpeg's time over ours (target at least 5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/grafix/draw/ftfont.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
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

// The seconds one piece of work takes; the allocations it makes are added to *allocs.
template <typename Work>
double timed(Work&& work, long* allocs) {
  const long a0 = g_allocs.load();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  const double seconds = seconds_since(t0);
  *allocs += g_allocs.load() - a0;
  return seconds;
}

// The times of a pass and of its memcpy reference, one pair per iteration. The figures are their
// medians: on a shared machine one pass stalled by another job moves a sum by a third, not a median.
struct pass_times {
  std::vector<double> ours, theirs;
  explicit pass_times(benchmark::State& state) {
    ours.reserve(static_cast<size_t>(state.max_iterations));
    theirs.reserve(static_cast<size_t>(state.max_iterations));
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  // "threads", "ours_ms", "memcpy_ms", "x_ref" and "allocs/frame".
  void Report(benchmark::State& state, long allocs) const {
    const double mine = median(ours), ref = median(theirs);
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["ours_ms"] = mine * 1e3;
    state.counters["memcpy_ms"] = ref * 1e3;
    state.counters["x_ref"] = mine > 0 ? ref / mine : 0;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  }
};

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

// A polygon of n corners about the frame's centre, its radius alternating (a star), as the effect's points.
bool add_star(fxharness::project* p, int n) {
  std::string error;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * i / n, r = i % 2 ? 300 : 500;
    if (p->AddPoint(kWidth / 2 + r * std::cos(a), kHeight / 2 + r * 0.9 * std::sin(a), 0, &error) != K_OK) return false;
  }
  return p->Render(0, 0) != nullptr;
}

// with_scratch: the pass gets a scratch image, kept from frame to frame; quality: the render quality the
// pass runs at (the ellipse masks' sub-samples); corners: a star of that many points for the polygon
// masks, which then get the scratch image too.
void BM_EffectPass(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values,
                   bool narrowed = false, bool with_scratch = false, double quality = 0, int corners = 0) {
  chain c(std::vector<chain::effect>{{name, values}});
  pixelimage frame, scratch_image;
  pixelimage* scratch = with_scratch || corners > 0 ? &scratch_image : nullptr;
  if (c.ok && corners > 0) c.ok = add_star(&c.p, corners);
  if (c.ok && quality > 0) c.ok = c.p.Render(0, quality) != nullptr;  // the effect keeps the request's quality
  std::vector<argb> ref_src(size_t{kWidth} * kHeight), ref_dst(size_t{kWidth} * kHeight);
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  std::memcpy(ref_src.data(), frame.pixels, kBytes);
  std::memcpy(ref_dst.data(), frame.pixels, kBytes);
  // Every channel within 32..223: a stretch then has work on every frame, as it maps 32..223 to 0..255
  // and the next frame is narrowed again.
  auto narrow = [&] {
    if (!narrowed) return;
    for (int y = 0; y < kHeight; ++y)
      for (int i = 0; i < kWidth; ++i) frame.Row(y)[i] = (frame.Row(y)[i] >> 2 & 0x3F3F3F3Fu) * 3 + 0x20202020u;
  };
  QX7VideoEffect* effect = c.p.LastEffect();
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  narrow();
  (void)effect->ProcessFrame(&frame, 0, scratch, nullptr);  // warm
  pass_times times(state);
  long allocs = 0;
  for (auto _ : state) {
    narrow();
    times.ours.push_back(timed([&] { (void)effect->ProcessFrame(&frame, 0, scratch, nullptr); }, &allocs));
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(ref_dst.data(), ref_src.data(), kBytes);
    benchmark::ClobberMemory();
    times.theirs.push_back(seconds_since(t0));
  }
  renderbands::SetThreads(0);
  times.Report(state, allocs);
  if (quality > 0) state.counters["quality"] = effect->Quality();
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

// The colour adjusters and the per-channel filters (target: x_ref at least 0.5).
EFFECT_PASS(adjrgb, "viff_adjrgb", {{"RedAdjust", 0.2}, {"BlueAdjust", -0.3}, {"AlphaAdjust", 0.1}});
EFFECT_PASS(tintrgb, "viff_tintrgb", {{"RedValue", 1}, {"GreenValue", 0.4}, {"AlphaValue", 0.3}});
EFFECT_PASS(a2rgbgrad, "viff_a2rgbgrad", {{"RGBA_from_red", 1}, {"RGBA_to_blue", 0.5}});
EFFECT_PASS(pxch_na, "viff_pxch_na", {});
EFFECT_PASS(pxch_nr, "viff_pxch_nr", {});
EFFECT_PASS(pxch_ng, "viff_pxch_ng", {});
EFFECT_PASS(pxch_nb, "viff_pxch_nb", {});
EFFECT_PASS(pxch_ny, "viff_pxch_ny", {});
EFFECT_PASS(pxch_nh, "viff_pxch_nh", {});
EFFECT_PASS(pxch_ns, "viff_pxch_ns", {});
EFFECT_PASS(y2alpha, "viff_y2alpha", {});
EFFECT_PASS(u2alpha, "viff_u2alpha", {});
EFFECT_PASS(v2alpha, "viff_v2alpha", {});
EFFECT_PASS(s2alpha, "viff_s2alpha", {});
EFFECT_PASS(r2alpha, "viff_r2alpha", {});
EFFECT_PASS(g2alpha, "viff_g2alpha", {});
EFFECT_PASS(b2alpha, "viff_b2alpha", {});
EFFECT_PASS(alpha2r, "viff_alpha2r", {});
EFFECT_PASS(alpha2g, "viff_alpha2g", {});
EFFECT_PASS(alpha2b, "viff_alpha2b", {});
EFFECT_PASS(alpha2rgb, "viff_alpha2rgb", {});
EFFECT_PASS(swapanr, "viff_swapanr", {});
EFFECT_PASS(swapang, "viff_swapang", {});
EFFECT_PASS(swapanb, "viff_swapanb", {});
// The pattern spans every channel's full range: the stretches scan it and change nothing, so they are
// timed on a frame whose channels are narrowed first (the scan and the mapping both run).
EFFECT_PASS(pxch_xa, "viff_pxch_xa", {}, true);
EFFECT_PASS(pxch_xr, "viff_pxch_xr", {}, true);
EFFECT_PASS(pxch_xg, "viff_pxch_xg", {}, true);
EFFECT_PASS(pxch_xb, "viff_pxch_xb", {}, true);
EFFECT_PASS(pxch_xy, "viff_pxch_xy", {}, true);
EFFECT_PASS(pxch_ma, "viff_pxch_ma", {{"PixChanMulFactor", 1.5}});
EFFECT_PASS(pxch_mr, "viff_pxch_mr", {{"PixChanMulFactor", 1.5}});
EFFECT_PASS(pxch_mg, "viff_pxch_mg", {{"PixChanMulFactor", 1.5}});
EFFECT_PASS(pxch_mb, "viff_pxch_mb", {{"PixChanMulFactor", 1.5}});
EFFECT_PASS(pxch_my, "viff_pxch_my", {{"PixChanMulFactor", 1.5}});
// The YUV adjusters beside memcpy (their target is FFmpeg's hue and eq, below).
EFFECT_PASS(adjyuv, "viff_adjyuv", {{"WhyAdjust", 0.1}});
EFFECT_PASS(adjhsl, "viff_adjhsl", {{"qx7_RotationAngle", 30}, {"qx7_satu_ratio", 1.5}, {"qx7_luma_adjust", 0.1}});
EFFECT_PASS(rotred, "viff_rotred", {{"qx7_RotationAngle", 30}});
EFFECT_PASS(rotgreen, "viff_rotgreen", {{"qx7_RotationAngle", 30}});
EFFECT_PASS(rotblue, "viff_rotblue", {{"qx7_RotationAngle", 30}});
EFFECT_PASS(rotyuv, "viff_rotyuv", {{"qx7_RotationAngle", 30}});
EFFECT_PASS(saturate, "viff_saturate", {{"qx7_satu_ratio", 2}});
// The local luma filters (statistics over a cross of arm 0.1 × 1920 pixels) and the difference key
// against the clip's own picture (every pixel compared; the background is decoded once, when warm).
EFFECT_PASS(brighten1, "viff_brighten1", {{"WhyValue", 0.8}}, false, true);
EFFECT_PASS(darken1, "viff_darken1", {{"WhyValue", 0.2}}, false, true);
EFFECT_PASS(keydiff, "viff_keydiff", {});

// The alpha masks and wipes (the edge and circle wipes' target: x_ref at least 0.5), the alpha shapes
// and a 100-point polygon mask beside memcpy.
EFFECT_PASS(am_lr, "viff_am_lr", {{"wipe_position", 0.3}});
EFFECT_PASS(am_tb, "viff_am_tb", {{"wipe_position", 0.3}});
EFFECT_PASS(am_rl, "viff_am_rl", {{"wipe_position", 0.3}});
EFFECT_PASS(am_bt, "viff_am_bt", {{"wipe_position", 0.3}});
EFFECT_PASS(am_cirgro, "viff_am_cirgro", {{"wipe_position", 0.3}});
EFFECT_PASS(am_cirshr, "viff_am_cirshr", {{"wipe_position", 0.3}});
EFFECT_PASS(am_wipe, "viff_am_wipe", {{"wipe_position", 0.2}, {"wipe_angle", 30}});
const std::vector<std::pair<const char*, double>> kFoci = {
    {"focus0_x", 600}, {"focus0_y", 400}, {"focus1_x", 1300}, {"focus1_y", 700}, {"qx7_gradient_size", 60},
    {"wipe_position", -0.6}};  // the whole edge inside the frame
EFFECT_PASS(am_elli_q0, "viff_am_elli", kFoci, false, false, 0);
EFFECT_PASS(am_ello_q0, "viff_am_ello", kFoci, false, false, 0);
BENCHMARK_CAPTURE(BM_EffectPass, am_elli_q1, "viff_am_elli", kFoci, false, false, 1.0)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EffectPass, am_ello_q1, "viff_am_ello", kFoci, false, false, 1.0)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
const std::vector<std::pair<const char*, double>> kCircleShape = {
    {"VECircCentreX", 900}, {"VECircCentreY", 500}, {"VECircRadius", 300}, {"qx7_gradient_size", 80}};
const std::vector<std::pair<const char*, double>> kEllipseShape = {{"focus0_x", 600}, {"focus0_y", 400},
                                                                   {"focus1_x", 1300}, {"focus1_y", 700},
                                                                   {"focal_distadd", 200}, {"qx7_gradient_size", 80}};
const std::vector<std::pair<const char*, double>> kRectShape = {{"qx7_rect_left", 300},  {"qx7_rect_top", 200},
                                                                {"qx7_rect_right", 1500}, {"qx7_rect_bottom", 900},
                                                                {"qx7_gradient_size", 80}};
const std::vector<std::pair<const char*, double>> kLineShape = {{"VEPoint0X", 200},   {"VEPoint0Y", 900},
                                                                {"VEPoint1X", 1700},  {"VEPoint1Y", 200},
                                                                {"VECircRadius", 150}, {"qx7_gradient_size", 80}};
EFFECT_PASS(shalpha_circle, "viff_shalpha_circle", kCircleShape);
EFFECT_PASS(shalpha_elli, "viff_shalpha_elli", kEllipseShape);
EFFECT_PASS(shalpha_recti, "viff_shalpha_recti", kRectShape);
EFFECT_PASS(shalpha_rlini, "viff_shalpha_rlini", kLineShape);
EFFECT_PASS(polialph_100, "viff_polialph", {}, false, false, 0, 100);

// A container's composition (ComposeOntoSource: the work image mixed into the parent's frame) beside
// memcpy of the same bytes; "x_ref" as for the passes.
// The shape containers draw their mask into the scratch image, kept from frame to frame as the render
// path keeps it; corners as for BM_EffectPass.
void BM_ComposePass(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values,
                    int corners = 0) {
  chain c(std::vector<chain::effect>{{name, values}});
  if (c.ok && corners > 0) c.ok = add_star(&c.p, corners);
  pixelimage source, scratch;
  std::vector<argb> ref_src(size_t{kWidth} * kHeight), ref_dst(size_t{kWidth} * kHeight);
  if (!c.ok || source.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(source);
  std::memcpy(ref_src.data(), source.pixels, kBytes);
  QX7VideoEffect* effect = c.p.LastEffect();
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  (void)effect->ComposeOntoSource(&source, 0, &scratch, nullptr);  // warm
  pass_times times(state);
  long allocs = 0;
  for (auto _ : state) {
    times.ours.push_back(timed([&] { (void)effect->ComposeOntoSource(&source, 0, &scratch, nullptr); }, &allocs));
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(ref_dst.data(), ref_src.data(), kBytes);
    benchmark::ClobberMemory();
    times.theirs.push_back(seconds_since(t0));
  }
  renderbands::SetThreads(0);
  times.Report(state, allocs);
}

#define COMPOSE_PASS(label, ...) \
  BENCHMARK_CAPTURE(BM_ComposePass, label, __VA_ARGS__)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(20)

COMPOSE_PASS(calpha, "viff_calpha", {});
COMPOSE_PASS(calphi, "viff_calphi", {});
COMPOSE_PASS(calphl, "viff_calphl", {});
COMPOSE_PASS(calphm, "viff_calphm", {});
COMPOSE_PASS(conmix, "viff_conmix", {{"RedValue", 0.3}, {"BlueValue", 0.9}});
COMPOSE_PASS(copaq, "viff_copaq", {{"AlphaValue", 0.7}});
COMPOSE_PASS(destblend, "viff_destblend", {});
COMPOSE_PASS(destbleni, "viff_destbleni", {});
// The shape, oval and polygon containers.
COMPOSE_PASS(shape_circle, "viff_shape_circle", kCircleShape);
COMPOSE_PASS(shape_ello, "viff_shape_ello", kEllipseShape);
COMPOSE_PASS(shape_recti, "viff_shape_recti", kRectShape);
COMPOSE_PASS(shape_rlino, "viff_shape_rlino", kLineShape);
COMPOSE_PASS(oval, "viff_oval", {});
COMPOSE_PASS(policonti_100, "viff_policonti", {}, 100);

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

// The YUV adjusters on the 1080p frame beside FFmpeg's filter doing the nearest work, timed as for the
// negate: ours is the effect's pass with the given threads (FFmpeg runs on one; its time includes the
// conversion of the BGRA frame into the filter's YUV format, as ours includes both conversions).
void BM_YuvFFmpeg(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values,
                  const char* filter) {
  chain c(std::vector<chain::effect>{{name, values}});
  pixelimage frame;
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)c.p.LastEffect()->ProcessFrame(&frame, 0, nullptr, nullptr);
    best = std::min(best, seconds_since(t0));
    benchmark::DoNotOptimize(frame.pixels[0]);
  }
  renderbands::SetThreads(0);
  fill_pattern(frame);
  const double theirs = ffmpeg_seconds(frame, filter, 100);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["ours_fps"] = 1 / best;
  state.counters["ffmpeg_fps"] = theirs > 0 ? 1 / theirs : 0;
  state.counters["x_ffmpeg"] = theirs > 0 ? theirs / best : 0;
}

#define YUV_FFMPEG(label, ...) \
  BENCHMARK_CAPTURE(BM_YuvFFmpeg, label, __VA_ARGS__)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(30)

YUV_FFMPEG(saturate, "viff_saturate", {{"qx7_satu_ratio", 2}}, "hue=s=2");
YUV_FFMPEG(rotyuv, "viff_rotyuv", {{"qx7_RotationAngle", 30}}, "hue=h=30");
YUV_FFMPEG(adjyuv, "viff_adjyuv", {{"WhyAdjust", 0.1}}, "eq=brightness=0.1");
YUV_FFMPEG(adjhsl, "viff_adjhsl", {{"qx7_RotationAngle", 30}, {"qx7_satu_ratio", 1.5}, {"qx7_luma_adjust", 0.1}},
           "hue=h=30:s=1.5:b=1");
YUV_FFMPEG(rotred, "viff_rotred", {{"qx7_RotationAngle", 30}}, "hue=h=30");
YUV_FFMPEG(rotgreen, "viff_rotgreen", {{"qx7_RotationAngle", 30}}, "hue=h=30");
YUV_FFMPEG(rotblue, "viff_rotblue", {{"qx7_RotationAngle", 30}}, "hue=h=30");

// ---- the warps, the tiling module and the line repeat ----------------------------------------------

// FFmpeg's rotate=0.3, the common reference of every warp: measured once.
double ffmpeg_rotate_1080() {
  static const double seconds = [] {
    pixelimage frame;
    if (frame.Allocate(kWidth, kHeight) != VX_OK) return 0.0;
    fill_pattern(frame);
    return ffmpeg_seconds(frame, "rotate=0.3", 60);
  }();
  return seconds;
}

// One effect's whole frame path (copy in, transform, compose back) over a kept parent frame, put back
// before each frame, on one thread at quality 0: "ours_ms", "x_rotate" (FFmpeg's rotate over ours; the
// target is at least 1.5), and beside FFmpeg's filter of the same kind where one is named ("ref_ms",
// "x_ref"); "q1_ms" is one frame at quality 1; "allocs/frame" the heap allocations of a warm frame.
void BM_WarpFFmpeg(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values,
                   const char* reference, int reference_frames) {
  chain c(std::vector<chain::effect>{{name, values}});
  pixelimage* parent = c.ok ? c.p.Clip()->GetRenderedFrame() : nullptr;
  pixelimage original, scratch;
  heapbuffer weights;
  if (!parent || parent->CopyTo(&original) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  if (std::string(name) == "viff_reppfronts" || std::string(name) == "viff_reppoints") {
    std::string error;
    for (const double x : {300.0, 960.0, 1500.0})
      if (c.p.AddPoint(x, 540, x == 960 ? -1920 : 800, &error) != K_OK) state.SkipWithError("no point");
  }
  render_request request;
  QX7VideoEffect* effect = c.p.LastEffect();
  renderbands::SetThreads(1);
  (void)effect->RenderVideoFrame(&request, 0, &scratch, &weights);  // warm
  double best = 1e30;
  long allocs = 0;
  for (auto _ : state) {
    original.CopyPixels(parent);
    const long a0 = g_allocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    (void)effect->RenderVideoFrame(&request, 0, &scratch, &weights);
    best = std::min(best, seconds_since(t0));
    allocs += g_allocs.load() - a0;
    benchmark::DoNotOptimize(parent->pixels[0]);
  }
  render_request fine;
  fine.quality = 1;
  original.CopyPixels(parent);
  auto t0 = std::chrono::steady_clock::now();
  (void)effect->RenderVideoFrame(&fine, 0, &scratch, &weights);
  const double q1 = seconds_since(t0);
  renderbands::SetThreads(0);
  const double rotate = ffmpeg_rotate_1080();
  state.counters["ours_ms"] = best * 1e3;
  state.counters["q1_ms"] = q1 * 1e3;
  state.counters["rotate_ms"] = rotate * 1e3;
  state.counters["x_rotate"] = rotate > 0 ? rotate / best : 0;
  if (reference) {
    const double theirs = ffmpeg_seconds(original, reference, reference_frames);
    state.counters["ref_ms"] = theirs * 1e3;
    state.counters["x_ref"] = theirs > 0 ? theirs / best : 0;
  }
  state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

#define WARP(label, name, values, reference, frames)                                               \
  BENCHMARK_CAPTURE(BM_WarpFFmpeg, label, name, std::vector<std::pair<const char*, double>> values, \
                    reference, frames)                                                             \
      ->Unit(benchmark::kMillisecond)                                                              \
      ->Iterations(10)

// The lenses over a disc of radius 400 (a quarter of the frame) in the middle, beside FFmpeg's lens
// correction of the whole frame.
constexpr const char* kLens = "lenscorrection=k1=-0.2:k2=-0.05";
#define LENS {"VECircCentreX", 960}, {"VECircCentreY", 540}, {"VECircRadius", 400}
WARP(circ1, "viff_dist_circ1", ({LENS, {"VEEnlargeFactor", 2}}), kLens, 30);
WARP(circ2, "viff_dist_circ2", ({LENS, {"VETangentRange", 60}, {"circ2_bumps", 3}}), kLens, 30);
WARP(mouth1, "viff_dist_mouth1", ({LENS, {"VETangentRange", 60}}), kLens, 30);
WARP(mouth2, "viff_dist_mouth2", ({LENS, {"VETangentRange", 60}}), kLens, 30);
#undef LENS
// A line of 600 pixels with a reach of 250.
#define LINE {"VEPoint0X", 660}, {"VEPoint0Y", 540}, {"VEPoint1X", 1260}, {"VEPoint1Y", 540}
WARP(mouth3, "viff_dist_mouth3", ({LINE, {"VECircRadius", 250}, {"VETangentRange", 60}}), kLens, 30);
WARP(mouth4, "viff_dist_mouth4", ({LINE, {"VECircRadius", 250}, {"VETangentRange", 60}}), kLens, 30);
#undef LINE
WARP(place1, "viff_dist_place1",
     ({{"VEPoint0X", 800}, {"VEPoint0Y", 500}, {"VEPoint1X", 1000}, {"VEPoint1Y", 560}, {"VEEnlargeFactor", 2}}),
     nullptr, 0);
WARP(quad1, "viff_dist_quad1",
     ({{"VEPoint0X", 900}, {"VEPoint0Y", 500}, {"VEPoint1X", 1100}, {"VEPoint1Y", 600}, {"VEEnlargeFactor", 2}}),
     nullptr, 0);
WARP(remperspect, "viff_remperspect",
     ({{"remperspect_lt_x", 100}, {"remperspect_lt_y", 80}, {"remperspect_rt_x", 1800}, {"remperspect_rt_y", 40},
       {"remperspect_lb_x", 60}, {"remperspect_lb_y", 1000}, {"remperspect_rb_x", 1850}, {"remperspect_rb_y", 1050}}),
     "perspective=x0=100:y0=80:x1=1800:y1=40:x2=60:y2=1000:x3=1850:y3=1050", 30);
WARP(pattslant, "viff_pattslant", ({{"pattslant_vert", 300}, {"pattslant_hori", 200}}), nullptr, 0);
WARP(pattwave, "viff_pattwave", ({{"pattwave_hamp", 1}, {"pattwave_vamp", 1}}), nullptr, 0);
WARP(pattrepe, "viff_pattrepe",
     ({{"pattrepe_left", 2}, {"pattrepe_top", 1.5}, {"pattrepe_right", 1}, {"pattrepe_bottom", 2}}), nullptr, 0);
WARP(pattrms, "viff_pattrms", ({{"qx7_RotationAngle", 20}, {"qx7_OutputSizeX", 0.5}, {"qx7_OutputSizeY", 0.5}}),
     nullptr, 0);
// A tile of 200 × 100 from (100, 50), beside FFmpeg cutting it out and laying it edge to edge.
WARP(reprec, "viff_reprec",
     ({{"qx7_SourceCropLeft", 100}, {"qx7_SourceCropTop", 50}, {"qx7_SourceCropRight", 1620},
       {"qx7_SourceCropBottom", 930}}),
     "crop=200:100:100:50,tile=10x11:overlap=109:init_padding=109,crop=1920:1080", 200);
WARP(repscale, "viff_repscale",
     ({{"qx7_SourceCropLeft", 100}, {"qx7_SourceCropTop", 100}, {"qx7_SourceCropRight", 100},
       {"qx7_SourceCropBottom", 100}}),
     "crop=1720:880:100:100,scale=1920:1080", 30);
WARP(rep, "viff_rep", ({}), nullptr, 0);
WARP(reppfronts, "viff_reppfronts", ({}), nullptr, 0);
WARP(reppoints, "viff_reppoints", ({}), nullptr, 0);
#undef WARP

// viff_replin at replin_count 32000 (its other values at their defaults) over an opaque frame and over
// one of alpha 128 everywhere, one thread: the copies stop once the frame is opaque (after one copy
// and after two). "ms/frame" and the heap allocations of a warm frame.
void BM_ReplinCount32000(benchmark::State& state) {
  const uint32_t alpha = static_cast<uint32_t>(state.range(0));
  if (!started()) {
    state.SkipWithError("no kernel");
    return;
  }
  pixelimage picture;
  if (picture.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no frame");
    return;
  }
  fill_pattern(picture);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.Row(y)[x] = (picture.Row(y)[x] & 0x00FFFFFFu) | alpha << 24;
  fxharness::project p;
  std::string error;
  if (p.OpenPicture(picture, &error) != K_OK || p.AddEffect("viff_replin", &error) != K_OK ||
      p.Set("replin_count", 32000, 0, &error) != K_OK) {
    state.SkipWithError(error.c_str());
    return;
  }
  renderbands::SetThreads(1);
  (void)p.Render(0, 0);  // warm
  double total = 0;
  long allocs = 0;
  int64_t frame = 0;
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(p.Render(++frame * 40000, 0));
    total += seconds_since(t0);
    allocs += g_allocs.load() - a0;
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["alpha"] = alpha;
  state.counters["ms/frame"] = total / n * 1e3;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_ReplinCount32000)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(5);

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

// A statistics-to-alpha filter at radius 0.1 and at radius 1 on the same frame, each beside memcpy.
void BM_StatisticsRadius(benchmark::State& state, const char* name) {
  chain c(std::vector<chain::effect>{{name, {}}});
  pixelimage frame, scratch;
  std::vector<argb> ref_src(size_t{kWidth} * kHeight), ref_dst(size_t{kWidth} * kHeight);
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  std::memcpy(ref_src.data(), frame.pixels, kBytes);
  QX7VideoEffect* effect = c.p.LastEffect();
  std::string error;
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  long allocs = 0;
  auto at = [&](double radius) {
    (void)c.p.Set("mmconv_stat_radius", radius, 0, &error);
    std::memcpy(frame.pixels, ref_src.data(), kBytes);  // the stretch then has the same work each time
    return timed([&] { (void)effect->ProcessFrame(&frame, 0, &scratch, nullptr); }, &allocs);
  };
  (void)at(0.1);  // warm
  (void)at(1);
  allocs = 0;
  double small = 0, large = 0, theirs = 0;
  for (auto _ : state) {
    small += at(0.1);
    large += at(1);
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(ref_dst.data(), ref_src.data(), kBytes);
    benchmark::ClobberMemory();
    theirs += seconds_since(t0);
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["r0.1_ms"] = small / n * 1e3;
  state.counters["r1_ms"] = large / n * 1e3;
  state.counters["memcpy_ms"] = theirs / n * 1e3;
  state.counters["x_ref"] = theirs / small;
  state.counters["x_radius"] = small / large;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / (2 * n);
}
BENCHMARK_CAPTURE(BM_StatisticsRadius, Y_avg, "i_viff_s2a_Y_avg")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_StatisticsRadius, S_max, "i_viff_s2a_S_max")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A matrix filter on one thread at MatrixSize 1, 5 and 15, the frame put back before each pass.
void BM_MatrixFFmpeg(benchmark::State& state, const char* name, bool boxblur) {
  chain c(std::vector<chain::effect>{{name, {}}});
  pixelimage frame, original, scratch;
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  if (frame.CopyTo(&original) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  QX7VideoEffect* effect = c.p.LastEffect();
  std::string error;
  renderbands::SetThreads(1);
  long allocs = 0;
  auto at = [&](int size) {
    (void)c.p.Set("MatrixSize", size, 0, &error);
    // A changed key list is read into its quick copy at the first read after the change: the
    // benchmark's own change, not the frame's work, so it is read once before the count.
    (void)effect->GetValueAt(effect->ToContentTime(0), "MatrixSize");
    original.CopyPixels(&frame);
    return timed([&] { (void)effect->ProcessFrame(&frame, 0, &scratch, nullptr); }, &allocs);
  };
  for (int size : {1, 5, 15}) (void)at(size);  // warm: every buffer at its size
  allocs = 0;
  double best[3] = {1e30, 1e30, 1e30};
  for (auto _ : state) {
    best[0] = std::min(best[0], at(1));
    best[1] = std::min(best[1], at(5));
    best[2] = std::min(best[2], at(15));
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["m1_ms"] = best[0] * 1e3;
  state.counters["m5_ms"] = best[1] * 1e3;
  state.counters["m15_ms"] = best[2] * 1e3;
  state.counters["x_radius"] = best[2] / best[0];
  state.counters["allocs/frame"] = static_cast<double>(allocs) / (3 * n);
  if (!boxblur) return;
  // FFmpeg blurs the three colour planes by the same window (power 1: one pass) and leaves alpha.
  auto filter = [](int r) {
    const std::string rs = std::to_string(r);
    return "boxblur=luma_radius=" + rs + ":luma_power=1:chroma_radius=" + rs + ":chroma_power=1:alpha_radius=0:alpha_power=0";
  };
  const double five = ffmpeg_seconds(original, filter(5).c_str(), 40);
  const double fifteen = ffmpeg_seconds(original, filter(15).c_str(), 40);
  state.counters["ffmpeg5_ms"] = five * 1e3;
  state.counters["ffmpeg15_ms"] = fifteen * 1e3;
  state.counters["x_ffmpeg5"] = five > 0 ? five / best[1] : 0;
  state.counters["x_ffmpeg15"] = fifteen > 0 ? fifteen / best[2] : 0;
}
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, blurr, "viff_blurr", true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, blura, "viff_blura", false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, blurr_chroma, "viff_blurr_chroma", false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, edge, "viff_edge", false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, edga, "viff_edga", false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_MatrixFFmpeg, keysmoothe, "viff_keysmoothe", false)->Unit(benchmark::kMillisecond)->Iterations(8);

// A colour keyer's pass on one thread beside FFmpeg's keyer of the kind (chromakey keys in YUV, colorkey
// in RGB; both with their conversions from BGRA, as ours converts to YUV where it keys in YUV).
void BM_KeyerFFmpeg(benchmark::State& state, const char* name, std::vector<std::pair<const char*, double>> values,
                    const char* colorkey) {
  chain c(std::vector<chain::effect>{{name, values}});
  pixelimage frame, scratch;
  if (!c.ok || frame.Allocate(kWidth, kHeight) != VX_OK) {
    state.SkipWithError("no effect");
    return;
  }
  fill_pattern(frame);
  renderbands::SetThreads(1);
  (void)c.p.LastEffect()->ProcessFrame(&frame, 0, &scratch, nullptr);  // warm
  long allocs = 0;
  double best = 1e30;
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    const auto t0 = std::chrono::steady_clock::now();
    (void)c.p.LastEffect()->ProcessFrame(&frame, 0, &scratch, nullptr);
    benchmark::ClobberMemory();
    best = std::min(best, seconds_since(t0));
    allocs += g_allocs.load() - a0;
  }
  renderbands::SetThreads(0);
  fill_pattern(frame);
  const double chroma = ffmpeg_seconds(frame, "chromakey=color=0x336699:similarity=0.3:blend=0.1", 60);
  state.counters["ours_ms"] = best * 1e3;
  state.counters["chromakey_ms"] = chroma * 1e3;
  state.counters["x_ffmpeg"] = chroma > 0 ? chroma / best : 0;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  if (colorkey) {
    const double rgb = ffmpeg_seconds(frame, colorkey, 60);
    state.counters["colorkey_ms"] = rgb * 1e3;
    state.counters["x_colorkey"] = rgb > 0 ? rgb / best : 0;
  }
}
BENCHMARK_CAPTURE(BM_KeyerFFmpeg, keyrgb, "viff_keyrgb",
                  {{"RedValue", 0.2}, {"GreenValue", 0.4}, {"BlueValue", 0.6}, {"RedTolerance", 0.3}},
                  "colorkey=color=0x336699:similarity=0.3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_KeyerFFmpeg, keyyuv, "viff_keyyuv", {{"WhyTolerance", 0.3}}, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_KeyerFFmpeg, kezrgb, "viff_kezrgb",
                  {{"RedValue", 0.2}, {"GreenValue", 0.4}, {"BlueValue", 0.6}, {"qx7_powadj_1", 1.5}}, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_KeyerFFmpeg, kezyuv, "viff_kezyuv", {{"qx7_powadj_1", 1.5}}, nullptr)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The credits of a 10,000-line file on a 1080p frame, one thread, scrolling 8 pixels a frame from a
// full screen on, beside FFmpeg's drawtext scrolling the same file at the same speed in the same face.
void BM_CreditsDrawtext(benchmark::State& state) {
  constexpr int kLines = 10000, kSize = 24, kStep = 8;
  const std::string file = qx7test::output_dir("effects_bench") + "/credits10000.txt";
  std::string text;
  for (int i = 0; i < kLines; i++) text += "Line " + std::to_string(i) + " of the closing credits, name and role\n";
  chain c(std::vector<chain::effect>{{"viff_mmt_credits", {{"sgtx_fontsize", kSize}, {"mmt_space", 0.25}}}});
  {
    // The FreeType faces (pelquin_default among them); the module's scan report is not the output.
    std::fflush(stdout);
    const int kept = dup(1), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (kept >= 0 && null >= 0) (void)dup2(null, 1);
    (void)register_ftfont_module();
    std::fflush(stdout);
    if (kept >= 0) (void)dup2(kept, 1);
    for (const int fd : {kept, null})
      if (fd >= 0) (void)close(fd);
  }
  auto* credits = c.ok ? dynamic_cast<viff_mmt_credits*>(c.p.LastEffect()) : nullptr;
  kstring face;
  std::string error;
  if (!credits || !qx7test::write_file(file, text) || find_ftfont_file("pelquin_default", &face) != K_OK ||
      credits->SetMemberInt("Width", kWidth) != K_OK || credits->SetMemberInt("Height", kHeight) != K_OK ||
      c.p.SetText("qx7FontName", "pelquin_default", 0, &error) != K_OK ||
      c.p.SetText("qx7TextFile", file, 0, &error) != K_OK) {
    state.SkipWithError("no credits");
    return;
  }
  // Position 0 at time 0 and 1 at ten seconds: the frame time for a given scroll in pixels.
  constexpr ticks kSpan = 10000000;
  (void)c.p.Set("mmt_position", 0, 0, &error);
  (void)c.p.Set("mmt_position", 1, kSpan, &error);
  render_request request;
  pixelimage scratch;
  heapbuffer weights;
  renderbands::SetThreads(1);
  const fx::text_lines& lines = credits->Scratch().lines;
  if (!credits->RenderVideoFrame(&request, 0, &scratch, &weights) || lines.Lines().size() != kLines) {
    renderbands::SetThreads(0);
    state.SkipWithError("the file was not read");
    return;
  }
  const int32_t h = credits->SelectedFont()->GetHeight();
  const double travel = kHeight + (h / 4) * (kLines - 1.0) + lines.TotalHeight();
  auto time_of = [&](double pixels) { return static_cast<ticks>(pixels / travel * kSpan); };
  // Two warm frames at a full screen, then every frame 8 pixels on.
  double shift = 2 * kHeight;
  for (int i = 0; i < 2; i++, shift += kStep) (void)credits->RenderVideoFrame(&request, time_of(shift), &scratch, &weights);
  double ours = 0;
  long allocs = 0, quiet_allocs = 0, quiet_frames = 0;
  const int64_t drawn = lines.LinesDrawn();
  for (auto _ : state) {
    const long a0 = g_allocs.load();
    const int64_t d0 = lines.LinesDrawn();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(credits->RenderVideoFrame(&request, time_of(shift), &scratch, &weights));
    ours += seconds_since(t0);
    const long a = g_allocs.load() - a0;
    allocs += a;
    // A frame that brought no line in: its allocations are the effect's own, not the glyph rasteriser's.
    if (lines.LinesDrawn() == d0) {
      quiet_allocs += a;
      quiet_frames++;
    }
    shift += kStep;
  }
  renderbands::SetThreads(0);
  const double n = static_cast<double>(state.iterations());
  pixelimage black;
  double theirs = 0;
  if (black.Allocate(kWidth, kHeight) == VX_OK) {
    const argb clear = black_alpha(255);
    black.Fill(&clear);
    const std::string filter = "drawtext=fontfile=" + std::string(face.GetText()) + ":textfile=" + file +
                               ":fontsize=" + std::to_string(kSize) + ":line_spacing=" + std::to_string(h / 4) +
                               ":fontcolor=white:x=(w-tw)/2:y=-" + std::to_string(2 * kHeight) + "-n*" +
                               std::to_string(kStep);
    theirs = ffmpeg_seconds(black, filter.c_str(), 40);
  }
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["ffmpeg_ms"] = theirs * 1e3;
  state.counters["x_ffmpeg"] = theirs > 0 ? theirs / (ours / n) : 0;
  state.counters["lines_drawn/frame"] = static_cast<double>(lines.LinesDrawn() - drawn) / n;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
  state.counters["allocs/quiet_frame"] = quiet_frames ? static_cast<double>(quiet_allocs) / quiet_frames : 0;
}
BENCHMARK(BM_CreditsDrawtext)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
