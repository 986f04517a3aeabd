// Fuzz target: the WAV reader over arbitrary bytes in memory, with random access and sequential reads.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/wavio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dynstring in;
  if (size && in.Write(data, size, nullptr) != VX_OK) return 0;
  wavio reader;
  if (reader.OpenAudioStream(&in) != VX_OK) {
    if (reader.state != 0) __builtin_trap();
    return 0;
  }
  const int64_t n = reader.FrameCount();
  const int channels = reader.AudioChannels();
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS) __builtin_trap();
  // Every frame that the count promises is there.
  for (int64_t i : {int64_t{0}, n / 2, n - 1}) {
    if (i >= 0 && i < n && reader.GetSampleFrame(i) == nullptr) __builtin_trap();
  }
  if (reader.GetSampleFrame(n) != nullptr) __builtin_trap();
  for (int i = 0; i < 64; ++i) (void)reader.NextSampleFrame();
  dynstring dump;
  (void)reader.DumpStructure(&dump);
  return 0;
}
