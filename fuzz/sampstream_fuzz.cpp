// Fuzz target: the sample-stream file reader over arbitrary bytes in memory, with random and sequential reads.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "plugin/vekaudio/document_sampstreams.h"
#include "sos/vekpix/dynstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dynstring in;
  if (size && in.Write(data, size, nullptr) != VX_OK) return 0;
  (void)in.Rewind();
  document_sampstreams reader;
  if (reader.OpenAudioStream(&in) != VX_OK) {
    if (reader.GetState() != DOCAUDIO_CLOSED) __builtin_trap();
    return 0;
  }
  const int64_t n = reader.FrameCount64();
  const int32_t channels = reader.ChannelCount();
  if (channels < 1 || channels > SAMPLE_FRAME_CHANNELS || n < 1) __builtin_trap();
  // Every frame that the count promises is there.
  for (int64_t i : {int64_t{0}, n / 2, n - 1}) {
    if (reader.GetSampleFrame(i) == nullptr) __builtin_trap();
  }
  if (reader.GetSampleFrame(n) != nullptr || reader.GetSampleFrame(-1) != nullptr) __builtin_trap();
  for (int64_t t : {int64_t{0}, reader.Duration() / 3, reader.Duration()}) (void)reader.GetSampleFrameAt(t);
  reader.source.Rewind();
  for (int i = 0; i < 64; ++i) (void)reader.source.NextSampleFrame();
  return 0;
}
