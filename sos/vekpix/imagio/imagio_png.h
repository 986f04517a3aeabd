// The PNG file handler (libpng): reads every PNG colour type as 8-bit RGBA, writes 8-bit RGBA.
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/imagio/imagio.h"

class imagio_png : public imagio {
 public:
  const char* GetClassName() const override;
  // 8-bit RGBA PNG at compression level 9; quality is not used; img is left unchanged.
  [[nodiscard]] kresult Save(pixelimage* img, basestream* out, int quality) override;
  // 16-bit samples become 8-bit, palettes and low-depth grey are expanded, transparency becomes alpha.
  [[nodiscard]] kresult Load(pixelimage* img, basestream* in) override;
  const char** WriteExtensions() override;
  const char** ReadExtensions() override;
  const char** WriteMimeTypes() override;
  const char** ReadMimeTypes() override;
  imagio* CreateInstance() override;
};
