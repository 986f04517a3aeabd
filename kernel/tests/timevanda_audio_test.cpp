// Tests of the time-line item's media readers and audio mixing: reader pairing, the two-clip mix at
// 48 kHz with a key-framed volume, saturation and peak, reader frames left untouched, the span ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "sos/vekpix/media/sample_frame.h"
#include "tests/support/testsupport.h"

using tvtest::make_item;
using tvtest::set_span;

namespace {

// A media item for tests: its media path is given, or its audio reader is handed in.
class audio_clip : public timevanda {
 public:
  const char* GetMediaPath() override { return path.c_str(); }
  void UseReader(mmstreamio* r) {
    (void)audio_holder.Push(r);
    audio_reader = r;
  }
  std::string path;
};
object* audio_clip_factory() { return new audio_clip(); }

// A reader that gives the same frame at every time, from its own array.
class constant_reader : public mmstreamio {
 public:
  constant_reader(int channels, int32_t value) : channels_(channels) {
    for (int i = 0; i < 16; i++) values[i] = i < channels ? value : 7777;
  }
  int32_t* GetSampleFrameAt(int64_t) override { return values; }
  int AudioChannels() override { return channels_; }
  int AudioSampleRate() override { return 48000; }
  mmstreamio* SampleAccess() override { return this; }
  int32_t values[16];

 private:
  int channels_;
};

// A reader whose sample is the time it is read at, on every channel.
class time_reader : public mmstreamio {
 public:
  int32_t* GetSampleFrameAt(int64_t t) override {
    for (int32_t& v : values) v = static_cast<int32_t>(t);
    return values;
  }
  int AudioChannels() override { return 2; }
  int AudioSampleRate() override { return 48000; }
  mmstreamio* SampleAccess() override { return this; }
  int32_t values[16] = {};
};

void setup() {
  tvtest::setup();
  register_class("audio_clip", "timevanda", audio_clip_factory);
}

audio_clip* make_clip(a_ref* ref, int64_t mix, int64_t length) {
  auto* clip = static_cast<audio_clip*>(make_item(ref, "audio_clip"));
  if (clip == nullptr) return nullptr;
  (void)clip->SetMuteAudio(false);
  set_span(clip, mix, length);
  return clip;
}

timevanda* make_root(a_ref* ref, int64_t length) {
  timevanda* root = make_item(ref);
  (void)root->SetMuteAudio(false);
  set_span(root, 0, length);
  return root;
}

std::string make_tone(const std::string& name, const char* expr, int rate) {
  const std::string path = qx7test::output_dir("timevanda_audio") + "/" + name;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               std::string("aevalsrc=") + expr + ":s=" + std::to_string(rate) + ":d=2:c=stereo", path}),
            0);
  return path;
}

int64_t tick_of(int64_t n) { return n * 1000000 / 48000; }

