// Tests of the time-line item's media readers and audio mixing: reader pairing, the two-clip mix at
// 48 kHz with a key-framed volume, saturation and peak, reader frames left untouched, a mono source in
// every channel, the span ends, the block form against the frame loop, and a block of a project of many
// clips opening the readers of the clips it meets only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kernel/i_amix.h"
#include "kernel/render_request.h"
#include "kernel/tests/timevanda_fixture.h"
#include "sos/vekpix/media/reader_pool.h"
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

// An audio_clip that answers blocks by the item's own block form (the base answers frame by frame).
class block_clip : public audio_clip {
 public:
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override {
    return ItemAudioBlock(request, times, frames, out, sounded);
  }
  void UseLoopReader(mmstreamio* r) {
    (void)loop_holder.Push(r);
    loop_reader = r;
  }
};
object* block_clip_factory() { return new block_clip(); }

// A mixer object of the request's own: it keeps every call it gets (time, child, first value).
class recording_mix : public amix {
 public:
  kresult AddSamples(int64_t time, object* item, int64_t* sums, int32_t sum_count, object* child,
                     const int32_t* values, int32_t value_count) override {
    calls.push_back({time, reinterpret_cast<intptr_t>(child), values[0]});
    return amix::AddSamples(time, item, sums, sum_count, child, values, value_count);
  }
  std::vector<std::array<int64_t, 3>> calls;
};
object* recording_mix_factory() { return new recording_mix(); }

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
  register_class("block_clip", "audio_clip", block_clip_factory);
  register_class("recording_mix", "amix", recording_mix_factory);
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
  auto* rb = new constant_reader(1, 2000000000);  // mono: it sounds on both channels of the mix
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
  EXPECT_EQ(f[1], 2147483647);      // on channel 1 too: the mono clip sounds there as well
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

// A clip's source of one channel sounds in every channel of a four-channel pass, frame by frame, by
// blocks and across its loop's crossfade; a source of more channels keeps its own channels and leaves the
// others silent (never its reader's values past its channels, 7777 here).
TEST(TimeVandaAudio, AMonoSourceSoundsInEveryChannelOthersKeepTheirOwn) {
  setup();
  const struct {
    int channels;
    std::vector<int32_t> want;
  } cases[] = {{1, {1000, 1000, 1000, 1000}}, {2, {1000, 1000, 0, 0}}, {3, {1000, 1000, 1000, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels);
    a_ref ref(A_REF_HERE);
    ASSERT_EQ(ref.Construct("block_clip", "clip", 0, A_REF_HERE), K_OK);
    auto* clip = static_cast<block_clip*>(ref.member);
    (void)clip->SetMuteAudio(false);
    set_span(clip, 0, 1000000);
    clip->UseReader(new constant_reader(c.channels, 1000));
    render_request request;
    ASSERT_EQ(clip->PrepareAudio(&request, 4), K_OK);
    const int32_t* f = clip->GetAudioFrame(&request, 250000);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::vector<int32_t>(f, f + 4), c.want);
    const ticks times[3] = {0, 250000, 1000000};
    std::vector<int32_t> block(3 * 4, -1);
    ASSERT_EQ(clip->GetAudioBlock(&request, times, 3, block.data(), nullptr), K_OK);
    for (int j = 0; j < 3; j++)
      EXPECT_EQ(std::vector<int32_t>(block.begin() + 4 * j, block.begin() + 4 * j + 4), c.want) << j;
  }

  // A looped mono clip whose loop reader gives another value: where the seam blends the two, every
  // channel carries the blend.
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("block_clip", "clip", 0, A_REF_HERE), K_OK);
  auto* looped = static_cast<block_clip*>(ref.member);
  (void)looped->SetMuteAudio(false);
  set_span(looped, 0, 1000000);
  looped->UseReader(new constant_reader(1, 1000));
  looped->UseLoopReader(new constant_reader(1, 3000));
  (void)looped->SetMemberLong("SnapPoint", 100000);
  (void)looped->SetMemberLong("LoopEndPoint", 300000);
  (void)looped->SetMemberLong("LoopBlendTicks", 40000);
  (void)looped->SetMemberInt("tsflags", TS_ISLOOP);
  render_request request;
  ASSERT_EQ(looped->PrepareAudio(&request, 4), K_OK);
  std::vector<ticks> times;
  for (ticks t = 0; t <= 1000000; t += 500) times.push_back(t);
  std::vector<int32_t> block(times.size() * 4);
  ASSERT_EQ(looped->GetAudioBlock(&request, times.data(), static_cast<int32_t>(times.size()), block.data(), nullptr), K_OK);
  int blended = 0, uneven = 0;
  for (size_t j = 0; j < times.size(); j++) {
    const int32_t* v = block.data() + 4 * j;
    if (!(v[0] == v[1] && v[0] == v[2] && v[0] == v[3]) && uneven++ == 0)
      ADD_FAILURE() << "first at " << times[j] << ": " << v[0] << " " << v[1] << " " << v[2] << " " << v[3];
    if (v[0] > 1000 && v[0] < 3000) blended++;
  }
  EXPECT_EQ(uneven, 0);
  EXPECT_GT(blended, 0);
}

