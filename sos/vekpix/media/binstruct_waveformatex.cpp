// binstruct_waveformatex: the 18-byte WAVEFORMATEX header of WAV files and AVI audio streams.
#include "sos/vekpix/media/binstruct_waveformatex.h"

#include "sos/ktext/kresult.h"

// Binds the 18 raw bytes, fills them for PCM sound and prints them; Reset keeps a format that has
// been set.
binstruct_waveformatex::binstruct_waveformatex() { Bind(bytes_, kSize); }

kresult binstruct_waveformatex::Reset() { return VX_OK; }

void binstruct_waveformatex::SetFormat(int32_t bits, int32_t channels, int32_t rate) {
  // Bytes for one sample of all channels: 2 channels of 16 bits give 4.
  int16_t align = static_cast<int16_t>(channels * bits / 8);
  SetLE16(0, 1);
  SetLE16(2, static_cast<int16_t>(channels));
  SetLE32(4, rate);
  SetLE16(12, align);
  // Multiplied as unsigned so that a large rate wraps instead of overflowing a signed int; 44100
  // at align 4 gives 176400.
  SetLE32(8, static_cast<int32_t>(static_cast<uint32_t>(rate) * static_cast<uint16_t>(align)));
  SetLE16(14, static_cast<int16_t>(bits));
  SetLE16(16, kSize);
}

void binstruct_waveformatex::Dump(dynstring* out) {
  if (out == nullptr) return;
  binstruct::Dump(out);
  DumpInt(out, GetLE16(0), "wFormatTag", 0);
  DumpInt(out, GetLE16(2), "nChannels", 0);
  DumpInt(out, GetLE32(4), "nSamplesPerSec", 0);
  DumpInt(out, GetLE32(8), "nAvgBytesPerSec", 0);
  DumpInt(out, GetLE16(12), "nBlockAlign", 0);
  DumpInt(out, GetLE16(14), "wBitsPerSample", 0);
  DumpInt(out, GetLE16(16), "cbSize", 0);
  out->Append("\n\n");
}
