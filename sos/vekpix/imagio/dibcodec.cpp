// Device-independent bitmaps: header parsing, pixel decoding and the 24-bit BMP writer.
#include "sos/vekpix/imagio/dibcodec.h"

#include <cstring>

#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {

// Turns bitmap data held in memory into an image, and an image into a 24-bit BMP file.
// read_dib_header validates the header and fills a dibheader with the channel masks, offsets and
// row size; decode_dib_pixels relies on those values, so the header has to be parsed first.
// decode_dib and decode_bmp_file chain the two and differ in where the pixel offset comes from.
// Offsets in a dibheader count from the start of the DIB header, not of the file. Pixels are built
// as 32-bit words with alpha in the top byte and blue in the lowest.
constexpr uint32_t kPlain = 0;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;

inline uint32_t rgba_word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

// One channel of a bit-field pixel, widened to 8 bits by repeating its bit pattern (five bits abcde
// become abcdeabc), the way other readers widen them.
struct channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;  // width of the mask
  // Finds the lowest run of ones in the mask: 0x7C00 gives shift 10 and 5 bits. Ones above a gap
  // are not counted, and Get cuts them off.
  void Set(uint32_t m) {
    mask = m;
    shift = 0;
    bits = 0;
    // A zero mask has no set bit to stop the first loop below; bits stays 0, which marks the
    // channel as absent.
    if (m == 0) return;
    while (((m >> shift) & 1u) == 0) ++shift;
    while (bits + shift < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
  }
  uint32_t Get(uint32_t px) const {
    if (bits == 0) return 0;
    // The 32-bit case is separate because shifting a 32-bit value by 32 is undefined.
    const uint32_t v = (px & mask) >> shift & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    // Wide channels keep their top 8 bits: 1023 in ten bits becomes 255.
    if (bits >= 8) return v >> (bits - 8);
    uint32_t out = 0;
    // Copies of the value are laid down from the top bit until the byte is full. For the five bits
    // 10110, the first copy goes in at position 3 (176) and the next at -2 adds its top three bits
    // (5), giving 181, or 10110101.
    for (int pos = 8 - bits;; pos -= bits) {
      if (pos >= 0) {
        out |= v << pos;
        if (pos == 0) break;
      } else {
        out |= v >> -pos;
        break;
      }
    }
    return out & 255;
  }
};

// Apart from 12, the accepted sizes are at least 40, so once len covers the header, its fields up
// to the palette count can be read without more length checks.
bool supported_header_size(uint32_t s) { return s == 12 || s == 40 || s == 52 || s == 56 || s == 108 || s == 124; }

}  // namespace

kresult read_dib_header(const uint8_t* data, uint64_t len, dibheader* h) {
  if (data == nullptr || h == nullptr) return VX_BADARG;
  *h = dibheader();
  if (len < 4) return VX_END;
  h->size = get_le32(data);
  if (!supported_header_size(h->size)) return VX_FAIL;
  if (len < h->size) return VX_END;
  uint64_t end = h->size;  // after header and any masks outside it
  if (h->size == 12) {
    h->width = get_le16(data + 4);
    // The height is signed even in the 12-byte header, so a negative value there also means
    // top-down rows.
    h->height = static_cast<int16_t>(get_le16(data + 6));
    h->bits = get_le16(data + 10);
    h->palette_entry = 3;
    if (get_le16(data + 8) != 1) return VX_FAIL;
  } else {
    h->width = static_cast<int32_t>(get_le32(data + 4));
    h->height = static_cast<int32_t>(get_le32(data + 8));
    if (get_le16(data + 12) != 1) return VX_FAIL;  // planes
    h->bits = get_le16(data + 14);
    h->compression = get_le32(data + 16);
    h->palette_count = get_le32(data + 32);
  }
  if (h->height < 0) {
    h->topdown = true;
    h->height = -h->height;  // 64-bit: safe for the most negative 32-bit value
  }
  // Besides the side limits this applies the thread's pixel budget. It comes before the row
  // arithmetic, which therefore works on sides from 1 to 16,384.
  if (check_file_image_size(h->width, h->height) != VX_OK) return VX_FAIL;
  switch (h->bits) {
    case 1: case 4: case 8: case 24:
      // Palette and 24-bit pixels are read as plain rows, so run-length coded bitmaps are refused
      // here.
      if (h->compression != kPlain) return VX_FAIL;
      break;
    case 16: case 32:
      if (h->compression != kPlain && h->compression != kBitfields && h->compression != kAlphaBitfields) return VX_FAIL;
      break;
    default:
      return VX_FAIL;
  }
  if (h->compression == kBitfields || h->compression == kAlphaBitfields) {
    uint32_t n = h->compression == kAlphaBitfields ? 4 : 3;
    // The masks start at offset 40 in both layouts: inside the longer headers, or right behind a
    // 40-byte one, where they also push the palette back.
    const uint8_t* m = data + 40;
    if (h->size == 40) {  // the masks follow the header
      if (len < 40 + 4ull * n) return VX_END;
      end = 40 + 4ull * n;
    } else if (h->size >= 56) {
      n = 4;  // V3 and later headers hold an alpha mask too
    } else if (h->size < 52) {
      return VX_FAIL;
    } else {
      n = 3;  // a 52-byte header holds the three colour masks only, whatever the compression says
    }
    // With three masks the alpha mask stays 0, and the decoder then makes these pixels opaque.
    for (uint32_t i = 0; i < n; ++i) h->masks[i] = get_le32(m + 4 * i);
  } else if (h->bits == 16) {
    // Plain 16-bit pixels hold five bits for each colour; the top bit is ignored.
    h->masks[0] = 0x7C00;
    h->masks[1] = 0x03E0;
    h->masks[2] = 0x001F;
  } else if (h->bits == 32) {
    h->masks[0] = 0x00FF0000;
    h->masks[1] = 0x0000FF00;
    h->masks[2] = 0x000000FF;
  }
  h->palette_offset = end;
  if (h->bits <= 8) {
    uint64_t full = 1ull << h->bits;
    // A count of 0 stands for a full table, 16 entries at 4 bits; the 12-byte header has no count
    // field, so its table is full too.
    if (h->palette_count == 0 || h->size == 12) h->palette_count = full;
  }
  // Pixels follow the palette (also a palette of unused hint entries for deep pixels).
  h->pixel_offset = end + h->palette_count * h->palette_entry;
  // Rounds the bits of a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, so 4
  // units or 16 bytes.
  h->row_bytes = ((static_cast<uint64_t>(h->width) * h->bits + 31) / 32) * 4;
  return VX_OK;
}

