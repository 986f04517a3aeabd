// sf2record: the SoundFont 2 records ("ifil", "phdr", bags, modulators, generators, "inst", "shdr") and their dumps.
#include "sos/vekpix/media/sf2record.h"

#include <cstdio>
#include <cstring>
#include <new>

// Decodes SoundFont 2 records and prints them field by field. new_sf2record picks the class for a
// chunk tag, the constructor hands the object's own byte array to Bind, and the caller then fills
// the record with SetBytes before calling Dump. The Dump methods read at literal byte offsets,
// which must match the array sizes in the header. One object can be refilled for each record of a
// chunk, as riffnode does.
void sf2record::DumpSampleType(dynstring* out, int32_t value, const char* name) {
  if (out == nullptr) return;
  char head[32];
  snprintf(head, sizeof head, "=0x%08x ", static_cast<uint32_t>(value));
  out->Append(name);
  out->Append(head);
  // Each ROM word needs bit 0x8000 together with its type bit, and each word starts with a blank
  // as separator.
  static const struct {
    uint32_t bits;
    const char* word;
  } kWords[] = {{0x0001, " monoSample"},        {0x0002, " rightSample"},      {0x0004, " leftSample"},
                {0x0008, " linkedSample"},      {0x8001, " RomMonoSample"},    {0x8002, " RomRightSample"},
                {0x8004, " RomLeftSample"},     {0x8008, " RomLinkedSample"}};
  dynstring words;
  uint32_t v = static_cast<uint32_t>(value);
  // All bits of an entry must be set, so 0x8001 matches two entries and ends in "(monoSample
  // RomMonoSample)", while 0x0001 matches only the first.
  for (const auto& w : kWords)
    if ((v & w.bits) == w.bits) words.Append(w.word);
  if (words.HasText()) {
    out->Append("(");
    // Skips the leading blank of the first word, which is there whenever words has text.
    out->Append(words.GetText() + 1);
    out->Append(")");
  }
  out->Append("\n");
}

void sf2record::DumpChars(dynstring* out, int32_t offset, const char* name) {
  // One byte more than the field, because a name that fills all 20 characters has no zero of its
  // own.
  char text[21];
  for (int i = 0; i < 20; ++i) text[i] = static_cast<char>(GetByte(offset + i));
  text[20] = 0;
  DumpString(out, text, name);
}

// Null also means that memory ran out, so callers must test the result even for a known tag. The
// preset and instrument variants of a bag, modulator or generator share one class because their
// layouts are the same.
sf2record* new_sf2record(const char* tag) {
  if (tag == nullptr) return nullptr;
  if (strcmp(tag, "ifil") == 0) return new (std::nothrow) sf2_ifil_record();
  if (strcmp(tag, "phdr") == 0) return new (std::nothrow) sf2_phdr_record();
  if (strcmp(tag, "pbag") == 0 || strcmp(tag, "ibag") == 0) return new (std::nothrow) sf2_bag_record();
  if (strcmp(tag, "pmod") == 0 || strcmp(tag, "imod") == 0) return new (std::nothrow) sf2_mod_record();
  if (strcmp(tag, "pgen") == 0 || strcmp(tag, "igen") == 0) return new (std::nothrow) sf2_gen_record();
  if (strcmp(tag, "inst") == 0) return new (std::nothrow) sf2_inst_record();
  if (strcmp(tag, "shdr") == 0) return new (std::nothrow) sf2_shdr_record();
  return nullptr;
}

// sizeof ties the bound length to the array, so a changed array size needs no second edit here;
// the same holds for the constructors below.
sf2_ifil_record::sf2_ifil_record() { Bind(bytes_, sizeof bytes_); }
void sf2_ifil_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpInt(out, GetLE16(0), "Major", 0);
  DumpInt(out, GetLE16(2), "Minor", 0);
  out->Append("\n\n");
}

sf2_phdr_record::sf2_phdr_record() { Bind(bytes_, sizeof bytes_); }
// The fields fill the 38 bytes exactly: a 20-byte name, three 16-bit numbers at 20 to 25 and three
// 32-bit numbers at 26 to 37.
void sf2_phdr_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpChars(out, 0, "achPresetName");
  DumpInt(out, GetLE16(20), "wPreset", 0);
  DumpInt(out, GetLE16(22), "wBank", 0);
  DumpInt(out, GetLE16(24), "wPresetBagNdx", 0);
  DumpInt(out, GetLE32(26), "dwLibrary", 0);
  DumpInt(out, GetLE32(30), "dwGenre", 0);
  DumpInt(out, GetLE32(34), "dwMorphology", 0);
  out->Append("\n\n");
}

sf2_bag_record::sf2_bag_record() { Bind(bytes_, sizeof bytes_); }
void sf2_bag_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpInt(out, GetLE16(0), "wGenNdx", 0);
  DumpInt(out, GetLE16(2), "wModNdx", 0);
  out->Append("\n\n");
}

sf2_mod_record::sf2_mod_record() { Bind(bytes_, sizeof bytes_); }
void sf2_mod_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpInt(out, GetLE16(0), "sfModSrcOper", 0);
  DumpInt(out, GetLE16(2), "sfModDestOper", 0);
  DumpInt(out, GetLE16(4), "modAmount", 0);
  DumpInt(out, GetLE16(6), "sfModAmtSrcOper", 0);
  DumpInt(out, GetLE16(8), "sfModTransOper", 0);
  out->Append("\n\n");
}

sf2_gen_record::sf2_gen_record() { Bind(bytes_, sizeof bytes_); }
// The amount is printed as one 16-bit number whatever the generator is.
void sf2_gen_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpInt(out, GetLE16(0), "sfGenOper", 0);
  DumpInt(out, GetLE16(2), "genAmount", 0);
  out->Append("\n\n");
}

sf2_inst_record::sf2_inst_record() { Bind(bytes_, sizeof bytes_); }
void sf2_inst_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  DumpChars(out, 0, "achInstName");
  DumpInt(out, GetLE16(20), "wInstBagNdx", 0);
  out->Append("\n\n");
}

sf2_shdr_record::sf2_shdr_record() { Bind(bytes_, sizeof bytes_); }
// The 46 bytes are a 20-byte name, five 32-bit numbers, two single bytes and two 16-bit numbers.
void sf2_shdr_record::Dump(dynstring* out) {
  if (out == nullptr) return;
  char head[48];
  snprintf(head, sizeof head, "sizeof(vek_sf2_shdr_struct) = %d\n", StructSize());
  out->Append(head);
  DumpChars(out, 0, "achSampleName");
  DumpInt(out, GetLE32(20), "dwStart", 0);
  DumpInt(out, GetLE32(24), "dwEnd", 0);
  DumpInt(out, GetLE32(28), "dwStartloop", 0);
  DumpInt(out, GetLE32(32), "dwEndloop", 0);
  DumpInt(out, GetLE32(36), "dwSampleRate", 0);
  DumpUInt(out, GetByte(40), "byOriginalKey", 0);
  // The correction is signed, so the byte goes through int8_t: 0xFB prints as -5, not 251.
  DumpInt(out, static_cast<int8_t>(GetByte(41)), "chCorrection", 0);
  DumpInt(out, GetLE16(42), "wSampleLink", 0);
  DumpSampleType(out, GetLE16(44), "sfSampleType");
  out->Append("\n\n");
}
