// binstruct_bitmapinfoheader: the BITMAPINFOHEADER of AVI video streams and frame codecs, with colour masks.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/binstruct.h"

// 56 raw bytes: the 40 bytes of the header and four colour masks (red, green, blue, alpha). The JPEG
// quality lives outside the raw bytes.
class binstruct_bitmapinfoheader : public binstruct {
 public:
  static constexpr int32_t kSize = 56;
  static constexpr int32_t kHeaderSize = 40;
  binstruct_bitmapinfoheader();

  // Clears the bytes and sets the quality to 90.0.
  kresult Reset() override;
  void Dump(dynstring* out) override;
  // Writes the first 40 raw bytes (the masks are not written).
  [[nodiscard]] virtual kresult WriteHeader(basestream* out);

  // Zeroes the bytes; biSize 40, one plane. Compression 32 means uncompressed 32-bit (biCompression 0);
  // any other value is stored as biCompression with 24 bits per pixel.
  void SetFormat(int32_t width, int32_t height, int32_t compression);
  // Stores q clamped to 0.0..1.0.
  void SetQuality(double q);
  double Quality() const { return quality_; }

  int32_t Width() const { return GetLE32(4); }
  int32_t Height() const { return GetLE32(8); }
  int32_t Planes() const { return GetLE16(12); }
  int32_t BitCount() const { return GetLE16(14); }
  uint32_t Compression() const { return static_cast<uint32_t>(GetLE32(16)); }
  int32_t ImageSize() const { return GetLE32(20); }
  int32_t PaletteSize() const { return GetLE32(32); }
  uint32_t Mask(int32_t i) const { return i >= 0 && i < 4 ? static_cast<uint32_t>(GetLE32(40 + 4 * i)) : 0; }
  void SetWidth(int32_t v) { SetLE32(4, v); }
  void SetHeight(int32_t v) { SetLE32(8, v); }
  void SetBitCount(int32_t v) { SetLE16(14, static_cast<int16_t>(v)); }
  void SetCompression(uint32_t v) { SetLE32(16, static_cast<int32_t>(v)); }
  void SetImageSize(int32_t v) { SetLE32(20, v); }
  void SetMask(int32_t i, uint32_t v) {
    if (i >= 0 && i < 4) SetLE32(40 + 4 * i, static_cast<int32_t>(v));
  }

 private:
  uint8_t bytes_[kSize];
  double quality_ = 90.0;
};
