// Benchmark: the audio mix of a time line with 8 enveloped clips over 60 s at 48 kHz, pulled sample by
// sample from the root, as a multiple of real time, and in blocks of one 25 fps frame's worth (1920
// sample frames, as the export asks) in the same run: "x_block" is the frame loop's time over the
// blocks' (the two sums are compared too).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "kernel/i_timevanda.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int kClips = 8;
constexpr int64_t kSeconds = 60;

// A clip, and the root that mixes the clips: both answer blocks by the item's own block form.
class bench_clip : public timevanda {
 public:
  const char* GetMediaPath() override { return path.c_str(); }
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override {
    return ItemAudioBlock(request, times, frames, out, sounded);
  }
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
  timevanda* root = tvtest::make_item(&root_ref, "bench_clip");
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
  constexpr int32_t kBlock = 1920;
  std::vector<ticks> times(kBlock);
  std::vector<int32_t> values(static_cast<size_t>(kBlock) * 2);
  double seconds = 0, block_seconds = 0;
  int64_t checksum = 0, block_checksum = 0;
  for (auto _ : state) {
    if (root->PrepareAudio(&request, 2) != K_OK) {
      state.SkipWithError("prepare failed");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < kSeconds * 48000; ++n)
      if (const int32_t* f = root->GetAudioFrame(&request, n * 1000000 / 48000)) checksum += f[0] >> 16;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (root->PrepareAudio(&request, 2) != K_OK) {
      state.SkipWithError("prepare failed");
      return;
    }
    t0 = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < kSeconds * 48000; n += kBlock) {
      for (int32_t j = 0; j < kBlock; j++) times[static_cast<size_t>(j)] = (n + j) * 1000000 / 48000;
      (void)root->GetAudioBlock(&request, times.data(), kBlock, values.data(), nullptr);
      for (int32_t j = 0; j < kBlock; j++) block_checksum += values[static_cast<size_t>(j) * 2] >> 16;
    }
    block_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  benchmark::DoNotOptimize(checksum);
  if (checksum != block_checksum) state.SkipWithError("the blocks differ from the frame loop");
  const double per_pass = seconds / static_cast<double>(state.iterations());
  const double per_block_pass = block_seconds / static_cast<double>(state.iterations());
  state.counters["mix_seconds"] = per_pass;
  state.counters["block_mix_seconds"] = per_block_pass;
  // How many times faster than playback (at least 20 is the goal).
  state.counters["x_realtime"] = static_cast<double>(kSeconds) / per_pass;
  state.counters["x_block"] = per_pass / per_block_pass;
  std::printf("8 clips, 60 s at 48 kHz mixed in %.2f s: %.1f times real time; in blocks %.2f s, x_block %.2f\n",
              per_pass, kSeconds / per_pass, per_block_pass, per_pass / per_block_pass);
}
BENCHMARK(MixEightEnvelopedClips)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
