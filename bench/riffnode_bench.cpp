// AVI open speed beside FFmpeg's AVI demuxer opening the same file (it reads the headers and the idx1
// index): a 2-minute motion-JPEG AVI with PCM audio (about 40 MB, 9,000 chunks), and the same clip ten
// times over (about 400 MB). The counter "ratio" is our time per open of the 40 MB file divided by
// FFmpeg's (below 1 means faster); "growth" is our open of the 400 MB file divided by our open of the
// 40 MB file (1 means flat in the file's size). "walk_ms" is the open that reads every chunk header, as
// files without a usable index are opened; "listed_ms" the open and the listing of every chunk that the
// first frame or the duration asks for (FFmpeg's open lists them all), and "listed_ratio" that beside
// FFmpeg's open. Times are the fastest of their runs (the machine is shared,
// so the mean mostly measures the other work on it). The page cache is warm for both readers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "sos/vekpix/media/aviio.h"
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

// The 2-minute clip ten times over, copied without coding again.
const std::string& long_avi_path() {
  static const std::string path = [] {
    const std::string& short_one = avi_path();
    std::string p = qx7test::output_dir("riffnode_bench") + "/twenty_minutes.avi";
    FILE* f = fopen(p.c_str(), "rb");
    if (f != nullptr)
      fclose(f);
    else
      (void)qx7test::run_tool({"ffmpeg", "-v", "error", "-stream_loop", "9", "-i", short_one, "-c", "copy", "-y", p});
    return p;
  }();
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// FFmpeg's time to open the file and read its index, the fastest of twenty runs, in seconds.
double time_ffmpeg_open(const std::string& path) {
  double best = 1e30;
  for (int i = 0; i < 20; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return 0;
    avformat_close_input(&ctx);
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

// Our time to open the file for its video, the fastest of runs runs; -1 on failure. list: also ask
// for the duration, which lists the chunks (the rest of the index, or every chunk header). walk: list
// them at the open by reading every chunk header.
double time_our_open(const std::string& path, int runs, bool list, bool walk, int64_t* frames) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (walk) {
      avifile file;
      if (file.Open(path.c_str(), true) != VX_OK || file.video_stream == nullptr) return -1;
      *frames = file.video_stream->chunk_count;
    } else {
      aviio reader;
      if (reader.OpenVideo(path.c_str()) != VX_OK) return -1;
      if (list) *frames = reader.Duration() / 40000;
    }
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

void BM_OpenAviFile(benchmark::State& state) {
  const std::string& path = avi_path();
  const std::string& long_path = long_avi_path();
  double ours = 1e30, longer = 1e30, listed = 1e30, listed_long = 1e30, walk = 1e30;
  int64_t frames = 0, long_frames = 0, walked_frames = 0;
  for (auto _ : state) {
    ours = std::min(ours, time_our_open(path, 20, false, false, &frames));
    longer = std::min(longer, time_our_open(long_path, 20, false, false, &long_frames));
    listed = std::min(listed, time_our_open(path, 10, true, false, &frames));
    listed_long = std::min(listed_long, time_our_open(long_path, 5, true, false, &long_frames));
    walk = std::min(walk, time_our_open(path, 5, false, true, &walked_frames));
    if (ours < 0 || longer < 0 || listed < 0 || listed_long < 0 || walk < 0) {
      state.SkipWithError("no test file (is ffmpeg installed?)");
      return;
    }
  }
  const double theirs = time_ffmpeg_open(path);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frames_400MB"] = static_cast<double>(long_frames);
  state.counters["walked_frames"] = static_cast<double>(walked_frames);
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ours_400MB_ms"] = longer * 1e3;
  // Open and list every chunk, as the first frame or the duration asks.
  state.counters["listed_ms"] = listed * 1e3;
  state.counters["listed_400MB_ms"] = listed_long * 1e3;
  state.counters["walk_ms"] = walk * 1e3;
  state.counters["ffmpeg_ms"] = theirs * 1e3;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["listed_ratio"] = theirs > 0 ? listed / theirs : 0;
  state.counters["growth"] = ours > 0 ? longer / ours : 0;
}
BENCHMARK(BM_OpenAviFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
