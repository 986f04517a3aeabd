// Shared set-up of the audio player suites: the kernel with the graphics, dig, audio and audio-view
// classes, the file device, a test device that can stop taking samples, a player on a test back-end
// screen, WAV files made by python, and waits for the player's workers.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_showaudio.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/audiodevice.h"
#include "plugin/vekaudio/vekaudio_filedev.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

namespace satest {

// A playback device that mixes every frame it is given into `taken` while `draining` is set, and takes
// nothing (its streams fill up) while it is not.
class t_audiodev : public audiodevice {
 public:
  t_audiodev() {
    (void)playback_queue.SetCallbacks([](audioqueue*, audiodevice*) { return VX_OK; },
                                      [](audioqueue*, audiodevice*) { return VX_OK; }, this);
  }
  ~t_audiodev() override { StopServiceThreads(); }
  // Every ready frame, or (paced) at most the frames of the 100 ms since the last service.
  kresult ServicePlayback() override {
    if (!draining.load()) return K_OK;
    int64_t budget = paced.load() ? 4800 : INT64_MAX;
    while (budget-- > 0) {
      int32_t* frame = MixSampleFrame();
      if (!frame) break;
      taken.fetch_add(1);
    }
    return K_OK;
  }
  kresult ServiceCapture() override { return K_OK; }
  kresult StartOutput() override { return K_OK; }
  std::atomic<bool> draining{true};
  std::atomic<bool> paced{false};
  std::atomic<int64_t> taken{0};
};

// Every class the player needs and the devices: the file device first, then the test devices
// "test A" and "test B" (playback only).
inline void setup() {
  static bool done = [] {
    gtest_testgui::register_classes();
    digtest::setup();
    if (!register_vekaudio_module(nullptr) || !register_vekaudio_filedev_module(nullptr)) return false;
    if (!register_class("t_audiodev", "audiodevice", [] { return static_cast<object*>(new t_audiodev()); }))
      return false;
    for (const char* name : {"test A", "test B"}) {
      audiodevice* d = create_audio_device("t_audiodev", name, name);
      if (!d) return false;
      d->can_play.store(true);
    }
    return showaudio_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

inline audiodevice* device_named(const char* name) {
  a_class* c = find_class("audiodevice");
  klist listed;
  void** items = nullptr;
  int32_t count = 0;
  if (!c || c->ListConstants(&listed, &items, &count, "audiodevice") != K_OK) return nullptr;
  for (int32_t i = 0; i < count; i++) {
    auto* d = dynamic_cast<audiodevice*>(kitem<object>(items[i]));
    object* n = d ? d->GetMember("Name") : nullptr;
    if (n && std::string(n->GetText()) == name) return d;
  }
  return nullptr;
}

// The file device, taking every ready frame at once (the tests compare samples, not pace); a test of
// the pace turns real time on again.
inline vekaudio_filedev* file_device() {
  auto* d = dynamic_cast<vekaudio_filedev*>(device_named("file"));
  if (d) d->SetRealTime(false);
  return d;
}
inline t_audiodev* test_device(const char* name = "test A") { return dynamic_cast<t_audiodev*>(device_named(name)); }

template <typename F>
bool wait_for(F condition, double seconds) {
  return poll_until(condition, std::chrono::milliseconds(5),
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

// A 16-bit WAV written by python's wave module: frames at 48 kHz whose samples are a fixed
// pseudo-random function of the frame and the channel. Answers the path.
inline std::string python_wav(const std::string& path, int frames, int channels = 2) {
  const std::string script =
      "import sys, wave, array\n"
      "path, n, ch = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
      "w = wave.open(path, 'wb')\n"
      "w.setnchannels(ch); w.setsampwidth(2); w.setframerate(48000)\n"
      "data = array.array('h', [((i // ch * 7919 + i % ch * 104729) % 60000) - 30000 for i in range(n * ch)])\n"
      "if sys.byteorder != 'little': data.byteswap()\n"
      "w.writeframes(data.tobytes()); w.close()\n";
  EXPECT_EQ(qx7test::run_tool({"python3", "-c", script, path, std::to_string(frames), std::to_string(channels)}), 0);
  return path;
}

// An AVI file of the AVI module: frames of a stereo square wave at 48 kHz and 25 small motion-JPEG
// pictures a second. Answers the path.
inline std::string small_avi(const std::string& path, int frames) {
  aviio a;
  a.SetCodec("mjpg");
  EXPECT_EQ(a.Create(path.c_str(), 2, 48000, 16, 32, 24, 25.0), 0);
  pixelimage img;
  EXPECT_EQ(img.Allocate(32, 24), 0);
  int32_t f[16] = {};
  for (int i = 0; i < frames; i++) {
    f[0] = f[1] = (i % 96 < 48 ? 1 : -1) * (1 << 28);
    EXPECT_EQ(a.WriteSampleFrame(f), 0);
    if (i % 1920 == 1919) {
      EXPECT_EQ(a.PutVideoFrame(&img), 0);
    }
  }
  EXPECT_EQ(a.Close(), 0);
  return path;
}

// A player filling a test back-end screen, attached (its workers run), shown and laid out.
struct player_screen {
  gtest_testgui::tscreen s;
  showaudio* p = nullptr;
  explicit player_screen(int32_t w = 640, int32_t h = 400) : s(w, h) {
    setup();
    p = dynamic_cast<showaudio*>(s.root->CreateChild(s.g, "showaudio", "player"));
    EXPECT_NE(p, nullptr);
    if (!p) return;
    (void)p->SetSize(w, h);
    (void)p->MoveTo(0, 0);
    (void)p->OnSelect(s.g, true);
    EXPECT_EQ(p->Layout(s.g), K_OK);
    EXPECT_EQ(p->ThreadCount(), 2);
  }
  ~player_screen() {
    if (p) { EXPECT_EQ(p->OnDetach(s.g), K_OK); }
  }
  void tick() {
    guievent_record t(GE_TICK, 0, 0, 0);
    (void)p->OnTick(s.g, &t);
  }
  // Opens the file and waits until the opener has read it and the screen shows it.
  bool open(const std::string& path) {
    const int64_t before = p->OpenedCount();
    (void)p->OpenFile(path.c_str());
    if (!wait_for([&] { return p->OpenedCount() > before && !p->IsOpening(); }, 10)) return false;
    tick();
    return p->AppliedCount() == p->OpenedCount();
  }
  bool use_device(audiodevice* d) {
    choice_audiodevice* c = p->GetDeviceChooser();
    return c && c->SelectDevice(s.g, d) == K_OK;
  }
  // Waits until a run has started and ended again (the command word taken, the seek after it applied).
  bool wait_idle(double seconds = 20) {
    return wait_for([&] { return !p->IsPlaying() && p->Command() == SA_CMD_NONE; }, seconds);
  }
  bool wait_playing(double seconds = 5) {
    return wait_for([&] { return p->IsPlaying(); }, seconds);
  }
  void key(int32_t type, int32_t value) {
    guievent_record e(type, 0, 0, value);
    (void)p->OnEvent(s.g, &e);
  }
};

}  // namespace satest
