// The JPEG file handler (libjpeg), with the stream functions shared by the JPEG and PNG handlers.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_jpeg : public imagio {
 public:
  const char* GetClassName() const override;
  // Baseline JPEG of the image's colours; quality ≤ 0 means 90, above 100 means 100.
  [[nodiscard]] kresult Save(pixelimage* img, basestream* out, int quality) override;
  // Rewinds in and decodes it; grey images get equal red, green and blue; alpha is 255.
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};

// Write of n bytes; the number written.
int stream_write_counted(basestream* s, const void* data, int n);
// Write of n bytes; *written gets the count; VX_FAIL when fewer than n went out, else VX_OK.
[[nodiscard]] kresult stream_write_all(basestream* s, const void* data, int n, int* written);

// w × h pixels of red, green, blue bytes (rows top first, no padding) as JPEG into out.
// VX_BADARG for null arguments or an empty size; VX_FAIL when the library reports an error; VX_OK.
[[nodiscard]] kresult jpeg_compress_rgb(basestream* out, int quality, const uint8_t* rgb, int w, int h);
// The JPEG in `in` as red, green, blue rows (top first) into out; *w and *h get the size. VX_BADARG for null
// arguments or an empty image; VX_FAIL when the library reports an error, the size exceeds the limits or
// the rest of the data could not hold a picture of that size; the output's error when it does not take a
// row whole (the rows before it are written, none after it).
[[nodiscard]] kresult jpeg_decompress_rgb(basestream* in, basestream* out, int* w, int* h);
