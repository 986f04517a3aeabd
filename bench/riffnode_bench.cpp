// RIFF tree parsing speed beside FFmpeg's AVI demuxer opening the same file (it reads the headers and the
// idx1 index): a 2-minute motion-JPEG AVI with PCM audio, about 8,600 chunks, read from a file. The
// counter "ratio" is our time per open divided by FFmpeg's; below 1 means faster. Both are the fastest
// of their runs (the machine is shared, so the mean mostly measures the other work on it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/media/riffnode.h"
#include "tests/support/testsupport.h"

namespace {

const std::string& avi_path() {
  static const std::string path = [] {
    std::string p = qx7test::output_dir("riffnode_bench") + "/two_minutes.avi";
    std::string bytes;
    if (!qx7test::read_file(p, &bytes))
      (void)qx7test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f",
                               "lavfi", "-i", "sine=sample_rate=48000", "-t", "120", "-c:v", "mjpeg", "-q:v", "5",
                               "-c:a", "pcm_s16le", "-y", p});
    return p;
  }();
  return path;
}

// FFmpeg's time to open the file and read its index, the fastest of twenty runs, in seconds.
double time_ffmpeg_open(const std::string& path) {
  double best = 1e30;
  for (int i = 0; i < 20; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return 0;
    avformat_close_input(&ctx);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_ParseAviFile(benchmark::State& state) {
  const std::string& path = avi_path();
  double best = 1e30;
  uint64_t chunks = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    fdstream file;
    if (file.OpenRead(path.c_str()) != 0) {
      state.SkipWithError("no test file (is ffmpeg installed?)");
      return;
    }
    riffnode tree(&file);
    riffnode* movi = tree.FindList("movi");
    chunks = movi != nullptr ? movi->GetCount() : 0;
    benchmark::DoNotOptimize(chunks);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double ours = best;
  const double theirs = time_ffmpeg_open(path);
  state.counters["chunks"] = static_cast<double>(chunks);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ffmpeg_ms"] = theirs * 1e3;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_ParseAviFile)->Unit(benchmark::kMillisecond);

}  // namespace
