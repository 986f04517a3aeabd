// Tests of the media module base: sample conversions, the pipeline node, audio buffer flushing and the
// module registry's lookup.
#include "sos/vekpix/media/mmstreamio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/sha1hasher.h"

namespace {

TEST(SampleFrame, ConversionsToFullScale) {
  // The expected values are those of the byte repeated in all four bytes with the top bit flipped,
  // so both ends of the range are reached exactly. 128 gives 0x80808080, then 0x00808080, which is
  // 8421504 and not zero.
  EXPECT_EQ(sample_from_u8(0), INT32_MIN);
  EXPECT_EQ(sample_from_u8(255), INT32_MAX);
  EXPECT_EQ(sample_from_u8(128), 8421504);
  // A 16-bit value fills both halves of the result, so 0x1234 becomes 0x12341234. The lowest input
  // therefore lands on 0x80008000, slightly above INT32_MIN.
  EXPECT_EQ(sample_from_s16(-1), -1);
  EXPECT_EQ(sample_from_s16(0x1234), 0x12341234);
  EXPECT_EQ(static_cast<uint32_t>(sample_from_s16(static_cast<int16_t>(0x8000))), 0x80008000u);
  struct {
    float x;
    // Full scale is 2^31, so 0.5 gives 1073741824. 1.0 would be one past INT32_MAX and is clamped,
    // as are inputs beyond the range; NaN has no order to clamp by and must give silence.
    int32_t want;
  } floats[] = {{1.0f, INT32_MAX}, {-1.0f, INT32_MIN}, {0.5f, 1073741824}, {2.5f, INT32_MAX},
                {-7.0f, INT32_MIN}, {NAN, 0},          {0.0f, 0}};
  for (const auto& c : floats) EXPECT_EQ(sample_from_float(c.x), c.want) << c.x;
  EXPECT_EQ(sample_to_s16(-1), -1);
  // The low half is dropped without rounding. Rounding 0x7FFF8000 up would give 0x8000, which
  // wraps to the most negative 16-bit value.
  EXPECT_EQ(sample_to_s16(0x7FFF8000), 0x7FFF);
  EXPECT_EQ(sample_index_to_us(48000), 1000000);
  // One frame at 48000 a second lasts 20.83 us, and the fraction is cut off.
  EXPECT_EQ(sample_index_to_us(1), 20);
  EXPECT_TRUE(fourcc_equal(make_fourcc("mjpg"), make_fourcc("MjPg")));
  // The first character sits in the lowest byte: 0x6D is 'm' and 0x67 at the top is 'g'.
  EXPECT_EQ(make_fourcc("mjpg"), 0x67706A6Du);
  EXPECT_FALSE(fourcc_equal(make_fourcc("mjpg"), make_fourcc("mjpe")));
}

TEST(MediaNode, PutVideoFrameKeepsPixelsAndDigest) {
  media_node node;
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), 0);
  for (int i = 0; i < 6; ++i) img.pixels[i] = 0xFF000000u + static_cast<uint32_t>(i);
  EXPECT_EQ(node.PutVideoFrame(&img), 1);  // no frame yet
  ASSERT_EQ(node.frame.Allocate(3, 2), 0);
  ASSERT_EQ(node.PutVideoFrame(&img), 0);
  sha1hasher h;
  h.Reset();
  // Six pixels of four bytes each make the 24 bytes that the digest covers.
  h.Update(img.pixels, 24);
  uint8_t d[20];
  h.Finish(d);
  dynstring hex;
  (void)hex.AppendHexBytes(d, 20);
  dynstring got;
  // The caller gets a pointer to the node's own frame, not a copy, and the digest as hex text.
  EXPECT_EQ(node.GetVideoFrame(0, &got), &node.frame);
  EXPECT_STREQ(got.GetText(), hex.GetText());
  EXPECT_EQ(std::memcmp(node.frame.pixels, img.pixels, 24), 0);
  pixelimage wrong;
  // 2 by 3 has as many pixels as 3 by 2, so the refusal must come from comparing the dimensions,
  // not the byte count.
  ASSERT_EQ(wrong.Allocate(2, 3), 0);
  EXPECT_EQ(node.PutVideoFrame(&wrong), 1);
}

