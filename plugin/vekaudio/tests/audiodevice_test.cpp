// Tests of audiodevice: queues, mixing, output buffer, timing, stream links, master volume, default
// device, device creation and the service threads' lifecycle.
#include "plugin/vekaudio/audiodevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "kernel/a_classmember.h"
#include "kernel/a_modules.h"
#include "plugin/vekaudio/tests/vekaudio_fixture.h"
#include "sos/ktext/kresult.h"

namespace {

void set_volume_and_mute(double volume, bool mute) {
  ASSERT_EQ(set_master_volume(volume), 0);
  a_ref* m = find_class("audiodevice")->FindMember("MasterMute");
  ASSERT_TRUE(m && m->member);
  (void)m->member->SetBool(mute);
}

class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    atest::setup();
    set_volume_and_mute(1.0, false);
  }
  void TearDown() override { set_volume_and_mute(1.0, false); }
};

TEST_F(AudioDevice, QueueCallbacksStreamsAndRingSizes) {
  audioqueue q;
  EXPECT_EQ(q.CallOpen(nullptr), 1);  // no callback
  EXPECT_EQ(q.SetCallbacks(nullptr, nullptr, &q), 1);
  fifostream* big = q.NewStream();  // 32-bit stereo: 2 seconds
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->GetCapacity(), 768000u);
  q.SetFormat(2, 48000, 16);
  fifostream* small = q.NewStream();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetCapacity(), 384000u);
  fifostream stranger;
  EXPECT_EQ(q.DeleteStream(&stranger), 29);
  EXPECT_EQ(q.DeleteStream(nullptr), 0);
  EXPECT_EQ(q.DeleteStream(big), 0);
  EXPECT_EQ(q.GetCount(), 1u);
}

// Mixing one frame of two stereo streams, with the master volume and mute as given.
struct mix_case {
  const char* what;
  double volume;
  bool mute;
  std::vector<int32_t> a, b;  // frames queued in each stream
  bool mixed;
  int32_t left, right;
  uint64_t a_left, b_left;  // bytes left in each stream afterwards
};

TEST_F(AudioDevice, MixesOneFrameOfEveryStream) {
  const mix_case cases[] = {
      {"one stream empty holds all back", 1.0, false, {1, 2, 3, 4, 5, 6}, {}, false, 0, 0, 24, 0},
      {"plain sum", 1.0, false, {1000, -5}, {24, 5}, true, 1024, 0, 0, 0},
      {"mute consumes and yields zeros", 1.0, true, {1000, 1000, 7, 7}, {1, 1}, true, 0, 0, 8, 0},
      {"zero volume is silence", 0.0, false, {1000, 1000}, {1, 1}, true, 0, 0, 0, 0},
      {"half volume truncates toward zero", 0.5, false, {1000, -1001}, {0, 0}, true, 500, -500, 0, 0},
      {"full scale saturates upward", 1.0, false, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}, true, INT32_MAX,
       INT32_MIN, 0, 0},
      {"volume applies to the true sum", 0.5, false, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}, true,
       INT32_MAX, INT32_MIN, 0, 0},
      {"too loud after the volume still saturates", 0.75, false, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN},
       true, INT32_MAX, INT32_MIN, 0, 0},
  };
  for (const mix_case& c : cases) {
    SCOPED_TRACE(c.what);
    set_volume_and_mute(c.volume, c.mute);
    audiodevice d;
    fifostream* a = d.NewPlaybackStream();
    fifostream* b = d.NewPlaybackStream();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(atest::push_frames(&d, a, c.a));
    ASSERT_TRUE(atest::push_frames(&d, b, c.b));
    int32_t* f = d.MixSampleFrame();
    ASSERT_EQ(f != nullptr, c.mixed);
    if (f) {
      EXPECT_EQ(f[0], c.left);
      EXPECT_EQ(f[1], c.right);
    }
    EXPECT_EQ(a->GetFill(), c.a_left);
    EXPECT_EQ(b->GetFill(), c.b_left);
  }
}

// A stream whose frame does not come whole adds nothing to the mix: not the tail of the frame the
// stream before it gave, nor a part of its own.
TEST_F(AudioDevice, AFrameThatDoesNotComeWholeAddsNothing) {
  struct short_reads final : fifostream {
    int whole_reads = 1;  // then every read gives half of what it is asked for
    kresult Read(void* dst, uint64_t n, uint64_t* count) override {
      return fifostream::Read(dst, whole_reads-- > 0 ? n : n / 2, count);
    }
  };
  set_volume_and_mute(1.0, false);
  audiodevice d;
  fifostream* a = d.NewPlaybackStream();
  auto* b = new short_reads();
  ASSERT_TRUE(a != nullptr);
  ASSERT_EQ(b->GetRingBuffer().SetCapacity(1024), 0);
  ASSERT_EQ(d.PlaybackQueue().PushOrDelete(b), 0);
  ASSERT_TRUE(atest::push_frames(&d, a, {10, 20, 30, 40}));
  ASSERT_TRUE(atest::push_frames(&d, b, {1000, 2000, 7, 7}));
  int32_t* f = d.MixSampleFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 1010);
  EXPECT_EQ(f[1], 2020);
  f = d.MixSampleFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 30);
  EXPECT_EQ(f[1], 40);
}

