// Tests of the PortAudio device over a simulated PortAudio: registration from a device list, the
// stream's open, start and close, and a callback that never waits.
#include "plugin/vekaudio/vekaudio_pa.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/vekaudio/tests/vekaudio_fixture.h"

namespace {

class fake_pa : public pa_adapter {
 public:
  int32_t Initialize() override { return init_result; }
  void Terminate() override { terminated++; }
  int32_t DeviceCount() override { return static_cast<int32_t>(devices.size()); }
  bool DeviceInfo(int32_t index, pa_device_info* out) override {
    if (index < 0 || index >= DeviceCount()) return false;
    *out = devices[index];
    return true;
  }
  int32_t DefaultOutputDevice() override { return default_output; }
  int32_t OpenOutput(int32_t index, int32_t ch, double r, unsigned long frames, pa_render_target* t,
                     void** stream) override {
    opened_index = index;
    channels = ch;
    rate = r;
    frames_per_buffer = frames;
    target = t;
    *stream = this;
    return 0;
  }
  int32_t Start(void*) override {
    starts++;
    return 0;
  }
  int32_t Abort(void*) override {
    aborts++;
    return 0;
  }
  int32_t Close(void*) override {
    closes++;
    return 0;
  }

  int32_t init_result = 0;
  std::vector<pa_device_info> devices;
  int32_t default_output = -1;
  int terminated = 0, starts = 0, aborts = 0, closes = 0;
  int32_t opened_index = -1, channels = 0;
  double rate = 0;
  unsigned long frames_per_buffer = 0;
  pa_render_target* target = nullptr;
};

std::string description_of(audiodevice* d) {
  kstring t;
  (void)d->GetMemberString("Description", &t, nullptr);
  return t.GetText();
}

audiodevice* device_named(const char* name) {
  a_class* c = find_class("audiodevice");
  for (a_classmember* m : kitems<a_classmember>(c->Declarations())) {
    a_ref* r = c->FindMember(m->GetName());
    auto* d = r ? dynamic_cast<audiodevice*>(r->member) : nullptr;
    kstring n;
    if (d && d->GetMemberString("Name", &n, nullptr) == 0 && std::string(n.GetText()) == name) return d;
  }
  return nullptr;
}

TEST(PortAudioDevice, RegistersOneDeviceFromTheDeviceList) {
  atest::setup();
  fake_pa none;
  EXPECT_EQ(register_pa_devices(&none), nullptr);  // no devices: no class
  EXPECT_EQ(none.terminated, 1);
  EXPECT_EQ(find_class("vekaudio_pa"), nullptr);
  fake_pa broken;
  broken.init_result = -10000;
  broken.devices = {{"x", 0, 2}};
  EXPECT_EQ(register_pa_devices(&broken), nullptr);

  fake_pa five;
  five.devices = {{"a", 2, 2}, {"b", 0, 2}, {"c", 1, 0}, {"d", 0, 8}, {"fifth", 2, 6}};
  a_class* c = register_pa_devices(&five);
  ASSERT_NE(c, nullptr);
  auto* d = dynamic_cast<vekaudio_pa*>(device_named("pa-5"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(description_of(d), "fifth");
  EXPECT_EQ(d->device_index.load(), 4);
  EXPECT_TRUE(d->can_play.load());
  EXPECT_TRUE(d->can_capture.load());
  EXPECT_EQ(device_named("pa-4"), nullptr);  // the devices before the last get none
  EXPECT_EQ(d->GetOutputLatency(), 750000);

  // The last device cannot play: the default output device serves instead.
  fake_pa input_last;
  input_last.devices = {{"mic", 2, 0}, {"speakers", 0, 2}, {"line in", 2, 0}};
  input_last.default_output = 1;
  ASSERT_EQ(register_pa_devices(&input_last), c);
  auto* fallback = dynamic_cast<vekaudio_pa*>(device_named("pa-2"));
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(description_of(fallback), "speakers");
  EXPECT_TRUE(fallback->can_play.load());
  EXPECT_FALSE(fallback->can_capture.load());
}

TEST(PortAudioDevice, OpensStartsWhenPrebufferedFeedsAndCloses) {
  atest::setup();
  fake_pa pa;
  pa.devices = {{"out", 0, 2}};
  vekaudio_pa d;
  d.api = &pa;
  d.device_index = 0;
  EXPECT_EQ(d.ServicePlayback(), 1);  // no stream yet
  EXPECT_EQ(d.StartOutput(), 1);
  audio_stream_link link;
  fifostream* s = link.Attach(&d, 2, false);
  d.PlaybackQueue().SetFormat(2, 48000, 16);
  ASSERT_EQ(d.PlaybackQueue().CallOpen(&d), 0);
  EXPECT_EQ(d.PlaybackQueue().CallOpen(&d), 1);  // one stream at a time
  EXPECT_EQ(pa.channels, 2);
  EXPECT_EQ(pa.rate, 48000.0);
  EXPECT_EQ(pa.frames_per_buffer, 24000u);

  std::vector<int32_t> frames;
  for (int i = 0; i < 12000; i++) frames.insert(frames.end(), {i, -i});  // a quarter second
  ASSERT_TRUE(atest::push_frames(&d, s, std::vector<int32_t>(frames.begin(), frames.end() - 2)));
  EXPECT_EQ(d.ServicePlayback(), 0);
  EXPECT_FALSE(d.IsStarted());  // one frame short of the prebuffer: nothing taken
  EXPECT_EQ(s->GetFill(), 11999u * 8);
  ASSERT_TRUE(atest::push_frames(&d, s, {11999, -11999}));
  EXPECT_EQ(d.ServicePlayback(), 0);
  EXPECT_TRUE(d.IsStarted());
  EXPECT_EQ(pa.starts, 1);
  EXPECT_EQ(d.StagedFrames(), 12000u);

  // PortAudio's thread gets the mixed frames, then silence once none are ready.
  std::vector<int32_t> out(2 * 24000, 99);
  pa.target->render(pa.target->user, out.data(), 24000);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2 * 11999], 11999);
  EXPECT_EQ(out[2 * 11999 + 1], -11999);
  EXPECT_EQ(out[2 * 12000], 0);
  EXPECT_EQ(out[2 * 23999 + 1], 0);
  EXPECT_EQ(d.StagedFrames(), 0u);

  // The callback never waits: with the playback lock held elsewhere and nothing mixed, it returns
  // silence at once.
  ASSERT_TRUE(atest::push_frames(&d, s, std::vector<int32_t>(2 * 100, 5)));
  {
    scopedlock lock(&d.PlaybackLock());
    auto done = std::async(std::launch::async, [&] {
      std::vector<int32_t> more(2 * 24000, 99);
      pa.target->render(pa.target->user, more.data(), 24000);
      return more[0] == 0 && more[2 * 23999] == 0;
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(done.get());
  }

  link.Attach(nullptr, 0, false);
  EXPECT_EQ(d.PlaybackQueue().CallClose(&d), 0);
  EXPECT_EQ(pa.aborts, 1);
  EXPECT_EQ(pa.closes, 1);
  EXPECT_FALSE(d.IsStarted());
  EXPECT_FALSE(d.HasStream());
}

}  // namespace
