// The Windows image loader: bitmaps, icons and cursors.
#include "sos/vekpix/imagio/imagio_dximg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "sos/vekpix/imagio/dibcodec.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/textutil.h"
#include "sos/ktext/kresult.h"

namespace {
// Turns a file named by its path into pixels: the extension picks the bitmap or icon route, the
// whole file is read into memory, and the bytes go to the matching decoder. An icon's first entry
// is either passed to the PNG handler or decoded as a DIB, whose alpha then comes from its own
// pixels or from the mask behind them. decode_icon tells its failures apart, but callers that come
// through decode_windows_image see them all as VX_FAIL.
const char* kRead[] = {".ico", ".cur", ".bmp", nullptr};
const char* kMime[] = {"image/bmp", nullptr};

// Alpha at or above this in any pixel of a 32-bit icon means the icon carries its own alpha.
constexpr uint32_t kOwnAlphaThreshold = 65;

bool read_whole_file(const char* path, std::vector<uint8_t>* out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    // Only a count of zero is the end of the file; a short read is appended and the loop goes on.
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

// Goes through memcpy so that a pixel can be handled as one 32-bit word, alpha in the top byte,
// without breaking the aliasing rules.
inline uint32_t word_at(const argb* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void set_word(argb* p, uint32_t v) { std::memcpy(p, &v, 4); }

[[nodiscard]] kresult decode_icon_dib(pixelimage* img, const uint8_t* dib, uint64_t len) {
  dibheader h;
  kresult r = read_dib_header(dib, len, &h);
  if (r != 0) return r;
  // Icons store colour rows and mask rows under one doubled height, bottom-up.
  if (h.topdown || h.height < 2) return VX_FAIL;
  // A 32 x 32 icon states a height of 64: 32 colour rows followed by 32 mask rows.
  const int64_t rows = h.height / 2;
  r = decode_dib_pixels(img, h, dib, len, h.pixel_offset, rows, true);
  if (r != 0) return r;
  // One bit a pixel, padded to whole 32-bit words: a width of 48 gives (48 + 31) / 32 = 2 words,
  // or 8 bytes.
  const uint64_t mask_row = ((static_cast<uint64_t>(h.width) + 31) / 32) * 4;
  const uint64_t mask_at = h.pixel_offset + h.row_bytes * static_cast<uint64_t>(rows);
  // mask_at is compared with len first, because the unsigned subtraction would wrap if the mask
  // began past the end.
  const bool have_mask = mask_at <= len && mask_row * static_cast<uint64_t>(rows) <= len - mask_at;

  if (h.bits == 32) {
    bool own_alpha = false;
    for (int64_t y = 0; y < rows && !own_alpha; ++y)
      for (int64_t x = 0; x < h.width; ++x)
        if ((word_at(img->pixels + y * img->stride + x) >> 24) >= kOwnAlphaThreshold) {
          own_alpha = true;
          break;
        }
    // Returns before the mask is required, so a 32-bit icon with its own alpha loads even when its
    // mask is missing.
    if (own_alpha) return VX_OK;
  }
  if (!have_mask) return VX_FAIL;
  // Alpha from the AND mask: a set bit is transparent. A mask without any opaque pixel is ignored.
  bool any_opaque = false;
  for (int64_t y = 0; y < rows; ++y) {
    // The mask is stored bottom-up as well: with 32 rows, y = 0 reads stored row 31.
    const uint8_t* m = dib + mask_at + mask_row * static_cast<uint64_t>(rows - 1 - y);
    argb* row = img->pixels + y * img->stride;
    for (int64_t x = 0; x < h.width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 7 - 2 = 5.
      bool transparent = (m[x >> 3] >> (7 - (x & 7))) & 1;
      any_opaque |= !transparent;
      set_word(row + x, (word_at(row + x) & 0x00FFFFFFu) | (transparent ? 0u : 0xFF000000u));
    }
  }
  // The loop has by now cleared the alpha of every pixel, so without this the picture would be
  // wholly invisible.
  if (!any_opaque) img->SetAlpha(255);
  return VX_OK;
}
}  // namespace

const char* imagio_dximg::GetClassName() const { return "dximg"; }
const char** imagio_dximg::ReadExtensions() { return kRead; }
const char** imagio_dximg::ReadMimeTypes() { return kMime; }
imagio* imagio_dximg::CreateInstance() { return new imagio_dximg(); }

kresult imagio_dximg::Load(pixelimage* img, basestream*) {
  if (img == nullptr || !img->name.HasText()) return VX_BADARG;
  return load_windows_image(img, img->name.GetText());
}

kresult decode_icon(pixelimage* img, const uint8_t* data, uint64_t len) {
  if (img == nullptr || data == nullptr) return VX_BADARG;
  // The 6-byte directory header and one 16-byte entry must be there before any field is read.
  if (len < 6 + 16) return VX_END;
  const uint16_t type = get_le16(data + 2);
  if (get_le16(data) != 0 || (type != 1 && type != 2) || get_le16(data + 4) == 0) return VX_FAIL;
  // The first image, as the loader without a requested size takes it.
  const uint8_t* entry = data + 6;
  const uint64_t bytes = get_le32(entry + 8);
  const uint64_t offset = get_le32(entry + 12);
  // The offset is checked against len before it is subtracted, so the difference cannot wrap. The
  // minimum of 8 bytes keeps the signature comparison below inside the payload.
  if (offset < 6 + 16 || offset > len || bytes > len - offset || bytes < 8) return VX_FAIL;
  const uint8_t* payload = data + offset;
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(payload, kPngSignature, 8) == 0) {
    memstream s;
    if (s.SetBuffer(const_cast<uint8_t*>(payload), bytes, bytes) != 0) return VX_FAIL;
    imagio_png png;
    // The PNG's result stands as it is; the mask handling applies to DIB payloads only.
    return png.Load(img, &s) == 0 ? VX_OK : VX_FAIL;
  }
  return decode_icon_dib(img, payload, bytes);
}

kresult decode_windows_image(pixelimage* img, const uint8_t* data, uint64_t len, bool icon) {
  if (img == nullptr || data == nullptr) return VX_FAIL;
  if (icon) return decode_icon(img, data, len) == 0 ? VX_OK : VX_FAIL;
  if (decode_bmp_file(img, data, len) != 0) return VX_FAIL;
  img->SetAlpha(255);
  return VX_OK;
}

kresult load_windows_image(pixelimage* img, const char* path) {
  if (img == nullptr || path == nullptr || path[0] == 0) return VX_BADARG;
  bool icon;
  if (match_wildcard(path, "*.bmp", true)) {
    icon = false;
  } else if (match_wildcard(path, "*.ico", true) || match_wildcard(path, "*.cur", true)) {
    icon = true;
  } else {
    return VX_FAIL;
  }
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, &bytes)) return VX_FAIL;
  // An empty file may give a null data(), which decode_windows_image refuses with VX_FAIL.
  return decode_windows_image(img, bytes.data(), bytes.size(), icon);
}