kresult decode_dib_pixels(pixelimage* img, const dibheader& h, const uint8_t* data, uint64_t len,
                          uint64_t pixel_offset, int64_t rows, bool raw_alpha) {
  if (img == nullptr || data == nullptr) return VX_BADARG;
  // The offset is compared with len first so that the subtraction in the next check cannot wrap
  // around.
  if (rows < 1 || rows > h.height || pixel_offset > len) return VX_FAIL;
  if (h.row_bytes * static_cast<uint64_t>(rows) > len - pixel_offset) return VX_FAIL;

  // Palette: only the entries that the data really holds and that a pixel can address.
  uint32_t palette[256];
  uint64_t entries = 0;
  if (h.bits <= 8) {
    entries = h.palette_count;
    // Caps the count at what an index can address, at most 256, which also keeps the loop below
    // inside the array.
    if (entries > (1ull << h.bits)) entries = 1ull << h.bits;
    if (h.palette_offset > len) return VX_FAIL;
    uint64_t room = (len - h.palette_offset) / h.palette_entry;
    if (entries > room) return VX_FAIL;  // a palette cut off by the end of the data
    for (uint64_t i = 0; i < entries; ++i) {
      const uint8_t* e = data + h.palette_offset + i * h.palette_entry;
      palette[i] = rgba_word(e[2], e[1], e[0], 255);
    }
    // Filling the rest lets the pixel loop look up any index without a range check or an
    // uninitialised read.
    for (uint64_t i = entries; i < 256; ++i) palette[i] = rgba_word(0, 0, 0, 255);
  }

  // Allocation comes after the length checks, so data that is too short is refused with img still
  // untouched.
  if (allocate_image_from_file(img, h.width, rows) != 0) return VX_FAIL;
  channel red, green, blue, alpha;
  red.Set(h.masks[0]);
  green.Set(h.masks[1]);
  blue.Set(h.masks[2]);
  alpha.Set(h.masks[3]);
  bool any_alpha = false;
  const int64_t w = h.width;
  const uint8_t* bits = data + pixel_offset;
  for (int64_t y = 0; y < rows; ++y) {
    const uint8_t* src = bits + h.row_bytes * static_cast<uint64_t>(y);
    // Bottom-up data is flipped within the rows asked for, not the full stored height: with rows =
    // 3, stored row 0 lands in row 2.
    int64_t dy = h.topdown ? y : rows - 1 - y;
    uint32_t out_word;
    argb* dst = img->pixels + dy * img->stride;
    for (int64_t x = 0; x < w; ++x) {
      switch (h.bits) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        case 1: out_word = palette[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // The even pixel of a pair is in the high half of the byte: x = 3 reads the low half of
        // byte 1.
        case 4: out_word = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
        case 8: out_word = palette[src[x]]; break;
        case 24: {
          const uint8_t* p = src + 3 * x;
          out_word = rgba_word(p[2], p[1], p[0], 255);
          break;
        }
        default: {
          uint32_t px = h.bits == 16 ? get_le16(src + 2 * x) : get_le32(src + 4 * x);
          uint32_t a;
          // An explicit mask takes precedence. The fourth byte of plain 32-bit pixels is kept
          // provisionally, as whether it means alpha is known after the last row.
          if (alpha.bits != 0) {
            a = alpha.Get(px);
          } else if (h.bits == 32 && h.compression == kPlain) {
            a = px >> 24;
            any_alpha |= a != 0;
          } else {
            a = 255;
          }
          out_word = rgba_word(red.Get(px), green.Get(px), blue.Get(px), a);
          break;
        }
      }
      std::memcpy(dst + x, &out_word, 4);
    }
  }
  // A fourth byte that is zero in every pixel is taken as unused; kept as alpha, it would make the
  // whole picture transparent. raw_alpha leaves that decision to the caller.
  if (h.bits == 32 && h.compression == kPlain && alpha.bits == 0 && !any_alpha && !raw_alpha) img->SetAlpha(255);
  return VX_OK;
}