TEST_F(AudioDevice, MixesNothingWithoutStreams) {
  audiodevice d;
  EXPECT_EQ(d.MixSampleFrame(), nullptr);
  EXPECT_FALSE(d.HasQueuedAudio());
  EXPECT_EQ(d.FillOutputBuffer(2, 16, 100), 0);
}

TEST_F(AudioDevice, FillsTheOutputBufferAt16And32Bits) {
  audiodevice d;
  fifostream* s = d.NewPlaybackStream();
  const int32_t v = (4660 << 16) | 22136;
  std::vector<int32_t> frames;
  for (int i = 0; i < 10; i++) frames.insert(frames.end(), {v, -v});
  ASSERT_TRUE(atest::push_frames(&d, s, frames));

  // 16 bits: the upper halves only; the buffer may pass max_bytes by less than one frame.
  EXPECT_EQ(d.FillOutputBuffer(2, 16, 6), 8);
  const auto* out = reinterpret_cast<const uint8_t*>(d.OutputBuffer().GetText());
  int16_t first[2];
  std::memcpy(first, out, 4);
  EXPECT_EQ(first[0], 4660);
  EXPECT_EQ(first[1], static_cast<int16_t>((-v) >> 16));

  // 32 bits: little-endian whole samples, appended after what is there; one channel of two.
  (void)d.OutputBuffer().Clear();
  EXPECT_EQ(d.FillOutputBuffer(1, 32, 8), 8);
  out = reinterpret_cast<const uint8_t*>(d.OutputBuffer().GetText());
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[3], 0x12);

  // Other depths append nothing and consume nothing; running dry stops the fill.
  (void)d.OutputBuffer().Clear();
  EXPECT_EQ(d.FillOutputBuffer(2, 8, 100), 0);
  EXPECT_EQ(s->GetFill(), 6u * 8);
  EXPECT_EQ(d.FillOutputBuffer(2, 32, 1000), 6 * 8);
}

TEST_F(AudioDevice, PrebufferAndPendingPlayTime) {
  audiodevice d;
  fifostream* s = d.NewPlaybackStream();
  EXPECT_EQ(d.PendingPlayTime(nullptr), 0);
  d.PlaybackQueue().SetFormat(2, 48000, 16);  // as the playback thread sets it: threshold 96,000 bytes
  std::vector<int32_t> frames(95999 / 4, 1);
  ASSERT_TRUE(atest::push_frames(&d, s, frames));
  EXPECT_FALSE(d.HasPrebuffered());
  ASSERT_TRUE(atest::push_frames(&d, s, {1}));
  EXPECT_TRUE(d.HasPrebuffered());

  (void)s->Reset();
  std::vector<int32_t> second(48000, 0);  // 192,000 bytes: half a second of stereo
  ASSERT_TRUE(atest::push_frames(&d, s, second));
  EXPECT_EQ(d.PendingPlayTime(s), 500000);
  d.SetOutputLatency(750000);
  EXPECT_EQ(d.PendingPlayTime(s), 1250000);
}

