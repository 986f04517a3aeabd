// Benchmark: the audio mix of a time line with 8 enveloped clips over 60 s at 48 kHz, pulled sample by
// sample from the root as playback does, as a multiple of real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <memory>

#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kClips = 8;
constexpr int64_t kSeconds = 60;

class bench_clip : public timevanda {
 public:
  const char* GetMediaPath() override { return path.c_str(); }
  std::string path;
};
object* bench_clip_factory() { return new bench_clip(); }

// A 60-second stereo sound at 44.1 kHz, made once per run by ffmpeg.
const std::string& sound() {
  static const std::string path = [] {
    const std::string p = qx7test::output_dir("timevanda_mix_bench") + "/tone60.wav";
    (void)qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                             "sine=f=330:r=44100:d=60,aeval=val(0)|0.5*val(0):c=stereo", p});
    return p;
  }();
  return path;
}

void MixEightEnvelopedClips(benchmark::State& state) {
  tvtest::setup();
  register_class("bench_clip", "timevanda", bench_clip_factory);
  a_ref root_ref(A_REF_HERE);
  timevanda* root = tvtest::make_item(&root_ref);
  (void)root->SetMuteAudio(false);
  tvtest::set_span(root, 0, kSeconds * 1000000);
  std::unique_ptr<a_ref> refs[kClips];
  for (int i = 0; i < kClips; ++i) {
    refs[i] = std::make_unique<a_ref>(A_REF_HERE);
    auto* clip = static_cast<bench_clip*>(tvtest::make_item(refs[i].get(), "bench_clip"));
    clip->path = sound();
    (void)clip->SetMuteAudio(false);
    tvtest::set_span(clip, i * 250000, kSeconds * 1000000 - i * 250000, i * 100000);
    if (clip->OpenAudioReader() == nullptr) {
      state.SkipWithError("no reader");
      return;
    }
    (void)clip->GetOrCreateTimedProperty("qx7_SourceVolume");
    (void)clip->SetKeyframe(0, "qx7_SourceVolume", 0.0);
    (void)clip->SetKeyframe(2000000, "qx7_SourceVolume", 0.8);
    (void)clip->SetKeyframe(30000000 + i * 1000000, "qx7_SourceVolume", 0.3);
    (void)clip->SetKeyframe(kSeconds * 1000000, "qx7_SourceVolume", 0.0);
    (void)root->AddChild(clip);
  }
  render_request request;
  double seconds = 0;
  int64_t checksum = 0;
  for (auto _ : state) {
    if (root->PrepareAudio(&request, 2) != K_OK) {
      state.SkipWithError("prepare failed");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < kSeconds * 48000; ++n)
      if (const int32_t* f = root->GetAudioFrame(&request, n * 1000000 / 48000)) checksum += f[0] >> 16;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(checksum);
  const double per_pass = seconds / static_cast<double>(state.iterations());
  state.counters["mix_seconds"] = per_pass;
  // How many times faster than playback (at least 20 is the goal).
  state.counters["x_realtime"] = static_cast<double>(kSeconds) / per_pass;
  std::printf("8 clips, 60 s at 48 kHz mixed in %.2f s: %.1f times real time\n", per_pass, kSeconds / per_pass);
}
BENCHMARK(MixEightEnvelopedClips)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
