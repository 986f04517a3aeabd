// gifvideo: the media module ("giflib") that loads an animated GIF through giflib.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"

struct GifFileType;

// Loading keeps the decoded file until Close; the module reports no video (its state stays closed).
class gifvideo : public mmstreamio {
 public:
  gifvideo();
  ~gifvideo() override;

  const char* GetClassName() const override;
  // VX_OK when the whole file decodes, else VX_FAIL.
  [[nodiscard]] kresult OpenVideo(const char* path) override;
  kresult Close() override;
  bool HasVideo() override;
  double FramesPerSecond() override;
  int64_t Duration() override;
  int64_t MinimumDuration() override;
  int64_t MaximumDuration() override;
  const char** ReadExtensions() override;
  mmstreamio* CreateInstance() override;

  GifFileType* gif = nullptr;
  double fps = 0.0;
  int32_t frame_total = 0;
};