TEST_F(AudioDevice, StreamLinksAttachAndDetach) {
  audiodevice d;
  {
    audio_stream_link link;
    EXPECT_EQ(link.Attach(nullptr, 2, false), nullptr);
    fifostream* first = link.Attach(&d, 2, false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(link.attached_playback);
    EXPECT_TRUE(d.HasQueuedAudio());
    fifostream* second = link.Attach(&d, 7, false);  // replaces the first
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(d.PlaybackQueue().GetCount(), 1u);
    EXPECT_EQ(d.PlaybackQueue().StreamAt(0), second);
    ASSERT_NE(link.Attach(&d, 2, true), nullptr);  // a capture stream instead
    EXPECT_EQ(d.PlaybackQueue().GetCount(), 0u);
    EXPECT_EQ(d.CaptureQueue().GetCount(), 1u);
    EXPECT_TRUE(link.attached_capture);
    EXPECT_FALSE(link.attached_playback);
  }
  EXPECT_EQ(d.CaptureQueue().GetCount(), 0u);  // the destroyed link took its stream along
  EXPECT_FALSE(d.HasQueuedAudio());
}

TEST_F(AudioDevice, MasterVolumeStaysInRangeAndMuteToggles) {
  ASSERT_EQ(set_master_volume(0.95), 0);
  master_volume_up();
  EXPECT_DOUBLE_EQ(get_master_volume(), 1.0);
  for (int i = 0; i < 12; i++) master_volume_down();
  EXPECT_DOUBLE_EQ(get_master_volume(), 0.0);
  EXPECT_EQ(set_master_volume(7), 0);
  EXPECT_DOUBLE_EQ(get_master_volume(), 1.0);

  a_ref* v = find_class("audiodevice")->FindMember("MasterVolume");
  (void)v->member->SetDouble(-0.2);  // a value stored past the setter
  EXPECT_DOUBLE_EQ(get_master_volume(), 0.0);
  EXPECT_DOUBLE_EQ(std::strtod(v->member->GetText(), nullptr), 0.0);

  a_ref* m = find_class("audiodevice")->FindMember("MasterMute");
  const bool before = m->member->GetBool();
  EXPECT_EQ(toggle_master_mute(), 0);
  EXPECT_NE(m->member->GetBool(), before);
  EXPECT_EQ(toggle_master_mute(), 0);
  EXPECT_EQ(m->member->GetBool(), before);
}

// A back-end that records what the service thread does with it.
struct record {
  std::mutex lock;
  std::vector<std::string> events;
  std::atomic<int> open_calls{0}, close_calls{0}, services{0};
  std::atomic<int> failing_opens{0};
  void add(const std::string& e) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(e);
  }
};

class recording_device : public audiodevice {
 public:
  explicit recording_device(record* r = nullptr) : rec(r) {
    (void)playback_queue.SetCallbacks(Open, Close, this);
  }
  ~recording_device() override { StopServiceThreads(); }
  kresult ServicePlayback() override {
    if (rec) rec->services++;
    while (MixSampleFrame()) {
    }
    return K_OK;
  }
  static kresult Open(audioqueue* q, audiodevice* d) {
    record* r = static_cast<recording_device*>(d)->rec;
    if (!r) return VX_FAIL;
    r->open_calls++;
    r->add("open " + std::to_string(q->bits) + " state " + std::to_string(d->GetState()));
    if (r->failing_opens.load() > 0) {
      r->failing_opens--;
      return VX_FAIL;
    }
    return VX_OK;
  }
  static kresult Close(audioqueue*, audiodevice* d) {
    record* r = static_cast<recording_device*>(d)->rec;
    if (!r) return VX_OK;
    r->close_calls++;
    kstring text;
    d->GetStateText(&text);
    r->add(std::string("close in ") + text.GetText());
    return VX_OK;
  }
  record* rec;
};

object* recording_factory() { return new recording_device(); }

// The member name ("audiodevice_<n>") under which the class holds the device.
std::string member_name_of(audiodevice* d) {
  a_class* c = find_class("audiodevice");
  for (a_classmember* m : kitems<a_classmember>(c->Declarations())) {
    const char* name = m->GetName();
    a_ref* r = c->FindMember(name);
    if (r && r->member == d) return name;
  }
  return std::string();
}

TEST_F(AudioDevice, CreatesDevicesAndChoosesTheDefault) {
  ASSERT_NE(register_class("test_audiodevice", "audiodevice", recording_factory), nullptr);
  EXPECT_EQ(create_audio_device("", "x", "y"), nullptr);
  EXPECT_EQ(create_audio_device("no_such_class", "x", "y"), nullptr);
  EXPECT_EQ(create_audio_device("object", "x", "y"), nullptr);
  EXPECT_EQ(create_audio_device("test_audiodevice", "", "y"), nullptr);

  audiodevice* capture_only = create_audio_device("test_audiodevice", "mic", "");
  audiodevice* player = create_audio_device("test_audiodevice", "file", "");
  ASSERT_TRUE(capture_only && player);
  capture_only->can_capture = true;
  player->can_play = true;
  kstring text;
  (void)player->GetMemberString("Description", &text, nullptr);
  EXPECT_STREQ(text.GetText(), "file");
  (void)capture_only->GetMemberString("Name", &text, nullptr);
  EXPECT_STREQ(text.GetText(), "mic");

  a_class* c = find_class("audiodevice");
  const std::string mic_member = member_name_of(capture_only);
  const std::string player_member = member_name_of(player);
  ASSERT_FALSE(mic_member.empty());
  EXPECT_EQ(c->FindMember(mic_member.c_str())->member, capture_only);

  // A stored playback default naming a capture-only device: both cleared, the first player chosen.
  (void)c->FindMember("DefaultPlaybackDevice")->member->SetText(mic_member.c_str());
  (void)c->FindMember("DefaultCaptureDevice")->member->SetText(mic_member.c_str());
  kstring chosen;
  EXPECT_EQ(find_default_audio_device(&chosen, false), player);
  EXPECT_EQ(std::string(chosen.GetText()), player_member);
  EXPECT_EQ(std::string(c->FindMember("DefaultPlaybackDevice")->member->GetText()), player_member);
  EXPECT_FALSE(c->FindMember("DefaultCaptureDevice")->member->HasText());
  // The stored choice is kept while it qualifies.
  EXPECT_EQ(find_default_audio_device(&chosen, false), player);
  EXPECT_EQ(find_default_audio_device(&chosen, true), capture_only);
}

