// The band analyser: frames come out 512 frames late; hand-checked bands of a constant and the highest tone; the
// look-ahead's block filtering gives the frames and band levels of frame-by-frame filtering exactly; over a
// reader of an AVI file it gives the frames and band levels of the same sound as a WAV file.
#include "sos/vekpix/media/band_analyser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sos/vekpix/media/aviio.h"
#include "sos/vekpix/media/wavio.h"
#include "tests/support/testsupport.h"

namespace {

// A source of frames from a function of the frame index; it counts the frames it gave.
class scripted_source : public media_node {
 public:
  scripted_source(int channels, int32_t (*fn)(int64_t, int)) : channels_(channels), fn_(fn) {}
  void Rewind() override {
    next_ = 0;
    media_node::Rewind();
  }
  int ChannelCount() override { return channels_; }
  int32_t* NextSampleFrame() override {
    for (int c = 0; c < channels_; ++c) current_sample.value[c] = fn_(next_, c);
    ++next_;
    return current_sample.value;
  }
  int64_t next_ = 0;

 private:
  int channels_;
  int32_t (*fn_)(int64_t, int);
};

uint32_t mix(uint64_t n) {
  n ^= n >> 33;
  n *= 0xff51afd7ed558ccdULL;
  n ^= n >> 33;
  return static_cast<uint32_t>(n);
}

// Noise with runs at the extremes, so that the 32-bit sums wrap.
int32_t noisy(int64_t i, int c) {
  const uint32_t r = mix(static_cast<uint64_t>(i) * 16 + c);
  if ((i / 3000) % 4 == 1) return (r & 1) ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(r) >> (r % 7);
}

TEST(BandAnalyser, DelayOf512AndBlockLength) {
  scripted_source src(2, noisy);
  band_analyser a;
  a.source = &src;
  EXPECT_EQ(a.BlockLength(), 512);
  a.Rewind();
  EXPECT_EQ(a.ChannelCount(), 2);
  EXPECT_EQ(src.next_, 512);  // the pre-roll
  for (int64_t i = 0; i < 2000; ++i) {
    int32_t* f = a.NextSampleFrame();
    ASSERT_EQ(f[0], noisy(i, 0)) << i;
    ASSERT_EQ(f[1], noisy(i, 1)) << i;
  }
  band_analyser alone;
  EXPECT_EQ(alone.ChannelCount(), 1);
}

// Bands worked out by hand. A constant reads 0 everywhere. The highest tone (+2^28, -2^28 in turn):
// level 0 compares one sample with the next, A - B = ±2^28 / 2 - ∓2^28 / 2 = ±2^28, E = the two
// newest |A - B| = 2^29, E >> 16 = 8192 every frame, so S / N = 8192 and the byte is 8192 >> 8 = 32; every coarser
// level sums an even number of alternating samples on each side and reads 0.
TEST(BandAnalyser, BandsByHand) {
  struct row {
    int32_t (*fn)(int64_t, int);
    uint8_t want[10];
  } rows[] = {
      {[](int64_t, int) { return int32_t{1} << 28; }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {[](int64_t i, int) { return (i % 2) ? -(int32_t{1} << 28) : (int32_t{1} << 28); }, {32, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows)
    for (bool ahead : {false, true}) {
      scripted_source src(1, r.fn);
      band_analyser a;
      a.source = &src;
      a.SetLookAhead(ahead);
      a.Rewind();
      // Past the start, where the windows still reach before the first frame.
      for (int i = 0; i < 2000; ++i) (void)a.NextSampleFrame();
      uint8_t* out = nullptr;
      (void)a.BandLevels(&out);
      for (int i = 0; i < 480; ++i) (void)a.NextSampleFrame();
      ASSERT_EQ(a.BandLevels(&out), 10);
      EXPECT_EQ(std::vector<uint8_t>(out, out + 10), std::vector<uint8_t>(r.want, r.want + 10)) << ahead;
      // Nothing gathered since: zeros.
      ASSERT_EQ(a.BandLevels(&out), 10);
      EXPECT_EQ(out[0], 0);
    }
}

// Block filtering equals frame-by-frame filtering: the frames, and the band levels taken at irregular
// frames (inside blocks and lanes, at their edges, several times in a row), for 1, 2, 3 and 16
// channels, with and without vector instructions.
TEST(BandAnalyser, LookAheadEqualsFrameByFrame) {
  for (bool wide : {true, false})
  for (int channels : {1, 2, 3, 16}) {
    SCOPED_TRACE(wide ? "vectorised" : "plain");
    set_media_vector_samples(wide);
    scripted_source s1(channels, noisy), s2(channels, noisy);
    band_analyser one, block;
    one.source = &s1;
    block.source = &s2;
    block.SetLookAhead(true);
    one.Rewind();
    block.Rewind();
    int64_t next_levels = 7;
    for (int64_t i = 0; i < 14000; ++i) {
      int32_t* f1 = one.NextSampleFrame();
      int32_t* f2 = block.NextSampleFrame();
      for (int c = 0; c < channels; ++c) ASSERT_EQ(f1[c], f2[c]) << channels << " frame " << i;
      if (i == next_levels || i == 1023 || i == 1024 || i == 1025 || i % 2048 == 1535 || i % 2048 == 1536) {
        uint8_t *b1 = nullptr, *b2 = nullptr;
        ASSERT_EQ(one.BandLevels(&b1), channels * 10);
        ASSERT_EQ(block.BandLevels(&b2), channels * 10);
        ASSERT_EQ(std::vector<uint8_t>(b1, b1 + channels * 10), std::vector<uint8_t>(b2, b2 + channels * 10))
            << channels << " frame " << i;
        next_levels += 1 + static_cast<int64_t>(mix(static_cast<uint64_t>(i)) % 900);
      }
    }
    // Runs of frames at once, band levels between runs.
    for (int64_t i = 0; i < (channels == 16 ? 20000 : 70000);) {
      int32_t got = 0;
      const int32_t want = 1 + static_cast<int32_t>(mix(static_cast<uint64_t>(i) + 5) % 1500);
      const int32_t* run = block.NextSampleFrames(want, &got);
      ASSERT_NE(run, nullptr);
      ASSERT_GE(got, 1);
      ASSERT_LE(got, want);
      for (int32_t k = 0; k < got; ++k, ++i) {
        int32_t* f1 = one.NextSampleFrame();
        for (int c = 0; c < channels; ++c) ASSERT_EQ(f1[c], run[k * channels + c]) << channels << " run frame " << i;
      }
      uint8_t *b1 = nullptr, *b2 = nullptr;
      ASSERT_EQ(one.BandLevels(&b1), block.BandLevels(&b2));
      ASSERT_EQ(std::vector<uint8_t>(b1, b1 + channels * 10), std::vector<uint8_t>(b2, b2 + channels * 10)) << i;
    }
    // A second pass after Rewind starts over the same way.
    one.Rewind();
    block.Rewind();
    for (int64_t i = 0; i < 3000; ++i) {
      one.NextSampleFrame();
      block.NextSampleFrame();
    }
    uint8_t *b1 = nullptr, *b2 = nullptr;
    ASSERT_EQ(one.BandLevels(&b1), block.BandLevels(&b2));
    EXPECT_EQ(std::vector<uint8_t>(b1, b1 + channels * 10), std::vector<uint8_t>(b2, b2 + channels * 10));
  }
  set_media_vector_samples(true);
}

// An AVI reader is a WAV reader by class but keeps its samples in the AVI's chunks: with look-ahead the
// analyser reads it frame by frame and gets the sound, not silence. The same 1.2 s of stereo (a loud
// swell of noise) as a WAV and as an AVI file: the same frames, in runs, and the same band levels every
// 480 frames, with and without vector instructions.
TEST(BandAnalyser, AviReaderGivesTheFramesOfTheSameSoundAsWav) {
  const std::string dir = qx7test::output_dir("band_analyser");
  const std::string wav_path = dir + "/swell.wav", avi_path = dir + "/swell.avi";
  constexpr int kFrames = 57600;  // 30 video frames of 1,920 sample frames at 25 per second
  // The sound ends in 20 ms of silence: past its end (where the analyser reads 512 frames ahead) a WAV
  // reader repeats its last frame and an AVI reader gives none, read as silence; both are silence then.
  auto sample = [](int64_t i, int c) {
    if (i >= kFrames - 960) return int32_t{0};
    const int32_t level = static_cast<int32_t>(static_cast<int64_t>(noisy(i, c)) * (i + 1) / kFrames);
    return sample_from_s16(static_cast<int16_t>(level >> 16));  // as a 16-bit file gives it back
  };
  {
    wavio w;
    aviio a;
    a.SetCodec("mjpg");
    ASSERT_EQ(w.Create(wav_path.c_str(), 2, 48000, 16, 0, 0, 0), 0);
    ASSERT_EQ(a.Create(avi_path.c_str(), 2, 48000, 16, 16, 16, 25.0), 0);
    pixelimage img;
    ASSERT_EQ(img.Allocate(16, 16), 0);
    int32_t f[SAMPLE_FRAME_CHANNELS] = {};
    for (int64_t i = 0; i < kFrames; ++i) {
      for (int c = 0; c < 2; ++c) f[c] = sample(i, c);
      ASSERT_EQ(w.WriteSampleFrame(f), 0);
      ASSERT_EQ(a.WriteSampleFrame(f), 0);
      if (i % 1920 == 1919) {
        ASSERT_EQ(a.PutVideoFrame(&img), 0);
      }
    }
    ASSERT_EQ(w.Close(), 0);
    ASSERT_EQ(a.Close(), 0);
  }
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "vectorised" : "plain");
    set_media_vector_samples(wide);
    wavio wav;
    aviio avi;
    ASSERT_EQ(wav.OpenAudio(wav_path.c_str()), 0);
    ASSERT_EQ(avi.OpenAudio(avi_path.c_str()), 0);
    ASSERT_EQ(avi.Duration(), wav.Duration());
    band_analyser from_wav, from_avi;
    from_wav.source = &wav;
    from_avi.source = &avi;
    for (band_analyser* a : {&from_wav, &from_avi}) {
      a->SetLookAhead(true);
      a->Rewind();
    }
    int64_t loud = 0;
    for (int64_t i = 0; i < kFrames;) {
      const int32_t want = 480 - static_cast<int32_t>(i % 480);
      int32_t got_wav = 0, got_avi = 0;
      const int32_t* w = from_wav.NextSampleFrames(want, &got_wav);
      const int32_t* a = from_avi.NextSampleFrames(got_wav, &got_avi);
      ASSERT_NE(w, nullptr);
      ASSERT_NE(a, nullptr);
      ASSERT_EQ(got_avi, got_wav) << i;
      for (int32_t k = 0; k < got_wav * 2; ++k) {
        ASSERT_EQ(a[k], w[k]) << "frame " << i + k / 2;
        ASSERT_EQ(w[k], sample(i + k / 2, k % 2)) << "frame " << i + k / 2;
      }
      i += got_wav;
      if (i % 480 != 0) continue;
      uint8_t *bw = nullptr, *ba = nullptr;
      ASSERT_EQ(from_wav.BandLevels(&bw), 20);
      ASSERT_EQ(from_avi.BandLevels(&ba), 20);
      ASSERT_EQ(std::vector<uint8_t>(ba, ba + 20), std::vector<uint8_t>(bw, bw + 20)) << "step ending at " << i;
      for (int b = 0; b < 20; ++b) loud += bw[b];
    }
    EXPECT_GT(loud, 0);  // the bands of the sound, not of silence
  }
  set_media_vector_samples(true);
}

}  // namespace
