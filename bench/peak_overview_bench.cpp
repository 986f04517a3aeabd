// Benchmark: the peak overview of 10 minutes of stereo 48 kHz audio read from a WAV file, times real
// time, beside `sox FILE -n stat` reading and measuring the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "sos/vekpix/media/band_analyser.h"
#include "sos/vekpix/media/peak_cache.h"
#include "sos/vekpix/media/wavio.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int64_t kSeconds = 600;
constexpr int64_t kRate = 48000;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A stereo signal with a slow envelope, a tone and a little noise, written once per run.
bool make_audio(const std::string& path) {
  wavio w;
  if (w.Create(path.c_str(), 2, kRate, 16, 0, 0, 0) != 0) return false;
  sample_frame f{};
  uint32_t noise = 12345;
  for (int64_t n = 0; n < kSeconds * kRate; ++n) {
    noise = noise * 1664525u + 1013904223u;
    const int64_t envelope = (n / 4800) % 200;                    // 0..199 per 20 s
    const int32_t tone = ((n / 55) % 2 ? 1 : -1) * static_cast<int32_t>(envelope * 80);
    const int32_t hiss = static_cast<int32_t>(noise >> 22) - 512;
    f.value[0] = (tone + hiss) * 65536;
    f.value[1] = (tone / 2 - hiss) * 65536;
    if (w.WriteSampleFrame(f.value) != 0) return false;
  }
  return w.Close() == 0;
}

// Ours: every frame of the file through the overview (both levels and the band steps), then Finish;
// the reader's blocks go in whole.
double overview_seconds(const std::string& path, int* first_peak) {
  const double t0 = now();
  wavio reader;
  if (reader.OpenAudio(path.c_str()) != 0) return -1;
  peak_cache cache;
  band_analyser analyser;
  analyser.SetChannels(2);
  if (cache.Init(2, reader.Duration()) != 0) return -1;
  const int64_t frames = reader.FrameCount();
  for (int64_t n = 0; n < frames;) {
    int64_t count = 0;
    const int32_t* f = reader.GetSampleFrames(n, &count);
    if (f == nullptr) return -1;
    cache.AddSampleFrames(n, count, kRate, f, &analyser);
    n += count;
  }
  cache.Finish(&analyser);
  const double t1 = now();
  uint8_t peaks[2];
  *first_peak = cache.GetPeaks(0, reader.Duration(), peaks, 2) == 0 ? peaks[0] : -1;
  return t1 - t0;
}

void BM_PeakOverview10Minutes(benchmark::State& state) {
  const std::string path = qx7test::output_dir("peak_overview_bench") + "/ten_minutes.wav";
  if (!make_audio(path)) {
    state.SkipWithError("cannot write the audio file");
    return;
  }
  if (!qx7test::have_tool("sox")) {
    state.SkipWithError("sox not installed");
    return;
  }
  double ours = 0, theirs = 0;
  int peak = -1;
  for (auto _ : state) {
    ours = overview_seconds(path, &peak);
    const double t0 = now();
    std::string out, err;
    const int rc = qx7test::run_tool({"sox", path, "-n", "stat"}, &out, &err);
    theirs = now() - t0;
    if (ours < 0 || rc != 0) {
      state.SkipWithError("overview or sox failed");
      return;
    }
  }
  state.counters["ours_x_realtime"] = kSeconds / ours;
  state.counters["sox_stat_x_realtime"] = kSeconds / theirs;
  state.counters["ratio"] = theirs / ours;  // above 1: we are faster
  state.counters["overall_peak"] = peak;
}

}  // namespace

BENCHMARK(BM_PeakOverview10Minutes)->Iterations(1)->Unit(benchmark::kMillisecond);