TEST(MediaNode, PullsThroughItsSource) {
  struct counter : media_node {
    int32_t n = 0;
    // Overriding the pull itself makes this node the start of the chain: it produces 1, 2, 3 and
    // so on without asking a source.
    int32_t* NextSampleFrame() override {
      current_sample.value[0] = ++n;
      return current_sample.value;
    }
  } up;
  struct doubler : media_node {
    int32_t sum = 0;
    int BlockLength() override { return 3; }
    int32_t* ProcessSampleFrame(int32_t* f) override {
      sum += f[0];
      return f;
    }
  } down;
  // The source is a local variable, so the node may only borrow it and must not delete it.
  down.source = &up;
  EXPECT_EQ(down.NextSampleFrame()[0], 1);
  // The single pull above has already added 1 to the sum; a block of three then brings 2, 3 and 4.
  down.PullBlock();
  EXPECT_EQ(down.sum, 1 + 2 + 3 + 4);
  media_node lone;
  // With no source to pull from, a node hands out its own sample buffer instead of null, so
  // callers can read the result unchecked.
  EXPECT_EQ(lone.NextSampleFrame(), lone.current_sample.value);
  EXPECT_EQ(lone.GetVideoFrame(0, nullptr), nullptr);
}

TEST(MmStreamIo, WriteAudioBufferTakesTheHighHalves) {
  mmstreamio m;
  m.out_bits = 16;
  dynstring out;
  // Six bytes are not a whole number of 32-bit samples, so the write is refused.
  ASSERT_EQ(m.sample_bytes.Write("abcdef", 6, nullptr), 0);
  EXPECT_EQ(m.WriteAudioBuffer(&out), 1);
  (void)m.sample_bytes.Clear();
  const int32_t v[2] = {-1, 0x7FFF8000};
  ASSERT_EQ(m.sample_bytes.Write(v, 8, nullptr), 0);
  // Two 32-bit samples shrink to two bytes each, and the result is the number of bytes written.
  // The output length of 4 checked next also shows that the refused write above added nothing.
  EXPECT_EQ(m.FlushAudio(&out), 4);
  ASSERT_EQ(out.GetLength(), 4u);
  const uint8_t* b = out.GetData();
  // Samples are stored with the low byte first.
  EXPECT_EQ(b[0] | b[1] << 8, 0xFFFF);
  EXPECT_EQ(b[2] | b[3] << 8, 0x7FFF);
  EXPECT_EQ(m.sample_bytes.GetLength(), 0u);
  m.out_bits = 24;
  // The bytes are a valid pair of samples this time, so only the depth of 24 bits can cause the
  // refusal.
  ASSERT_EQ(m.sample_bytes.Write(v, 8, nullptr), 0);
  EXPECT_EQ(m.WriteAudioBuffer(&out), 1);
}

TEST(MmStreamIo, DecodesPcmBlocks) {
  mmstreamio m;
  const uint8_t u8[] = {128, 0, 255};
  ASSERT_EQ(m.DecodeSamples(u8, 3, 8), 0);
  EXPECT_EQ(m.NextDecodedFrame(1)[0], 8421504);
  const uint8_t s16[] = {0x00, 0x80, 0x01, 0x00};
  ASSERT_EQ(m.DecodeSamples(s16, 4, 16), 0);
  // Index 0 now yields the first 16-bit value, so decoding a block replaces the values of the
  // block before it.
  EXPECT_EQ(static_cast<uint32_t>(m.DecodedFrameAt(0, 2, 2)[0]), 0x80008000u);
  EXPECT_EQ(m.DecodedFrameAt(0, 2, 2)[1], 0x00010001);
  // A frame beyond the values, or a count that is not the expected one, is silence.
  m.current_sample.value[0] = 5;
  EXPECT_EQ(m.DecodedFrameAt(2, 2, 2), m.current_sample.value);
  EXPECT_EQ(m.current_sample.value[0], 0);
  EXPECT_EQ(m.DecodeSamples(s16, 4, 24), 1);
}

