// Fuzz target: the peak cache reader over arbitrary bytes, then requests of peaks and band levels; the
// bytes are read at the claimed duration and, when their size is that of a cut cache (a sound that ended
// before the claim), at the length that size tells.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/peak_cache.h"

namespace {

void read_at(const uint8_t* data, size_t size, int32_t channels, int64_t duration) {
  dynstring in;
  if (size > 0 && in.Write(data, size, nullptr) != VX_OK) return;
  (void)in.Rewind();
  peak_cache cache;
  if (cache.Init(channels, duration) != VX_OK) return;
  (void)cache.Read(&in);
  std::vector<uint8_t> buf(4096);
  for (int32_t len : {channels, channels * 100, channels * 256}) {
    for (int64_t start : {int64_t{0}, duration / 3, duration - 1}) {
      (void)cache.GetPeaks(start, duration, buf.data(), len);
      (void)cache.GetPeaks(start, start + 1000000, buf.data(), len);
    }
  }
  for (int64_t t : {int64_t{-1}, int64_t{0}, duration / 2, duration - 1, duration}) {
    const uint8_t* bands = cache.BandLevelsAt(t);
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < channels * 10; ++i) sink = sink + bands[i];
  }
}

}  // namespace

// Input: channels (1 byte), duration in milliseconds (2 bytes), then the cache file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t channels = data[0] % 18;  // 16 is the limit; 0 and 17 must be refused
  const int64_t duration = (static_cast<int64_t>(data[1]) | static_cast<int64_t>(data[2]) << 8) * 1000;
  read_at(data + 3, size - 3, channels, duration);
  const int64_t cut = peak_cache::CutLengthOfFile(channels, duration, static_cast<int64_t>(size - 3));
  if (cut > 0) read_at(data + 3, size - 3, channels, cut);
  return 0;
}
