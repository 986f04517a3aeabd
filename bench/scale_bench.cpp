// Benchmarks of the resampler beside libswscale, of the supersampled affine draw beside FFmpeg's rotate
// filter, and of the neighbour statistics of the masks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"
#include "tests/support/testsupport.h"

namespace {

void fill_pattern(pixelimage& img) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.Row(y)[x] = make_argb(x * 7 + y, y * 3, x ^ y, 255);
}

double seconds_of(auto&& fn, int runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

// Our ScaleTo with a kept scratch and weight buffer, then swscale with the matching filter
// (area when shrinking, bilinear when enlarging) on the same BGRA frame. The fifth argument is the
// number of threads our passes may use (swscale runs on one). A stream of frames is what both serve:
// the first frame of each (ours builds its weights and scratch, both touch fresh pages) is timed
// apart ("first_ms"), and then the two run in turn, frame by frame, so that the load of a shared
// machine falls on both alike.
void BM_Scale(benchmark::State& state) {
  const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
  const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
  pixelimage src, dst, scratch;
  heapbuffer weights;
  if (src.Allocate(sw, sh) != VX_OK || dst.Allocate(dw, dh) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  fill_pattern(src);
  const int filter = dw < sw ? SWS_AREA : SWS_BILINEAR;
  SwsContext* ctx = sws_getContext(sw, sh, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_BGRA, filter, nullptr, nullptr, nullptr);
  if (!ctx) {
    state.SkipWithError("swscale context");
    return;
  }
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(src.pixels)};
  const int in_stride[1] = {src.stride * 4};
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(dst.pixels)};
  const int out_stride[1] = {dst.stride * 4};
  double ours = 0, theirs = 0;
  int n = 0;
  renderbands::SetThreads(static_cast<int>(state.range(4)));
  const double first = seconds_of([&] { src.ScaleTo(&dst, &scratch, &weights); }, 1);
  (void)seconds_of([&] { sws_scale(ctx, in, in_stride, 0, sh, out, out_stride); }, 1);
  for (auto _ : state) {
    ours += seconds_of([&] { src.ScaleTo(&dst, &scratch, &weights); }, 1);
    benchmark::DoNotOptimize(dst.pixels[0]);
    theirs += seconds_of([&] { sws_scale(ctx, in, in_stride, 0, sh, out, out_stride); }, 1);
    ++n;
  }
  renderbands::SetThreads(0);
  sws_freeContext(ctx);
  state.counters["first_ms"] = first * 1e3;
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["swscale_ms"] = theirs / n * 1e3;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_Scale)
    ->Args({1920, 1080, 1280, 720, 1})
    ->Args({1920, 1080, 1280, 720, 8})
    ->Args({1920, 1080, 640, 360, 1})
    ->Args({1920, 1080, 640, 360, 8})
    ->Args({720, 576, 1920, 1080, 1})
    ->Args({720, 576, 1920, 1080, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A 1080p frame rotated, scaled and blended onto a 1080p target, with samples 1 and 2 × 2; the
// reference is a plain ScaleTo of the same frame at the same size.
void BM_DrawTransformed1080(benchmark::State& state) {
  pixelimage src, dst;
  if (src.Allocate(1920, 1080) != VX_OK || dst.Allocate(1920, 1080) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  fill_pattern(src);
  const int samples = static_cast<int>(state.range(0));
  renderbands::SetThreads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    dst.DrawTransformed(&src, 0.3, 10, 5, 0.9, 0.9, 0, samples, 0);
    benchmark::DoNotOptimize(dst.pixels[0]);
  }
  renderbands::SetThreads(0);
  state.counters["samples"] = samples;
  state.counters["threads"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_DrawTransformed1080)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A clip composited where it lies: an opaque 1280 × 720 frame blended "over" an opaque frame of the
// same size at one sample a pixel, unmoved (argument 0) or moved by whole pixels (argument 1), beside a
// memcpy of the frame in the same run; "x_memcpy" is our time over the copy's. One thread and every
// core (second argument 1 or 0).
void BM_CompositeWholePixels720(benchmark::State& state) {
  pixelimage src, dst, copy;
  if (src.Allocate(1280, 720) != VX_OK || dst.Allocate(1280, 720) != VX_OK || copy.Allocate(1280, 720) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  fill_pattern(src);
  fill_pattern(dst);
  const double x = state.range(0) ? 3 : 0, y = state.range(0) ? -2 : 0;
  renderbands::SetThreads(static_cast<int>(state.range(1)));
  double ours = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    dst.DrawTransformed(&src, 0, x, y, 1, 1, 0, 1, DT_ALPHA_OVER);
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(dst.pixels[0]);
  }
  double reference = 1e30;
  for (int i = 0; i < 30; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(copy.pixels, src.pixels, static_cast<size_t>(src.width) * src.height * sizeof(argb));
    benchmark::DoNotOptimize(copy.pixels[0]);
    reference = std::min(reference, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  renderbands::SetThreads(0);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["memcpy_ms"] = reference * 1e3;
  state.counters["x_memcpy"] = ours / reference;
}
BENCHMARK(BM_CompositeWholePixels720)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// FFmpeg's rotate filter (bilinear, the default) on the same 1280 × 720 BGRA frame, one thread: the
// ffmpeg command filters `frames` copies of the frame read as raw video, and the same command with the
// null filter is subtracted, so what remains is the filter's own time. Seconds per frame; 0 when the
// tool is missing.
double ffmpeg_rotate_seconds(const pixelimage& frame, int frames) {
  const std::string dir = qx7test::output_dir("scale_bench");
  const std::string raw = dir + "/frame720.bgra";
  if (!qx7test::write_file(raw, std::string(reinterpret_cast<const char*>(frame.pixels),
                                            static_cast<size_t>(frame.width) * frame.height * 4)))
    return 0;
  auto run = [&](const char* filter) {
    const std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-filter_threads", "1",
                                           "-stream_loop", std::to_string(frames - 1), "-f", "rawvideo", "-pix_fmt",
                                           "bgra", "-s", "1280x720", "-i", raw, "-vf", filter, "-f", "null", "-"};
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      if (qx7test::run_tool(argv) != 0) return -1.0;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  };
  const double rotate = run("rotate=0.3"), plain = run("null");
  if (rotate < 0 || plain < 0 || rotate <= plain) return 0;
  return (rotate - plain) / frames;
}

// DrawTransformed rotating a 1280 × 720 frame by 0.3 rad at quality 0 (one sample) onto a frame of the
// same size, beside FFmpeg's rotate=0.3. The argument is the number of threads our pass may use
// (FFmpeg runs on one); "x_ffmpeg" is FFmpeg's time over ours (above 1, ours is faster).
void BM_Rotate720(benchmark::State& state) {
  pixelimage src, dst;
  if (src.Allocate(1280, 720) != VX_OK || dst.Allocate(1280, 720) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  fill_pattern(src);
  renderbands::SetThreads(static_cast<int>(state.range(0)));
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    dst.DrawTransformed(&src, 0.3, 0, 0, 1, 1, 0, 1, 0);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(dst.pixels[0]);
  }
  renderbands::SetThreads(0);
  const double theirs = ffmpeg_rotate_seconds(src, 200);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["ours_fps"] = 1 / best;
  state.counters["ffmpeg_fps"] = theirs > 0 ? 1 / theirs : 0;
  state.counters["x_ffmpeg"] = theirs > 0 ? theirs / best : 0;
}
BENCHMARK(BM_Rotate720)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(30);

// Neighbour statistics of a 1080p mask with a radius of a quarter of the width, beside the same
// work with radius 1: the ratio shows the cost does not grow with the radius.
void BM_NeighbourStats1080(benchmark::State& state) {
  pixelimage mask;
  if (mask.Allocate(1920, 1080) != VX_OK) {
    state.SkipWithError("no memory");
    return;
  }
  fill_pattern(mask);
  double large = 0;
  int n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    (void)mask.AlphaNeighbourStats(0.25);
    large += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  const double small = seconds_of([&] { (void)mask.AlphaNeighbourStats(1.0 / 1920); }, 5);
  state.counters["radius480_ms"] = large / n * 1e3;
  state.counters["radius1_ms"] = small * 1e3;
  state.counters["ratio"] = large / n / small;
}
BENCHMARK(BM_NeighbourStats1080)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
