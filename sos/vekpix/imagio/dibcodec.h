// Device-independent bitmaps: header parsing, pixel decoding (1, 4, 8, 16, 24, 32 bits, bit fields,
// bottom-up and top-down rows) and the 24-bit BMP file writer, all over memory.
#pragma once
#include <cstdint>
#include <vector>

#include "sos/ktext/kresult.h"

class pixelimage;

// The parts of a BITMAPCOREHEADER / BITMAPINFOHEADER (and its V4, V5 extensions) that decoding needs.
struct dibheader {
  uint32_t size = 0;          // header bytes: 12, or 40 and more
  int64_t width = 0;
  int64_t height = 0;         // rows as stored (always positive here)
  bool topdown = false;       // a negative stored height: first stored row is the top row
  uint32_t bits = 0;          // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;   // 0 plain, 3 bit fields, 6 bit fields with alpha
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha for 16 and 32 bits
  uint64_t palette_offset = 0;       // from the header's start
  uint64_t palette_count = 0;        // entries the header declares (may exceed what the data holds)
  uint32_t palette_entry = 4;        // bytes per palette entry: 3 for the core header, else 4
  uint64_t pixel_offset = 0;         // from the header's start: after header, masks and palette
  uint64_t row_bytes = 0;            // one stored row, padded to 4 bytes
};

// Parses and checks the header at data. VX_OK; VX_END when data is too short for the header; VX_FAIL for an
// unsupported header, bit count or compression, or a size outside the image limits.
[[nodiscard]] kresult read_dib_header(const uint8_t* data, uint64_t len, dibheader* h);

// Decodes `rows` rows of pixels (rows ≤ h.height; icons store their mask after the colour rows) from
// data + pixel_offset into img, allocated at h.width × rows. The palette is read from data. Palette
// colours are opaque; indexes beyond the palette give opaque black. 16- and 32-bit pixels take alpha
// from an alpha mask when there is one; plain 32-bit pixels keep their fourth byte as alpha when any
// pixel has a non-zero one, else they are opaque. VX_OK; VX_FAIL when the data is too short or the image
// cannot be allocated; VX_BADARG for null arguments.
// With raw_alpha the fourth byte of plain 32-bit pixels is kept as it is.
[[nodiscard]] kresult decode_dib_pixels(pixelimage* img, const dibheader& h, const uint8_t* data, uint64_t len,
                          uint64_t pixel_offset, int64_t rows, bool raw_alpha = false);

// A packed DIB (header, masks, palette, pixels) of len bytes into img. pixel_offset is where the pixels
// start, counted from the header's start; pass UINT64_MAX to take it from the header and palette. VX_BADARG
// for null arguments or len < 12, else the results of the two functions above.
[[nodiscard]] kresult decode_dib(pixelimage* img, const uint8_t* data, uint64_t len,
                   uint64_t pixel_offset = UINT64_MAX);

// A whole BMP file (14-byte file header, then a packed DIB) of len bytes into img. The file's pixel
// offset is used when it points inside the file after the header. VX_END when shorter than the file
// header or the size field is ≤ K_TIMEOUT; VX_FAIL for a missing "BM", a pixel offset outside the file, or
// any decoding failure.
[[nodiscard]] kresult decode_bmp_file(pixelimage* img, const uint8_t* data, uint64_t len);

// The 24-bit BMP file of img (54-byte headers, bottom-up rows of blue, green, red padded to 4 bytes)
// into out. VX_BADARG for a null image or output, VX_FAIL when the file would exceed 4 GiB.
[[nodiscard]] kresult encode_bmp24(const pixelimage* img, std::vector<uint8_t>* out);

// Little-endian field helpers for file headers.
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}