TEST_F(AudioDevice, DeviceMemberNamesCountOnlyCreatedDevices) {
  ASSERT_NE(register_class("test_audiodevice", "audiodevice", recording_factory), nullptr);
  audiodevice* a = create_audio_device("test_audiodevice", "one", "");
  EXPECT_EQ(create_audio_device("object", "refused", ""), nullptr);
  audiodevice* b = create_audio_device("test_audiodevice", "two", "");
  ASSERT_TRUE(a && b);
  const std::string an = member_name_of(a), bn = member_name_of(b);
  ASSERT_EQ(an.rfind("audiodevice_", 0), 0u);
  EXPECT_EQ(std::stoi(bn.substr(12)), std::stoi(an.substr(12)) + 1);
}

TEST_F(AudioDevice, ServiceThreadOpensPlaysClosesAndRetriesFailedOpens) {
  record rec;
  rec.failing_opens = 2;
  auto* d = new recording_device(&rec);
  d->StartServiceThreads();
  ASSERT_TRUE(atest::wait_for([&] { return d->RunningThreads() == 2; }, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(d->GetState(), AUDIO_CLOSED);  // no stream: nothing opens
  EXPECT_EQ(rec.open_calls.load(), 0);

  audio_stream_link link;
  fifostream* s = link.Attach(d, 2, false);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(atest::push_frames(d, s, std::vector<int32_t>(200, 3)));
  ASSERT_TRUE(atest::wait_for([&] { return d->GetState() == AUDIO_PLAYING; }, 5));
  EXPECT_EQ(rec.open_calls.load(), 3);  // two refusals, retried
  kstring text;
  d->GetStateText(&text);
  EXPECT_STREQ(text.GetText(), "playing");
  ASSERT_TRUE(atest::wait_for([&] { return atest::fill_of(d, s) == 0; }, 5));

  // The last stream going closes the back-end; the next one opens it again.
  link.Attach(nullptr, 0, false);
  ASSERT_TRUE(atest::wait_for([&] { return rec.close_calls.load() == 1 && d->GetState() == AUDIO_CLOSED; }, 5));
  ASSERT_NE(link.Attach(d, 2, false), nullptr);
  ASSERT_TRUE(atest::wait_for([&] { return d->GetState() == AUDIO_PLAYING; }, 5));

  // Destroying a playing device ends both loops first; the playback loop closes on its way out.
  delete d;
  link.device = nullptr;  // the stream went with the device
  link.stream = nullptr;
  EXPECT_EQ(rec.close_calls.load(), 2);
  std::lock_guard<std::mutex> hold(rec.lock);
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events.front(), "open 16 state 2");
  EXPECT_EQ(rec.events.back(), "close in closing");
}

}  // namespace

namespace {

std::atomic<int> entry_calls{0};
a_class* counting_entry(kclassloader*) {
  entry_calls++;
  return nullptr;
}

TEST_F(AudioDevice, ModuleRegistersItsClassesOnceAndRunsFromAProgramsModuleList) {
  a_class* v = register_vekaudio_module(nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(register_vekaudio_module(nullptr), v);
  EXPECT_STREQ(v->GetParent()->GetName(), "object");
  EXPECT_EQ(find_class("audiodevice")->GetParent(), v);
  ASSERT_NE(find_class("event_audio"), nullptr);
  EXPECT_STREQ(find_class("event_audio")->GetParent()->GetName(), "object");
  EXPECT_EQ(find_class("vekaudio_win32"), nullptr);
  EXPECT_EQ(register_vekaudio_win32_module(nullptr), nullptr);  // no DirectSound here

  // A program's list: null slots are skipped, entries run in order, once per run.
  static const kmodule_entry list[] = {nullptr, counting_entry, nullptr};
  set_module_list(list);
  register_plugin_modules();
  EXPECT_EQ(entry_calls.load(), 1);
  set_module_list(nullptr, 0);  // the kernel's own list again
  register_plugin_modules();
  EXPECT_EQ(entry_calls.load(), 1);
}

}  // namespace