TEST(MediaRegistry, FindsModulesByExtensionAndName) {
  ownedarray owner;
  struct {
    const char* path;
    const char* name;
    bool writing;
    const char* want;  // class name, or null
  } cases[] = {
      {"a/b/song.wav", nullptr, false, "wavio"},   {"SONG.WAV", nullptr, true, "wavio"},
      {"clip.avi.txt", nullptr, false, nullptr},
      {"x.ogg", nullptr, true, nullptr},           {"song.wav", "aviio", false, nullptr},
      {"song.wav", "", false, "wavio"},            {"", nullptr, false, nullptr},
      // By the path's end, whatever the folders are called or the name holds before it: "takes.wav"
      // may be a folder (or a file where a folder is meant, which the write then says).
      {"takes.wav/song.wav", nullptr, true, "wavio"}, {"song.wav.wav", nullptr, false, "wavio"},
  };
  for (const auto& c : cases) {
    // The array owns the modules made here, so a returned pointer is valid only while the owner
    // lives.
    mmstreamio* m = create_media_module(&owner, c.path, c.name, c.writing);
    if (c.want == nullptr) {
      EXPECT_EQ(m, nullptr) << c.path;
    } else {
      ASSERT_NE(m, nullptr) << c.path;
      EXPECT_STREQ(m->GetClassName(), c.want) << c.path;
      EXPECT_EQ(m->state, 0);
    }
  }
  // "*" hands out one instance per matching module; the first is returned.
  const uint64_t before = owner.GetCount();
  mmstreamio* first = create_media_reader(&owner, "x.wav", "*");
  ASSERT_NE(first, nullptr);
  // Just one registered module reads .wav, so the wildcard adds a single instance.
  EXPECT_EQ(owner.GetCount(), before + 1);
}

TEST(MediaRegistry, ExtensionListsAreDistinctAndOrdered) {
  int wav = 0, avi = 0;
  // The list ends with a null pointer and carries no count.
  for (const char** e = media_read_extensions(); *e != nullptr; ++e) {
    wav += std::string(*e) == ".wav";
    avi += std::string(*e) == ".avi";
  }
  EXPECT_EQ(wav, 1);
  // The AVI module may be absent from a build, so its extension may be missing but must not appear
  // twice.
  EXPECT_LE(avi, 1);
  dynstring all;
  ASSERT_EQ(append_media_read_extensions(&all), 0);
  EXPECT_NE(std::string(all.GetText()).find(".wav"), std::string::npos);
  EXPECT_EQ(register_media_module(nullptr), 1);
  // The prototypes come in their fixed order: WAV before AVI.
  int wav_at = -1, avi_at = -1;
  for (int i = 0; i < media_module_count(); ++i) {
    if (std::string(media_module_at(i)->GetClassName()) == "wavio") wav_at = i;
    if (std::string(media_module_at(i)->GetClassName()) == "aviio") avi_at = i;
  }
  EXPECT_GE(wav_at, 0);
  // Without an AVI module the index stays -1 and there is no order to compare.
  if (avi_at >= 0) {
    EXPECT_LT(wav_at, avi_at);
  }
}

TEST(MediaRegistry, OpenAudioFileNeedsAReadableFile) {
  ownedarray owner;
  // A missing owner, an empty path and a file that cannot be opened give the same null result, so
  // a caller cannot tell them apart by it.
  EXPECT_EQ(open_audio_file(nullptr, "a.wav"), nullptr);
  EXPECT_EQ(open_audio_file(&owner, ""), nullptr);
  EXPECT_EQ(open_audio_file(&owner, "/nonexistent/a.wav"), nullptr);
}

}  // namespace