// A loop closed by a script editing TimeChildren directly (the tree's own calls refuse one): the mix
// ends, frame by frame and by blocks, instead of running without end.
TEST(TimeVandaAudio, ALoopClosedByAScriptEndsTheMix) {
  setup();
  a_ref refs[3] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  timevanda* root = make_root(&refs[0], 1000000);
  timevanda* mid = make_root(&refs[1], 1000000);
  audio_clip* a = make_clip(&refs[2], 0, 1000000);
  a->UseReader(new constant_reader(2, 1000));
  ASSERT_EQ(root->AddChild(mid), K_OK);
  ASSERT_EQ(mid->AddChild(a), K_OK);
  auto* arr = dynamic_cast<array*>(mid->GetMember("TimeChildren"));
  ASSERT_NE(arr, nullptr);
  ASSERT_EQ(arr->AddObject(root), K_OK);
  render_request request;
  if (root->PrepareAudio(&request, 2) == K_OK) {
    (void)root->GetAudioFrame(&request, 250000);
    const ticks times[3] = {0, 250000, 500000};
    int32_t out[3 * 16] = {};
    EXPECT_EQ(root->GetAudioBlock(&request, times, 3, out, nullptr), K_OK);
  }
  ASSERT_EQ(arr->Remove(root), K_OK);
  // Without the loop the mix is as before.
  ASSERT_EQ(root->PrepareAudio(&request, 2), K_OK);
  const int32_t* f = root->GetAudioFrame(&request, 250000);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 1000);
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

// A root over: a clip with a key-framed volume and a media time offset, a mono clip that starts late
// and ends early, a looped clip crossfading at its seam, a muted clip, and a plain item (answering
// frame by frame) that mixes a clip of its own. Blocks of every size give the frame loop's values,
// silent frames and peaks, with the built-in mixer and with a mixer object of the request's own.
TEST(TimeVandaAudio, BlocksGiveTheFrameLoopsSound) {
  setup();
  a_ref refs[7] = {a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE),
                   a_ref(A_REF_HERE), a_ref(A_REF_HERE), a_ref(A_REF_HERE)};
  auto clip = [&](int i, int64_t mix, int64_t length) {
    EXPECT_EQ(refs[i].Construct("block_clip", "clip", 0, A_REF_HERE), K_OK);
    auto* c = static_cast<block_clip*>(refs[i].member);
    (void)c->SetMuteAudio(false);
    set_span(c, mix, length);
    return c;
  };
  block_clip* root = clip(0, 0, 1000000);
  block_clip* a = clip(1, 0, 1000000);
  a->UseReader(new time_reader());
  ASSERT_NE(a->GetOrCreateTimedProperty("qx7_SourceVolume"), nullptr);
  ASSERT_EQ(a->SetKeyframe(0, "qx7_SourceVolume", 0.25), K_OK);
  ASSERT_EQ(a->SetKeyframe(600000, "qx7_SourceVolume", 3.0), K_OK);
  ASSERT_NE(a->GetOrCreateTimedProperty("qx7_MediaTimeOffset"), nullptr);
  ASSERT_EQ(a->SetKeyframe(0, "qx7_MediaTimeOffset", 0.001), K_OK);
  block_clip* b = clip(2, 100003, 500000);
  b->UseReader(new constant_reader(1, 2147000000));
  block_clip* looped = clip(3, 0, 1000000);
  looped->UseReader(new time_reader());
  looped->UseLoopReader(new time_reader());
  (void)looped->SetMemberLong("SnapPoint", 100000);
  (void)looped->SetMemberLong("LoopEndPoint", 300000);
  (void)looped->SetMemberLong("LoopBlendTicks", 40000);
  (void)looped->SetMemberInt("tsflags", TS_ISLOOP);
  block_clip* muted = clip(4, 0, 1000000);
  muted->UseReader(new constant_reader(2, 123456));
  (void)muted->SetMuteAudio(true);
  timevanda* plain = make_item(&refs[5]);
  (void)plain->SetMuteAudio(false);
  set_span(plain, 200000, 300000);
  block_clip* inner = clip(6, 0, 1000000);
  inner->UseReader(new constant_reader(2, -70000));
  ASSERT_EQ(plain->AddChild(inner), K_OK);
  for (timevanda* c : {static_cast<timevanda*>(a), static_cast<timevanda*>(b), static_cast<timevanda*>(looped),
                       static_cast<timevanda*>(muted), plain})
    ASSERT_EQ(root->AddChild(c), K_OK);
  // The export's sample times, from before the root's start to past its end.
  std::vector<ticks> times;
  for (int64_t n = -100; n < 48200; n++) times.push_back(n * 1000000 / 48000 + 1);
  const std::vector<timevanda*> watched = {root, a, b, looped, plain, inner};

  render_request request;
  const tvtest::audio_run want = tvtest::mix_frames(root, &request, times, watched);
  ASSERT_TRUE(want.ok);
  EXPECT_EQ(std::count(want.sounded.begin(), want.sounded.end(), 0), 100 + 200);  // outside the root's span
  EXPECT_GT(want.peaks[0], 2147483647LL);  // the sum saturates where the loud clip plays
  for (size_t block : {size_t{1}, size_t{7}, size_t{1000}, size_t{1921}, times.size()}) {
    EXPECT_TRUE(tvtest::mix_blocks(root, &request, times, watched, block) == want) << block;
  }

  render_request own;
  ASSERT_EQ(own.mixer.Construct("recording_mix", "mixer", 0, A_REF_HERE), K_OK);
  auto* rec = dynamic_cast<recording_mix*>(own.mixer.member);
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(tvtest::mix_frames(root, &own, times, watched) == want);
  const auto calls = rec->calls;
  rec->calls.clear();
  EXPECT_TRUE(tvtest::mix_blocks(root, &own, times, watched, 1921) == want);
  EXPECT_EQ(rec->calls, calls);
}

