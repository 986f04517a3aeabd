// dig_audio: a sound selection opens its file as an audio reader, takes copies only from its own kind,
// and compares its path byte for byte.
#include <cstdint>
#include <string>

#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/showaudio/i_dig_audio.h"
#include "plugin/showaudio/showaudio_module.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

using digtest::entry;

// Checks how dig_audio entries open a sound file, copy from one another and compare. Each test
// calls setup first, which starts the kernel and registers the dig, grafix and audio view classes
// once; a failed registration stays failed for the later tests. The opening test writes a real WAV
// file and points one entry at several paths in turn. The copying test works on made-up paths and
// never opens them.
void setup() {
  static bool done = [] {
    (void)ktest::the_kernel();
    return register_document_dig_classes() != nullptr && register_grafix_plugin() != nullptr &&
           showaudio_module_init(nullptr) != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A 16-bit stereo PCM WAV file of n frames at 48 kHz.
std::string write_wav(const std::string& path, uint32_t frames) {
  // WAV numbers are little-endian, so the lowest byte goes first: 48000, or 0xBB80, is written as
  // 80 BB 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // Two channels of two bytes make 4 bytes a frame, so 4800 frames give 19200 data bytes. The RIFF
  // size adds the 36 header bytes that follow it, here 19236.
  const uint32_t data = frames * 4;
  std::string w = "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(2) + u32(48000) + u32(48000 * 4) +
                  u16(4) + u16(16) + "data" + u32(data);
  // The second channel is the first one negated. Values wrap at 16 bits: frame 656 gives 65600,
  // stored as 64.
  for (uint32_t i = 0; i < frames; i++) w += u16(static_cast<uint16_t>(i * 100)) + u16(static_cast<uint16_t>(-int(i) * 100));
  EXPECT_TRUE(qx7test::write_file(path, w));
  return path;
}

TEST(DigAudio, RegisteredByTheAudioViewsModule) {
  setup();
  // setup has already run this module's init, so this also shows that a repeated call still
  // succeeds.
  ASSERT_NE(showaudio_module_init(nullptr), nullptr);
  a_class* c = find_class("dig_audio");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->DerivesFrom("digentry"));
}

TEST(DigAudio, OpensOnlyAnExistingSoundFile) {
  setup();
  const std::string dir = digtest::folder("showaudio", "open");
  const std::string wav = write_wav(dir + "/tone.wav", 4800);
  entry a("dig_audio", wav, 0, 100000);
  auto* sound = dynamic_cast<dig_audio*>(a.get());
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->OpenMedia(), K_OK);
  mmstreamio* reader = sound->GetAudioReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->AudioChannels(), 2);
  EXPECT_STREQ(sound->OpenedPath(), wav.c_str());
  sound->CloseMedia();
  EXPECT_EQ(sound->GetAudioReader(), nullptr);
  EXPECT_STREQ(sound->OpenedPath(), "");

  const std::string not_sound = digtest::media(dir, "text.wav");
  // A folder, a missing file, an empty path and a file whose .wav name alone is not enough. The
  // same entry is reused, so a refused open must also leave no reader behind.
  for (const std::string& path : {dir, dir + "/missing.wav", std::string(), not_sound}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(sound->SetMemberString("digfilename", path.c_str()), K_OK);
    EXPECT_EQ(sound->OpenMedia(), K_FAIL);
    EXPECT_EQ(sound->GetAudioReader(), nullptr);
  }
  // Opening again closes what was open first.
  ASSERT_EQ(sound->SetMemberString("digfilename", wav.c_str()), K_OK);
  ASSERT_EQ(sound->OpenMedia(), K_OK);
  ASSERT_EQ(sound->OpenMedia(), K_OK);
  EXPECT_NE(sound->GetAudioReader(), nullptr);
}

TEST(DigAudio, CopiesOnlySoundSelectionsAndComparesPathsExactly) {
  setup();
  // The range is the same in all three, so only the case of one letter can make upper differ.
  entry a("dig_audio", "/m/a.wav", 10, 20), same("dig_audio", "/m/a.wav", 10, 20), upper("dig_audio", "/m/A.wav", 10, 20);
  entry picture("dig_video", "/m/b.jpg", 1, 2), plain("digentry", "/m/c.wav", 3, 4);
  EXPECT_TRUE(a->Equals(same.get()));
  EXPECT_FALSE(a->Equals(upper.get()));
  // plain is of the base class digentry, so being a parent of dig_audio does not make it a valid
  // source.
  for (entry* other : {&picture, &plain}) {
    EXPECT_EQ(a->Assign(other->get()), K_FAIL);
    EXPECT_TRUE(a->Equals(same.get()));  // unchanged
  }
  entry copy("dig_audio");
  EXPECT_EQ(copy->Assign(upper.get()), K_OK);
  EXPECT_TRUE(copy->Equals(upper.get()));
  // In a dig: a copy of its own kind, found again by its equal.
  digtest::made_dig_ref d;
  ASSERT_EQ(a->AddTo(d.get()), K_OK);
  ASSERT_EQ(upper->AddTo(d.get()), K_OK);
  // same equals the entry added from a and is refused, while upper differs by its path and was
  // accepted, which leaves two entries.
  EXPECT_EQ(same->AddTo(d.get()), K_EXISTS);
  EXPECT_TRUE(d.get()->FindEntryOfType("dig_audio")->IsType("dig_audio"));
  EXPECT_EQ(digtest::entries_of(d.get()).size(), 2u);
}

}  // namespace
