// sf2record: the SoundFont 2 records ("ifil", "phdr", bags, modulators, generators, "inst", "shdr") and their dumps.
#pragma once
#include "sos/vekpix/media/binstruct.h"

// The base of every SoundFont 2 record. Records are only read and dumped, never written.
class sf2record : public binstruct {
 public:
  // "%s=0x%08x " of name and the value, then the sample-type words in parentheses, then "\n".
  virtual void DumpSampleType(dynstring* out, int32_t value, const char* name);

 protected:
  // A character field: up to its first zero byte, never past 20 characters.
  void DumpChars(dynstring* out, int32_t offset, const char* name);
};

// The record for a chunk tag ("ifil", "phdr", "pbag", "ibag", "pmod", "imod", "pgen", "igen", "inst",
// "shdr"), or null for any other tag. The caller owns it.
sf2record* new_sf2record(const char* tag);

class sf2_ifil_record : public sf2record {
 public:
  sf2_ifil_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[4];
};

class sf2_phdr_record : public sf2record {
 public:
  sf2_phdr_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[38];
};

// "pbag" and "ibag".
class sf2_bag_record : public sf2record {
 public:
  sf2_bag_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[4];
};

// "pmod" and "imod".
class sf2_mod_record : public sf2record {
 public:
  sf2_mod_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[10];
};

// "pgen" and "igen".
class sf2_gen_record : public sf2record {
 public:
  sf2_gen_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[4];
};

class sf2_inst_record : public sf2record {
 public:
  sf2_inst_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[22];
};

class sf2_shdr_record : public sf2record {
 public:
  sf2_shdr_record();
  void Dump(dynstring* out) override;

 private:
  uint8_t bytes_[46];
};
