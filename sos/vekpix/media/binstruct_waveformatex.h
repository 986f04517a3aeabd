// binstruct_waveformatex: the 18-byte WAVEFORMATEX header of WAV files and AVI audio streams.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/binstruct.h"

class binstruct_waveformatex : public binstruct {
 public:
  static constexpr int32_t kSize = 18;
  binstruct_waveformatex();

  // Leaves the bytes as they are.
  kresult Reset() override;
  void Dump(dynstring* out) override;
  // PCM: tag 1, the channels, rate and bits, block align channels * bits / 8, cbSize 18.
  void SetFormat(int32_t bits, int32_t channels, int32_t rate);

  int32_t FormatTag() const { return static_cast<uint16_t>(GetLE16(0)); }
  int32_t Channels() const { return static_cast<uint16_t>(GetLE16(2)); }
  int32_t SamplesPerSec() const { return GetLE32(4); }
  int32_t AvgBytesPerSec() const { return GetLE32(8); }
  int32_t BlockAlign() const { return static_cast<uint16_t>(GetLE16(12)); }
  int32_t BitsPerSample() const { return static_cast<uint16_t>(GetLE16(14)); }
  int32_t ExtraSize() const { return static_cast<uint16_t>(GetLE16(16)); }

 private:
  uint8_t bytes_[kSize];
};
