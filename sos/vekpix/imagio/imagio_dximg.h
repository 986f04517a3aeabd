// The Windows image loader: BMP, ICO and CUR files by name, decoded by our own code with the alpha
// rules of the Windows loader (bitmaps opaque; icons with their own alpha, else alpha from the mask).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_dximg : public imagio {
 public:
  const char* GetClassName() const override;
  // VX_BADARG when img is null or its name is empty; else load_windows_image on the name (in is not read).
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** ReadExtensions() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};

// Loads the file at path by its extension: ".bmp" (alpha set to 255), ".ico" or ".cur". VX_BADARG for a null
// image or an empty path; VX_FAIL for any other extension or a file that cannot be read or decoded.
[[nodiscard]] kresult load_windows_image(pixelimage* img, const char* path);

// The same over memory: a BMP file (icon false) or an ICO/CUR file (icon true). VX_OK or VX_FAIL.
[[nodiscard]] kresult decode_windows_image(pixelimage* img, const uint8_t* data, uint64_t len, bool icon);

// The first image of an ICO or CUR file: a PNG payload, or a DIB with its colour (XOR) rows and
// 1-bit AND mask. VX_OK; VX_END when too short; VX_FAIL for bad or unsupported data; VX_BADARG for null
// arguments.
[[nodiscard]] kresult decode_icon(pixelimage* img, const uint8_t* data, uint64_t len);
