// The TIFF file handler (libtiff): reads any TIFF the library can deliver as RGBA; writes nothing.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_tiff : public imagio {
 public:
  const char* GetClassName() const override;
  [[nodiscard]] kresult Save(pixelimage* img, basestream* out, int quality) override;  // VX_FAIL: no writer
  // Opens the file named by the image's name (in is not read). VX_BADARG for a null image or empty name.
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};

// The same decoding over a TIFF file held in memory. VX_OK, VX_FAIL on failure, VX_BADARG for null arguments.
// Either refuses a size that the file's strips could not hold and a compression the library cannot decode.
[[nodiscard]] kresult tiff_decode_memory(pixelimage* img, const uint8_t* data, uint64_t len);
