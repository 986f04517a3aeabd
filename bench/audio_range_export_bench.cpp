// Benchmark: ten minutes of 48 kHz stereo exported with normalisation and 5-second fades through our
// range export, beside the sox program doing the same trim, normalisation and fades on the same file, as
// a ratio of the times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "kernel/tests/kernel_fixture.h"
#include "plugin/showaudio/audio_range_export.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "tests/support/testsupport.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string out_dir() { return qx7test::output_dir("audio_range_export_bench"); }

// Eleven minutes of a quiet stereo tone, made once per run by sox.
const std::string& source() {
  static const std::string path = [] {
    const std::string p = out_dir() + "/eleven-minutes.wav";
    (void)qx7test::run_tool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", p, "synth", "660", "sine", "440",
                             "sine", "660", "vol", "0.3"});
    return p;
  }();
  return path;
}

// Seconds for our export of [30 s, 630 s); -1 on failure.
double export_ours() {
  const double t0 = now();
  audio_range_settings s{30000000, 630000000, 5.0, 5.0, true};
  if (export_audio_range(source().c_str(), (out_dir() + "/ours.wav").c_str(), s, nullptr, nullptr) != K_OK) return -1;
  return now() - t0;
}

// Seconds for sox to do the same: trim, normalise (two passes), fade in and out linearly, 16 bits.
double export_sox() {
  const double t0 = now();
  if (qx7test::run_tool({"sox", source(), "-b", "16", out_dir() + "/sox.wav", "trim", "30", "600", "gain", "-n",
                         "fade", "t", "5", "600", "5"}) != 0)
    return -1;
  return now() - t0;
}

void AudioRangeExportTenMinutes(benchmark::State& state) {
  (void)ktest::the_kernel();
  if (!register_vekaudio_module(nullptr)) {
    state.SkipWithError("no audio documents");
    return;
  }
  // The source is made before the clock runs: neither side's time includes it.
  if (source().empty()) return;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double a = export_ours(), b = export_sox();
    if (a < 0 || b < 0) {
      state.SkipWithError("export failed");
      return;
    }
    ours += a;
    theirs += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["sox_s"] = theirs / n;
  // Above 1: our export is faster than sox on the same work.
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(AudioRangeExportTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