// A project of many clips of one file, with a pool that keeps two readers: mixing blocks of the export's
// sample times that meet two of the clips opens their two readers and no other, whether the clips lie
// under the root or in groups of two below it, and the blocks sound as the frame loop does.
TEST(TimeVandaAudio, ABlockOpensTheReadersOfTheClipsItMeetsOnly) {
  setup();
  const std::string wav = make_tone("many.wav", "0.25|-0.125", 48000);
  struct pool_limit {
    int32_t former = set_pooled_reader_limit(2);
    ~pool_limit() { (void)set_pooled_reader_limit(former); }
  } limit;
  constexpr int kClips = 120;
  constexpr int64_t kClip = 100000;
  for (const bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "in groups of two" : "under the root");
    std::vector<std::unique_ptr<a_ref>> refs;
    auto item = [&](int64_t mix, int64_t length) {
      refs.push_back(std::make_unique<a_ref>(A_REF_HERE));
      EXPECT_EQ(refs.back()->Construct("block_clip", "clip", 0, A_REF_HERE), K_OK);
      auto* c = static_cast<block_clip*>(refs.back()->member);
      (void)c->SetMuteAudio(false);
      set_span(c, mix, length);
      return c;
    };
    block_clip* root = item(0, kClips * kClip);
    block_clip* group = nullptr;
    for (int i = 0; i < kClips; i++) {
      if (grouped && i % 2 == 0) {
        group = item(i * kClip, 2 * kClip);
        ASSERT_EQ(root->AddChild(group), K_OK);
      }
      block_clip* clip = item(grouped ? i % 2 * kClip : i * kClip, kClip);
      clip->path = wav;
      ASSERT_NE(clip->OpenAudioReader(), nullptr);
      ASSERT_EQ((grouped ? group : root)->AddChild(clip), K_OK);
    }
    // 0.1 s from the middle of clip 60 on: clips 60 and 61.
    std::vector<ticks> times;
    for (int64_t n = 0; n < 4800; n++) times.push_back(60 * kClip + kClip / 2 + n * 1000000 / 48000 + 1);
    render_request request;
    const uint64_t opens = pooled_reader_opens();
    const tvtest::audio_run blocks = tvtest::mix_blocks(root, &request, times, {root}, 1920);
    EXPECT_EQ(pooled_reader_opens() - opens, 2u);
    EXPECT_LE(pooled_readers_open(), 2);
    const tvtest::audio_run frames = tvtest::mix_frames(root, &request, times, {root});
    ASSERT_TRUE(frames.ok);
    EXPECT_TRUE(blocks == frames);
    EXPECT_GT(frames.peaks[0], 0);
  }
}

}  // namespace
