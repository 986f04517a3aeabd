// vidimagio: the media module that shows one image file as a video clip (the same picture at every time).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/ptrarray.h"

class imagio;

// Reads every extension the image-file registry reads; the picture is decoded once and kept.
class vidimagio : public mmstreamio {
 public:
  vidimagio();
  ~vidimagio() override;

  const char* GetClassName() const override;
  kresult Describe(dynstring* out) const override;
  [[nodiscard]] kresult OpenVideo(const char* path) override;
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override;
  kresult Close() override;
  bool HasVideo() override;
  double FramesPerSecond() override;
  int64_t Duration() override;
  int64_t MinimumDuration() override;
  int64_t MaximumDuration() override;
  const char** ReadExtensions() override;
  mmstreamio* CreateInstance() override;

  dynstring bytes;  // the whole file
  memstream stream;
  imagio* handler = nullptr;
  ownedarray handler_owner;
};
