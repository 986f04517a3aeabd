// Benchmark: 250 frames of a 1280 × 720 motion-JPEG AVI decoded through our reader, beside the ffmpeg
// program decoding the same file to null (one thread each), as a ratio of frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "sos/vekpix/media/aviio.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kFrames = 250;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The clip, made once per run by ffmpeg.
const std::string& clip() {
  static const std::string path = [] {
    const std::string p = qx7test::output_dir("avireader_bench") + "/mjpeg-720p.avi";
    (void)qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25",
                             "-frames:v", std::to_string(kFrames), "-c:v", "mjpeg", "-q:v", "3", p});
    return p;
  }();
  return path;
}

// Seconds for our reader to open the file and decode every frame; -1 on failure.
double decode_ours() {
  const double t0 = now();
  aviio r;
  if (r.OpenVideo(clip().c_str()) != VX_OK) return -1;
  for (int k = 0; k < kFrames; ++k)
    if (r.GetVideoFrame(static_cast<int64_t>(k) * 40000, nullptr) == nullptr) return -1;
  return now() - t0;
}

// Seconds for the ffmpeg program to decode every frame to null.
double decode_ffmpeg() {
  const double t0 = now();
  if (qx7test::run_tool({"ffmpeg", "-v", "error", "-threads", "1", "-i", clip(), "-f", "null", "-"}) != 0) return -1;
  return now() - t0;
}

void AviReaderMjpeg720p(benchmark::State& state) {
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double a = decode_ours(), b = decode_ffmpeg();
    if (a < 0 || b < 0) {
      state.SkipWithError("decoding failed");
      return;
    }
    ours += a;
    theirs += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_fps"] = kFrames * n / ours;
  state.counters["ffmpeg_fps"] = kFrames * n / theirs;
  // Above 1: our reader is faster than ffmpeg on the same file.
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(AviReaderMjpeg720p)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
