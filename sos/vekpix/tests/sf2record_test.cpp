// Tests of the SoundFont 2 record dumps, through the structure dump of a small hand-made SoundFont file.
#include "sos/vekpix/media/sf2record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/riffnode.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/tests/riffbytes.h"
#include "tests/support/testsupport.h"

namespace {

using rifftest::chunk;
using rifftest::le16;
using rifftest::le32;
using rifftest::list;
using rifftest::load;
using rifftest::text;

// Twenty zeroes are appended before the cut, so "Piano" gets 15 bytes of padding, while a name of
// 20 letters fills the field and has no terminator.
std::string name20(const std::string& name) { return (name + std::string(20, '\0')).substr(0, 20); }

// One record takes 20 + 3 × 2 + 3 × 4 = 38 bytes, the size the last test expects for "phdr". The
// second 16-bit word is the bank.
std::string phdr(const std::string& name, uint16_t preset, uint16_t bag) {
  return name20(name) + le16(preset) + le16(0) + le16(bag) + le32(0) + le32(0) + le32(0);
}
// One record takes 20 + 5 × 4 + 2 + 2 × 2 = 46 bytes. The key is unsigned and the correction
// signed, and the braces store each as one raw byte, so a correction of 0 still takes up its
// place.
std::string shdr(const std::string& name, uint8_t key, int8_t correction, uint16_t type) {
  return name20(name) + le32(0) + le32(100) + le32(10) + le32(90) + le32(44100) +
         std::string{static_cast<char>(key), static_cast<char>(correction)} + le16(0) + le16(type);
}

// A minimal SoundFont: version, name, one sample of 8 bytes, one preset over one instrument.
std::string minimal_sf2() {
  // The explicit length of 6 keeps both zero bytes after "mini" in the body. A plain literal would
  // end at the first one, and the outline would not show size=6.
  std::string info = chunk("ifil", le16(2) + le16(1)) + chunk("INAM", std::string("mini\0\0", 6));
  std::string sdta = chunk("smpl", std::string(8, '\x01'));
  // Most lists end with a closing record whose index is one past the last used entry, as the
  // second preset points to bag 1. That preset's name has exactly 20 letters, so the dump must
  // stop at the field's width without finding a terminator.
  std::string pdta = chunk("phdr", phdr("Piano", 0, 0) + phdr("ABCDEFGHIJKLMNOPQRST", 1, 1)) +
                     chunk("pbag", le16(0) + le16(0) + le16(1) + le16(0)) + chunk("pmod", std::string(10, '\0')) +
                     chunk("pgen", le16(41) + le16(0) + le16(0) + le16(0)) +
                     chunk("inst", name20("Sine") + le16(0) + name20("EOI") + le16(1)) +
                     chunk("ibag", le16(0) + le16(0) + le16(1) + le16(0)) +
                     chunk("imod", le16(0x0502) + le16(48) + le16(static_cast<uint16_t>(-960)) + le16(0) + le16(0)) +
                     chunk("igen", le16(53) + le16(0) + le16(0) + le16(0)) +
                     chunk("shdr", shdr("Sine", 200, -5, 1) + shdr("EOS", 60, 0, 0x8001));
  // The outermost list carries the tag RIFF in place of LIST, and the three inner lists become its
  // children in the order they are joined here.
  return list("sfbk", list("INFO", info) + list("sdta", sdta) + list("pdta", pdta), "RIFF");
}

TEST(Sf2Record, MinimalSoundFontDump) {
  const std::string bytes = minimal_sf2();
  ASSERT_TRUE(qx7test::write_file(qx7test::output_dir("sf2record") + "/minimal.sf2", bytes));
  dynstring in;
  load(&in, bytes);
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  dynstring out;
  // DumpAll writes the decoded structures and then the outline, whereas Dump in the next test
  // gives the structures alone.
  ASSERT_EQ(root.DumpAll(&out), VX_OK);
  const std::string dump = text(out);
  ASSERT_TRUE(qx7test::write_file(qx7test::output_dir("sf2record") + "/minimal.sf2.txt", dump));

  // Signed fields show their sign in the hex as well: the amount -960 is stored as 0xfc40 and
  // printed as 0xfffffc40, and the type 0x8001 becomes 0xffff8001. The key 200 stays positive
  // because its byte is unsigned. The outline sizes include the 4-byte list type and 8 bytes of
  // header per chunk: INFO has 4 + (8 + 4) + (8 + 6) = 30, and sdta has 4 + 8 + 8 = 20.
  const char* const expected[] = {
      "\nifil\n====\nMajor=2 (0x00000002)\nMinor=1 (0x00000001)\n\n\n",
      "\nphdr\n====\nachPresetName=Piano\nwPreset=0 (0x00000000)\n",
      "achPresetName=ABCDEFGHIJKLMNOPQRST\nwPreset=1 (0x00000001)\nwBank=0 (0x00000000)\n"
      "wPresetBagNdx=1 (0x00000001)\ndwLibrary=0 (0x00000000)\ndwGenre=0 (0x00000000)\n"
      "dwMorphology=0 (0x00000000)\n\n\n",
      "\npbag\n====\nwGenNdx=0 (0x00000000)\nwModNdx=0 (0x00000000)\n\n\nwGenNdx=1 (0x00000001)\n",
      "\npmod\n====\nsfModSrcOper=0 (0x00000000)\nsfModDestOper=0 (0x00000000)\nmodAmount=0 (0x00000000)\n"
      "sfModAmtSrcOper=0 (0x00000000)\nsfModTransOper=0 (0x00000000)\n\n\n",
      "\npgen\n====\nsfGenOper=41 (0x00000029)\ngenAmount=0 (0x00000000)\n\n\n",
      "\ninst\n====\nachInstName=Sine\nwInstBagNdx=0 (0x00000000)\n\n\nachInstName=EOI\n",
      "\nimod\n====\nsfModSrcOper=1282 (0x00000502)\nsfModDestOper=48 (0x00000030)\nmodAmount=-960 (0xfffffc40)\n",
      "\nigen\n====\nsfGenOper=53 (0x00000035)\n",
      "\nshdr\n====\nsizeof(vek_sf2_shdr_struct) = 46\nachSampleName=Sine\ndwStart=0 (0x00000000)\n"
      "dwEnd=100 (0x00000064)\ndwStartloop=10 (0x0000000a)\ndwEndloop=90 (0x0000005a)\n"
      "dwSampleRate=44100 (0x0000ac44)\nbyOriginalKey=200 (0x000000c8)\nchCorrection=-5 (0xfffffffb)\n"
      "wSampleLink=0 (0x00000000)\nsfSampleType=0x00000001 (monoSample)\n\n\n",
      "sizeof(vek_sf2_shdr_struct) = 46\nachSampleName=EOS\n",
      "sfSampleType=0xffff8001 (monoSample RomMonoSample)\n\n\n",
      // The outline follows the structures.
      "RIFF size=",
      "\n     LIST size=30\n          INFO\n          ifil size=4\n          INAM size=6 value=mini\n",
      "\n     LIST size=20\n          sdta\n          smpl size=8\n     LIST size=",
      "\n          pdta\n          phdr size=76\n          pbag size=8\n",
  };
  // Each piece is searched from the start of the dump, so this checks that it is present but not
  // where it stands relative to the others.
  for (const char* piece : expected) EXPECT_NE(dump.find(piece), std::string::npos) << piece << "\n--- in ---\n" << dump;
  EXPECT_EQ(dump.find("smpl\n===="), std::string::npos) << "sample data is not decoded";
}

TEST(Sf2Record, RecordsOfTheWrongSizeAreNotDumped) {
  dynstring in;
  // Ten bytes would hold two whole "pgen" records of 4 and a rest of 2, yet none is printed, only
  // the heading. The empty "shdr" also gives just its heading, while the one-byte "ifil" is still
  // decoded, with Major taken from its single byte.
  load(&in, list("pdta", chunk("pgen", std::string(10, '\0')) + chunk("shdr", "") + chunk("ifil", "\x02")));
  riffnode root(&in);
  ASSERT_EQ(root.GetStatus(), VX_OK);
  dynstring out;
  ASSERT_EQ(root.Dump(&out), VX_OK);
  // A short "ifil" keeps its zeroes in the fields past the body.
  EXPECT_EQ(text(out), "\npgen\n====\n\nshdr\n====\n\nifil\n====\nMajor=2 (0x00000002)\nMinor=0 (0x00000000)\n\n\n");
}

TEST(Sf2Record, SampleTypeWords) {
  // The low bits 1, 2, 4 and 8 each add a word, so 12 gives left and linked. Bit 0x8000 adds the
  // Rom word for each low bit that is set, and alone it adds none, which leaves a trailing space
  // and no brackets. The int16_t casts extend the sign, as the dump of a stored record does.
  struct Case {
    int32_t value;
    const char* want;
  } cases[] = {
      {0, "t=0x00000000 \n"},
      {2, "t=0x00000002 (rightSample)\n"},
      {12, "t=0x0000000c (leftSample linkedSample)\n"},
      {static_cast<int16_t>(0x8000), "t=0xffff8000 \n"},
      {static_cast<int16_t>(0x800f),
       "t=0xffff800f (monoSample rightSample leftSample linkedSample RomMonoSample RomRightSample RomLeftSample "
       "RomLinkedSample)\n"},
  };
  // The caller owns the record that new_sf2record returns, so it goes straight into a unique_ptr.
  std::unique_ptr<sf2record> record(new_sf2record("shdr"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->StructSize(), 46);
  for (const Case& k : cases) {
    dynstring out;
    record->DumpSampleType(&out, k.value, "t");
    EXPECT_EQ(text(out), k.want);
  }
  // A tag without a record layout gives null, which fits the sample data being left out of the
  // structure dump above.
  EXPECT_EQ(new_sf2record("smpl"), nullptr);
  // Tags and sizes are matched by index, so a new tag needs its size at the same place and a
  // higher loop bound below.
  const char* const tags[] = {"ifil", "phdr", "pbag", "ibag", "pmod", "imod", "pgen", "igen", "inst", "shdr"};
  const int32_t sizes[] = {4, 38, 4, 4, 10, 10, 4, 4, 22, 46};
  for (int i = 0; i < 10; ++i) {
    std::unique_ptr<sf2record> r(new_sf2record(tags[i]));
    ASSERT_TRUE(r) << tags[i];
    EXPECT_EQ(r->StructSize(), sizes[i]) << tags[i];
  }
}

}  // namespace
