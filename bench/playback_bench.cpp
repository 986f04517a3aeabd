// Benchmark of the audio player's playback loop: one minute of stereo 48 kHz audio from a WAV file,
// pushed by the player thread into a playback stream of a device that takes every sample at once
// (a drain thread empties its streams every millisecond), as times real time, with the player's
// device-lock takes per second; beside a reference in the same run that does the same work in a
// plain loop (every frame fetched from a reader of the same file, gathered and written into a stream
// of the same size under a lock in blocks of half its capacity, drained the same way).
//
// Counters: "ours_x_realtime", "ref_x_realtime", "lock_takes_per_s" and "ratio" = reference time / ours
// (at 1 the player's loop costs no more than the plain one).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/audiodevice.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/fifostream.h"
#include "sos/vekpix/media/sample_frame.h"
#include "sos/vekpix/media/wavio.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int64_t kSeconds = 60;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A device whose streams a thread of its own empties every millisecond.
class drain_device : public audiodevice {
 public:
  drain_device() {
    (void)playback_queue.SetCallbacks([](audioqueue*, audiodevice*) { return VX_OK; },
                                      [](audioqueue*, audiodevice*) { return VX_OK; }, this);
    drainer = std::thread([this] {
      while (!done.load()) {
        {
          scopedlock hold(&PlaybackLock());
          for (uint64_t i = 0; i < PlaybackQueue().GetCount(); i++) (void)PlaybackQueue().StreamAt(i)->Reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~drain_device() override {
    done.store(true);
    drainer.join();
    StopServiceThreads();
  }
  kresult ServicePlayback() override { return K_OK; }
  kresult ServiceCapture() override { return K_OK; }
  kresult StartOutput() override { return K_OK; }

 private:
  std::atomic<bool> done{false};
  std::thread drainer;
};

std::string audio_path() {
  static const std::string path = [] {
    const std::string p = qx7test::output_dir("playback_bench") + "/minute.wav";
    wavio w;
    if (w.Create(p.c_str(), 2, 48000, 16, 0, 0, 0) != VX_OK) return std::string();
    sample_frame f{};
    for (int64_t n = 0; n < kSeconds * 48000; ++n) {
      f.value[0] = static_cast<int32_t>((n * 37) % 30000 - 15000) * 65536;
      f.value[1] = -f.value[0];
      if (w.WriteSampleFrame(f.value) != VX_OK) return std::string();
    }
    return w.Close() == VX_OK ? p : std::string();
  }();
  return path;
}

audiodevice* bench_device() {
  static audiodevice* d = [] {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin() || !register_document_dig_classes() || !register_vekaudio_module(nullptr))
      return static_cast<audiodevice*>(nullptr);
    if (!register_class("drain_device", "audiodevice", [] { return static_cast<object*>(new drain_device()); }))
      return static_cast<audiodevice*>(nullptr);
    audiodevice* made = create_audio_device("drain_device", "drain", "takes every sample at once");
    if (made) made->can_play.store(true);
    return showaudio_module_init(nullptr) ? made : nullptr;
  }();
  return d;
}

// The plain loop: every frame fetched, gathered, pushed in blocks of half the capacity.
double reference_seconds(const std::string& path, audiodevice* d) {
  wavio reader;
  if (reader.OpenAudio(path.c_str()) != VX_OK) return -1;
  audio_stream_link link;
  fifostream* s = link.Attach(d, 2, false);
  if (!s) return -1;
  uint64_t capacity;
  {
    scopedlock hold(&d->PlaybackLock());
    capacity = s->GetCapacity();
  }
  std::vector<int32_t> block;
  block.reserve(capacity / 4 + 2);
  const double t0 = now();
  const int64_t frames = kSeconds * 48000;
  for (int64_t n = 0; n <= frames; n++) {
    int32_t* f = n < frames ? reader.GetSampleFrameAt(n * 1000000 / 48000 + 1) : nullptr;
    if (f) block.insert(block.end(), {f[0], f[1]});
    if (block.size() * 4 > capacity / 2 || (!f && !block.empty())) {
      while (true) {
        scopedlock hold(&d->PlaybackLock());
        if (s->GetFree() >= block.size() * 4) {
          (void)s->Write(block.data(), block.size() * 4, nullptr);
          break;
        }
      }
      block.clear();
    }
  }
  return now() - t0;
}

void BM_PlaybackLoopOneMinute(benchmark::State& state) {
  audiodevice* d = bench_device();
  const std::string path = audio_path();
  if (!d || path.empty()) {
    state.SkipWithError("no device or audio file");
    return;
  }
  a_ref screen_ref(A_REF_HERE), root_ref(A_REF_HERE);
  if (screen_ref.Construct("gui", "screen", 0, A_REF_HERE) != K_OK ||
      root_ref.Construct("gadget", "root", 0, A_REF_HERE) != K_OK) {
    state.SkipWithError("no screen");
    return;
  }
  auto* g = dynamic_cast<gui*>(screen_ref.member);
  auto* root = dynamic_cast<gadget*>(root_ref.member);
  if (!g || !root || g->AllocatePixels(640, 400) != K_OK || g->SetApplication(root) != K_OK) {
    state.SkipWithError("no screen");
    return;
  }
  auto* p = dynamic_cast<showaudio*>(root->CreateChild(g, "showaudio", "player"));
  if (!p || p->OpenFile(path.c_str()) != K_OK) {
    state.SkipWithError("no player");
    return;
  }
  auto wait = [](auto done, double seconds) {
    const double until = now() + seconds;
    while (!done() && now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  guievent_record tick(GE_TICK, 0, 0, 0);
  if (!wait([&] { return p->OpenedCount() > 0 && !p->IsOpening() && !p->IsBusy(); }, 60) ||
      p->OnTick(g, &tick) != K_OK || !p->GetDeviceChooser() || p->GetDeviceChooser()->SelectDevice(g, d) != K_OK) {
    state.SkipWithError("the file did not open");
    return;
  }
  double ours = 0, theirs = 0;
  int64_t pushes = 0;
  for (auto _ : state) {
    const int64_t before = p->LockTakes();
    p->PlayPause();
    if (!wait([&] { return p->IsPlaying(); }, 10)) {
      state.SkipWithError("the run did not start");
      return;
    }
    const double t0 = now();
    if (!wait([&] { return !p->IsPlaying(); }, 600)) {
      state.SkipWithError("the run did not end");
      return;
    }
    ours = now() - t0;
    pushes = p->LockTakes() - before;
    (void)wait([&] { return p->Command() == SA_CMD_NONE; }, 10);
    theirs = reference_seconds(path, d);
    if (theirs < 0) {
      state.SkipWithError("the reference failed");
      return;
    }
  }
  (void)p->OnDetach(g);
  (void)root->RemoveAllChildren();
  state.counters["ours_x_realtime"] = kSeconds / ours;
  state.counters["ref_x_realtime"] = kSeconds / theirs;
  state.counters["lock_takes_per_s"] = static_cast<double>(pushes) / ours;
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_PlaybackLoopOneMinute)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
