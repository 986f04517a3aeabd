// vidimgseq: the media module that turns a folder of numbered images, described by a small INI file,
// into a video clip.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/filefinder.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/ptrarray.h"

class imagio;

// The description, section "sequence": "fps", "width", "height" and "select" (file patterns, matched in
// the description's folder and its direct sub-folders). Files are shown in natural name order, one per
// frame; every frame request reads its file anew.
class vidimgseq : public mmstreamio {
 public:
  vidimgseq();
  ~vidimgseq() override;

  const char* GetClassName() const override;
  kresult Describe(dynstring* out) const override;
  [[nodiscard]] kresult OpenVideo(const char* path) override;
  // The frame's file decoded; a file that cannot be read gives a cleared frame of the description's size.
  // The digest becomes the file's index.
  pixelimage* GetVideoFrame(int64_t time_us, dynstring* digest) override;
  kresult Close() override;
  bool HasVideo() override;
  double FramesPerSecond() override;
  int64_t Duration() override;
  int64_t MinimumDuration() override;
  int64_t MaximumDuration() override;
  const char** ReadExtensions() override;
  mmstreamio* CreateInstance() override;

  filefinder files;
  ptrarray frames_list;  // the files of files, folders left out (not owned)
  double fps = 25.0;
  int32_t frame_total = 0;
  int32_t width = 720, height = 576;
  imagio* handler = nullptr;
  ownedarray handler_owner;
  dynstring bytes;
  memstream stream;
};
