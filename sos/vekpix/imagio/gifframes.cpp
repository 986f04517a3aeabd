// gif_frames_fit: the block walk of a GIF file, frame descriptors and data sub-blocks.
#include "sos/vekpix/imagio/gifframes.h"

#include <cstdio>
#include <vector>

#include "sos/vekpix/imagesize.h"

namespace {
// A frame's data cannot produce more pixels than this: every LZW code is at least 2 bits long and
// stands for at most 4096 pixels.
uint64_t most_pixels_from(uint64_t data_bytes) { return (data_bytes * 4 + 1) * 4096; }
}  // namespace

bool gif_frames_fit(const uint8_t* d, uint64_t len) {
  if (!d || len < 13 || d[0] != 'G' || d[1] != 'I' || d[2] != 'F') return false;
  uint64_t p = 13;
  if (d[10] & 0x80) p += 3ull << ((d[10] & 7) + 1);
  const uint64_t budget = uint64_t(max_image_side) * uint64_t(max_image_side);
  uint64_t total = 0;
  bool any = false;
  while (p < len) {
    const uint8_t tag = d[p++];
    if (tag == 0x3B) break;
    uint64_t area = 0;
    if (tag == 0x21) {
      if (p >= len) return false;
      ++p;  // label
    } else if (tag == 0x2C) {
      if (p + 9 > len) return false;
      const uint32_t w = d[p + 4] | d[p + 5] << 8, h = d[p + 6] | d[p + 7] << 8;
      if (check_file_image_size(w, h) != VX_OK) return false;
      area = uint64_t(w) * h;
      total += area;
      if (total > budget) return false;
      any = true;
      const uint8_t flags = d[p + 8];
      p += 9;
      if (flags & 0x80) p += 3ull << ((flags & 7) + 1);
      ++p;  // LZW code size
      if (p > len) return false;
    } else {
      return any;  // trailing garbage after a frame: the decoders stop there too
    }
    uint64_t data_bytes = 0;
    while (p < len && d[p] != 0) {
      data_bytes += d[p];
      p += d[p] + 1ull;
    }
    ++p;
    if (area > most_pixels_from(data_bytes)) return false;
  }
  return any;
}

bool gif_file_frames_fit(const char* path) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read && gif_frames_fit(bytes.data(), bytes.size());
}