TEST(TimeVandaAudio, TwoClipsMixAt48kHzWithKeyFramedVolume) {
  setup();
  // Clip a: 44.1 kHz through the platform player (frames point into its decoded block); clip b: 48 kHz WAV.
  const std::string a_path = make_tone("ramp44.aiff", "0.25*mod(n\\,200)/200|-0.25", 44100);
  const std::string b_path = make_tone("tone48.wav", "0.125|0.0625", 48000);
  a_ref refs[3] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = make_root(&refs[0], 2000000);
  audio_clip* a = make_clip(&refs[1], 0, 2000000);
  audio_clip* b = make_clip(&refs[2], 0, 2000000);
  a->path = a_path;
  b->path = b_path;
  ASSERT_NE(a->OpenAudioReader(), nullptr);
  ASSERT_NE(b->OpenAudioReader(), nullptr);
  EXPECT_STREQ(a->GetAudioReader()->GetClassName(), "msplayer");
  EXPECT_STREQ(b->GetAudioReader()->GetClassName(), "wavio");
  EXPECT_EQ(a->OpenAudioReader(), a->GetAudioReader());  // opened once
  ASSERT_NE(a->GetOrCreateTimedProperty("qx7_SourceVolume"), nullptr);
  ASSERT_EQ(a->SetKeyframe(0, "qx7_SourceVolume", 0.0), K_OK);
  ASSERT_EQ(a->SetKeyframe(1000000, "qx7_SourceVolume", 1.0), K_OK);
  ASSERT_EQ(root->AddChild(a), K_OK);
  ASSERT_EQ(root->AddChild(b), K_OK);
  EXPECT_TRUE(root->HasAudio());

  render_request request;
  ASSERT_EQ(root->PrepareAudio(&request, 16), K_FAIL);
  ASSERT_EQ(root->PrepareAudio(&request, 15), K_OK);
  ASSERT_EQ(root->PrepareAudio(&request, 2), K_OK);
  // Independent readers of the same files give the expected source values.
  ownedarray owner;
  mmstreamio* ra = create_media_reader(&owner, a_path.c_str(), nullptr);
  mmstreamio* rb = create_media_reader(&owner, b_path.c_str(), nullptr);
  ASSERT_EQ(ra->OpenAudio(a_path.c_str()), 0);
  ASSERT_EQ(rb->OpenAudio(b_path.c_str()), 0);
  int64_t wrong = 0, repeats = 0;
  int64_t previous_a = -1;
  // Around half a second, where the volume is 0.5, and beyond the last key, where it is 1.
  for (int64_t base : {24000, 60000}) {
    for (int64_t n = base; n < base + 2000; ++n) {
      const int64_t t = tick_of(n);
      const int32_t* mixed = root->GetAudioFrame(&request, t);
      ASSERT_NE(mixed, nullptr);
      const int64_t ia = 44100 * t / 1000000;
      repeats += ia == previous_a;
      previous_a = ia;
      const double v = t >= 1000000 ? 1.0 : static_cast<double>(t) / 1000000.0;
      const int32_t* fa = ra->GetSampleFrameAt(t);
      const int32_t* fb = rb->GetSampleFrameAt(t);
      ASSERT_TRUE(fa && fb);
      for (int c = 0; c < 2; ++c) {
        const int64_t expect = static_cast<int64_t>(std::trunc(fa[c] * v)) + fb[c];
        wrong += mixed[c] != expect;
      }
    }
  }
  EXPECT_GT(repeats, 100);  // the 44.1 kHz clip repeats source frames at 48 kHz
  EXPECT_EQ(wrong, 0);
  // At 0.5 s the ramp's channel 1 (constant −0.25) is halved.
  const int32_t* half = root->GetAudioFrame(&request, 500000);
  ASSERT_NE(half, nullptr);
  EXPECT_NEAR(half[1], sample_from_s16(-8192) / 2 + sample_from_s16(2048), 70000.0);
}

TEST(TimeVandaAudio, SaturationPeakAndUntouchedReaderFrames) {
  setup();
  a_ref refs[3] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = make_root(&refs[0], 1000000);
  audio_clip* a = make_clip(&refs[1], 0, 1000000);
  audio_clip* b = make_clip(&refs[2], 0, 1000000);
  auto* ra = new constant_reader(2, 2000000000);
  auto* rb = new constant_reader(1, 2000000000);  // mono: its second channel is silent in the mix
  a->UseReader(ra);
  b->UseReader(rb);
  ASSERT_NE(b->GetOrCreateTimedProperty("qx7_SourceVolume"), nullptr);
  ASSERT_EQ(b->SetKeyframe(0, "qx7_SourceVolume", 0.5), K_OK);
  ASSERT_EQ(root->AddChild(a), K_OK);
  ASSERT_EQ(root->AddChild(b), K_OK);
  render_request request;
  ASSERT_EQ(root->PrepareAudio(&request, 2), K_OK);
  const int32_t* f = root->GetAudioFrame(&request, 250000);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 2147483647);      // 2,000,000,000 + 1,000,000,000 saturates
  EXPECT_EQ(f[1], 2000000000);      // the mono clip adds nothing on channel 1
  EXPECT_EQ(root->Peak(), 3000000000LL);
  // The readers' own frames are never scaled in place, however often they are read.
  for (int i = 0; i < 5; ++i) (void)root->GetAudioFrame(&request, 250000 + i);
  EXPECT_EQ(rb->values[0], 2000000000);
  EXPECT_EQ(rb->values[1], 7777);
  EXPECT_EQ(root->GetAudioFrame(&request, 250000)[0], 2147483647);

  // Two full-scale children without volume: the sum saturates, the peak keeps the true sum.
  a_ref more[3] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* r2 = make_root(&more[0], 1000000);
  audio_clip* c = make_clip(&more[1], 0, 1000000);
  audio_clip* d = make_clip(&more[2], 0, 1000000);
  c->UseReader(new constant_reader(2, 2000000000));
  d->UseReader(new constant_reader(2, 2000000000));
  ASSERT_EQ(r2->AddChild(c), K_OK);
  ASSERT_EQ(r2->AddChild(d), K_OK);
  ASSERT_EQ(r2->PrepareAudio(&request, 2), K_OK);
  f = r2->GetAudioFrame(&request, 1000000);  // the absolute end still sounds
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 2147483647);
  EXPECT_EQ(r2->Peak(), 4000000000LL);
  EXPECT_EQ(r2->GetAudioFrame(&request, 1000001), nullptr);
  EXPECT_EQ(r2->GetAudioFrame(&request, -1), nullptr);
  // A muted item and one without a reader stay out of the mix.
  (void)d->SetMuteAudio(true);
  a_ref lone(A_REF_HERE);
  audio_clip* e = make_clip(&lone, 0, 1000000);
  EXPECT_EQ(e->PrepareAudio(&request, 2), K_FAIL);
  EXPECT_EQ(d->PrepareAudio(&request, 2), K_FAIL);
}

