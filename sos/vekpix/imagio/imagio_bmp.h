// The BMP file handler: reads BMP (and, through the Windows image loader, ICO and CUR) and writes
// 24-bit BMP.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_bmp : public imagio {
 public:
  const char* GetClassName() const override;
  // The 24-bit BMP of img; quality is not used.
  [[nodiscard]] kresult Save(pixelimage* img, basestream* out, int quality) override;
  // With the image's name set, the Windows image loader is tried first; otherwise (or when it
  // fails) the stream is read as a BMP file.
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};
