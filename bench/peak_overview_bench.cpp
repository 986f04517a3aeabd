// Benchmarks of the peak document: the analysis of 10 minutes of stereo 48 kHz audio read from a WAV
// file (reader, ten-level band filter, both peak levels, the cache file), times real time, beside
// `sox FILE -n stat` reading and measuring the same file in the same run; and the waveform of a
// full-screen view drawn from the cache and, at the deepest zoom, from the samples.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/vekpix/media/band_analyser.h"
#include "sos/vekpix/media/mmstreamio.h"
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
  static bool made = false;
  if (made) return true;
  wavio w;
  if (w.Create(path.c_str(), 2, kRate, 16, 0, 0, 0) != VX_OK) return false;
  sample_frame f{};
  uint32_t noise = 12345;
  for (int64_t n = 0; n < kSeconds * kRate; ++n) {
    noise = noise * 1664525u + 1013904223u;
    const int64_t envelope = (n / 4800) % 200;  // 0..199 per 20 s
    const int32_t tone = ((n / 55) % 2 ? 1 : -1) * static_cast<int32_t>(envelope * 80);
    const int32_t hiss = static_cast<int32_t>(noise >> 22) - 512;
    f.value[0] = (tone + hiss) * 65536;
    f.value[1] = (tone / 2 - hiss) * 65536;
    if (w.WriteSampleFrame(f.value) != VX_OK) return false;
  }
  made = w.Close() == VX_OK;
  return made;
}

std::string audio_path() { return qx7test::output_dir("peak_overview_bench") + "/ten_minutes.wav"; }

// Ours: the peak document's opening without a cache: every frame through the reader and the band
// analyser into both levels and the band steps, then the cache file.
double analyse_seconds(const std::string& path, document_audiopeek* doc) {
  (void)::unlink((path + PEAK_CACHE_EXTENSION).c_str());
  std::atomic<bool> abort{false};
  const double t0 = now();
  if (doc->OpenPeaks(path.c_str(), &abort) != K_OK) return -1;
  return now() - t0;
}

void BM_PeakAnalysis10Minutes(benchmark::State& state) {
  const std::string path = audio_path();
  if (!make_audio(path)) {
    state.SkipWithError("cannot write the audio file");
    return;
  }
  if (!qx7test::have_tool("sox")) {
    state.SkipWithError("sox not installed");
    return;
  }
  init_media_modules();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    document_audiopeek doc;
    ours = analyse_seconds(path, &doc);
    const double t0 = now();
    std::string out, err;
    const int rc = qx7test::run_tool({"sox", path, "-n", "stat"}, &out, &err);
    theirs = now() - t0;
    if (ours < 0 || rc != 0) {
      state.SkipWithError("analysis or sox failed");
      return;
    }
  }
  state.counters["ours_x_realtime"] = kSeconds / ours;
  state.counters["sox_stat_x_realtime"] = kSeconds / theirs;
  state.counters["ratio"] = theirs / ours;  // at least 1: we are as fast or faster
}

// The waveform of a 1920 x 1080 view: the whole file (from the overview), and 1920 frames' worth at
// the deepest zoom (from the samples). Reported as milliseconds per drawing.
void BM_DrawWaveformFullScreen(benchmark::State& state) {
  const std::string path = audio_path();
  if (!make_audio(path)) {
    state.SkipWithError("cannot write the audio file");
    return;
  }
  init_media_modules();
  document_audiopeek doc;
  std::atomic<bool> abort{false};
  if (doc.OpenPeaks(path.c_str(), &abort) != K_OK) {
    state.SkipWithError("no peaks");
    return;
  }
  wavio reader;
  pixelimage img;
  if (reader.OpenAudio(path.c_str()) != VX_OK || img.Allocate(1920, 1080) != VX_OK) {
    state.SkipWithError("no reader or image");
    return;
  }
  const bool deepest = state.range(0) == 1;
  const int64_t start = 300000000;
  const int64_t end = deepest ? start + 40000 : kSeconds * 1000000;  // 1,920 frames at 48 kHz
  for (auto _ : state) {
    if (doc.DrawWaveform(&reader, &img, deepest ? start : 0, end, start + 1000, 0, 0, nullptr, nullptr) != K_OK) {
      state.SkipWithError("drawing failed");
      return;
    }
  }
  state.SetLabel(deepest ? "deepest zoom, from the samples" : "whole file, from the cache");
}

}  // namespace

BENCHMARK(BM_PeakAnalysis10Minutes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawWaveformFullScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