// The media time offset moves where the mix reads, also when it is made or re-keyed during a pass.
TEST(TimeVandaAudio, MediaTimeOffsetFollowedDuringAPass) {
  setup();
  a_ref refs[2] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = make_root(&refs[0], 1000000);
  audio_clip* a = make_clip(&refs[1], 0, 1000000);
  a->UseReader(new time_reader());
  ASSERT_EQ(root->AddChild(a), K_OK);
  render_request request;
  ASSERT_EQ(root->PrepareAudio(&request, 2), K_OK);
  EXPECT_EQ(root->GetAudioFrame(&request, 250000)[0], 250000);
  ASSERT_NE(a->GetOrCreateTimedProperty("qx7_MediaTimeOffset"), nullptr);
  ASSERT_EQ(a->SetKeyframe(0, "qx7_MediaTimeOffset", 0.5), K_OK);
  EXPECT_EQ(root->GetAudioFrame(&request, 250001)[0], 750001);
  ASSERT_EQ(a->SetKeyframe(0, "qx7_MediaTimeOffset", -0.0000015), K_OK);
  EXPECT_EQ(root->GetAudioFrame(&request, 250002)[1], 250001);  // toward zero
  ASSERT_EQ(root->PrepareAudio(&request, 2), K_OK);
  EXPECT_EQ(root->GetAudioFrame(&request, 3)[0], 2);
}

TEST(TimeVandaAudio, MediaWithoutSoundIsPairedWithAWavFile) {
  setup();
  const std::string dir = qx7test::output_dir("timevanda_audio");
  const std::string video = dir + "/silent.avi";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25:d=1.5",
                               "-c:v", "mjpeg", video}),
            0);
  (void)std::remove((video + ".wav").c_str());  // left by an earlier run
  a_ref ref(A_REF_HERE);
  audio_clip* clip = make_clip(&ref, 0, 1000000);
  clip->path = video;
  EXPECT_EQ(clip->OpenAudioReader(), nullptr);  // no sound, no companion yet
  EXPECT_EQ(clip->GetAudioReader(), nullptr);
  (void)make_tone("silent.avi.wav", "0.5|0.5", 48000);
  mmstreamio* r = clip->OpenAudioReader();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->GetClassName(), "wavio");
  ASSERT_NE(clip->OpenVideoReader(), nullptr);
  int32_t w = 0;
  EXPECT_EQ(clip->GetMediaWidth(&w), K_OK);
  EXPECT_EQ(w, 32);
  // A path that already ends in .WAV gets no second suffix.
  const std::string upper = make_tone("LOUD.WAV", "0.5|0.5", 48000);
  a_ref ref2(A_REF_HERE);
  audio_clip* wav = make_clip(&ref2, 0, 1000000);
  wav->path = upper;
  ASSERT_NE(wav->OpenAudioReader(), nullptr);
  EXPECT_EQ(wav->GetAudioReader()->path.GetText(), upper);
}

}  // namespace
