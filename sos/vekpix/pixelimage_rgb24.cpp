// pixelimage::WriteRGB24: the image as packed red, green, blue rows for the JPEG compressor.
#include <cstring>

#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

kresult pixelimage::WriteRGB24(dynstring* out) const {
  if (out == nullptr || width < 1 || height < 1) return VX_BADARG;
  out->Clear();
  out->SetGrowth(0x100000);
  const uint64_t row_bytes = static_cast<uint64_t>(width) * 3;
  const uint64_t n = row_bytes * static_cast<uint64_t>(height);
  if (out->Reserve(n + 1) != VX_OK) return VX_NOMEM;
  // One row at a time through a small buffer on the stack, written into the reserved block.
  uint8_t row[3 * 1024];
  for (int y = 0; y < height; ++y) {
    const argb* s = Row(y);
    for (int x0 = 0; x0 < width; x0 += 1024) {
      const int n_px = width - x0 < 1024 ? width - x0 : 1024;
      for (int i = 0; i < n_px; ++i) {
        const uint32_t p = s[x0 + i];
        row[3 * i] = static_cast<uint8_t>(p >> 16);
        row[3 * i + 1] = static_cast<uint8_t>(p >> 8);
        row[3 * i + 2] = static_cast<uint8_t>(p);
      }
      if (out->Write(row, static_cast<uint64_t>(n_px) * 3, nullptr) != VX_OK) return VX_NOMEM;
    }
  }
  return VX_OK;
}
