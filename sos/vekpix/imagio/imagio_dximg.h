// The Windows image loader: BMP, ICO and CUR files by name, decoded by our own code with the alpha
// rules of the Windows loader (bitmaps opaque; icons with their own alpha, else alpha from the mask).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_dximg : public imagio {
 public:
  const char* GetClassName() const override;
  // 32 when img is null or its name is empty; else load_windows_image on the name (in is not read).
  kresult Load(pixelimage* img, basestream* in) override;
  const char** ReadExtensions() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};

// Loads the file at path by its extension: ".bmp" (alpha set to 255), ".ico" or ".cur". 32 for a null
// image or an empty path; 1 for any other extension or a file that cannot be read or decoded.
kresult load_windows_image(pixelimage* img, const char* path);

// The same over memory: a BMP file (icon false) or an ICO/CUR file (icon true). 0 or 1.
kresult decode_windows_image(pixelimage* img, const uint8_t* data, uint64_t len, bool icon);

// The first image of an ICO or CUR file: a PNG payload, or a DIB with its colour (XOR) rows and
// 1-bit AND mask. 0; 31 when too short; 1 for bad or unsupported data; 32 for null arguments.
kresult decode_icon(pixelimage* img, const uint8_t* data, uint64_t len);