kresult decode_dib(pixelimage* img, const uint8_t* data, uint64_t len, uint64_t pixel_offset) {
  if (img == nullptr || data == nullptr || len < 12) return VX_BADARG;
  dibheader h;
  kresult r = read_dib_header(data, len, &h);
  if (r != 0) return r;
  // The largest 64-bit value asks for the computed offset, which assumes the pixels follow the
  // palette directly.
  if (pixel_offset == UINT64_MAX) pixel_offset = h.pixel_offset;
  return decode_dib_pixels(img, h, data, len, pixel_offset, h.height);
}

kresult decode_bmp_file(pixelimage* img, const uint8_t* data, uint64_t len) {
  if (img == nullptr || data == nullptr) return VX_BADARG;
  if (len < 14) return VX_END;
  if (data[0] != 'B' || data[1] != 'M') return VX_FAIL;
  // The declared file size is tested against the file header's length alone; the bounds used for
  // decoding come from len.
  if (get_le32(data + 2) <= 14) return VX_END;
  const uint8_t* dib = data + 14;
  uint64_t dib_len = len - 14;
  dibheader h;
  kresult r = read_dib_header(dib, dib_len, &h);
  if (r != 0) return r;
  // The file's own pixel offset wins when it is sane: some writers leave a gap after the palette.
  uint64_t off = get_le32(data + 10);
  // The lower bound also keeps off - 14 from wrapping below zero. The file counts from its own
  // start, the decoder from the DIB header: 1078 in the file becomes 1064.
  if (off < 14 + static_cast<uint64_t>(h.size) || off > len) return VX_FAIL;
  return decode_dib_pixels(img, h, dib, dib_len, off - 14, h.height);
}

kresult encode_bmp24(const pixelimage* img, std::vector<uint8_t>* out) {
  if (img == nullptr || out == nullptr) return VX_BADARG;
  const uint64_t w = static_cast<uint64_t>(img->width), hgt = static_cast<uint64_t>(img->height);
  // Rounds up to a multiple of 4: width 5 needs 15 bytes and gets 16.
  const uint64_t row = ((w * 3) + 3) & ~3ull;
  const uint64_t image_bytes = row * hgt;
  // The size field in the file header has 32 bits, so a larger total could not be written to it.
  if (image_bytes + 54 > 0xFFFFFFFFull) return VX_FAIL;
  // The zero fill also supplies the row padding and the header fields not set below.
  out->assign(54 + image_bytes, 0);
  uint8_t* f = out->data();
  f[0] = 'B';
  f[1] = 'M';
  put_le32(f + 2, static_cast<uint32_t>(image_bytes + 54));
  put_le32(f + 10, 54);
  uint8_t* ih = f + 14;
  put_le32(ih + 0, 40);
  put_le32(ih + 4, static_cast<uint32_t>(w));
  put_le32(ih + 8, static_cast<uint32_t>(hgt));
  put_le16(ih + 12, 1);   // planes
  put_le16(ih + 14, 24);  // bits per pixel
  put_le32(ih + 16, 0);   // plain rows
  put_le32(ih + 20, static_cast<uint32_t>(image_bytes));
  put_le32(ih + 24, 2835);  // 72 dots per inch
  put_le32(ih + 28, 2835);
  // colours used and important: 0 (no palette)
  uint8_t* bits = f + 54;
  for (uint64_t y = 0; y < hgt; ++y) {
    // The positive height written above declares bottom-up rows, so the image's last row goes out
    // first.
    const argb* src = img->pixels + (hgt - 1 - y) * static_cast<uint64_t>(img->stride);
    uint8_t* dst = bits + y * row;
    for (uint64_t x = 0; x < w; ++x) {
      uint32_t px;
      std::memcpy(&px, src + x, 4);
      // Bytes go out as blue, green, red; the alpha in the top byte is dropped.
      dst[3 * x] = static_cast<uint8_t>(px);
      dst[3 * x + 1] = static_cast<uint8_t>(px >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(px >> 16);
    }
  }
  return VX_OK;
}
