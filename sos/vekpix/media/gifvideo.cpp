// gifvideo: the media module ("giflib") that loads an animated GIF through giflib.
#include "sos/vekpix/media/gifvideo.h"

#include <gif_lib.h>

#include <new>

#include "sos/vekpix/imagio/gifframes.h"
#include "sos/ktext/kresult.h"

namespace {

const char* kExtensions[] = {".gif", nullptr};

}  // namespace

gifvideo::gifvideo() = default;

gifvideo::~gifvideo() { gifvideo::Close(); }

const char* gifvideo::GetClassName() const { return "giflib"; }

kresult gifvideo::OpenVideo(const char* file_path) {
  Close();
  if (file_path == nullptr || file_path[0] == 0) return VX_FAIL;
  // The slurp allocates every frame as its descriptor says: the sizes are checked first.
  if (!gif_file_frames_fit(file_path)) return VX_FAIL;
  int error = 0;
  gif = DGifOpenFileName(file_path, &error);
  if (gif == nullptr) return VX_FAIL;
  if (DGifSlurp(gif) != GIF_OK) {
    Close();
    return VX_FAIL;
  }
  return VX_OK;
}

kresult gifvideo::Close() {
  if (gif != nullptr) {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
  gif = nullptr;
  frame.Free();
  fps = 0.0;
  frame_total = 0;
  state = 0;
  return VX_OK;
}

bool gifvideo::HasVideo() { return state == 2; }
double gifvideo::FramesPerSecond() { return 0.0; }
int64_t gifvideo::Duration() { return 0; }
int64_t gifvideo::MinimumDuration() { return 1000000; }
int64_t gifvideo::MaximumDuration() { return 3600000000LL; }
const char** gifvideo::ReadExtensions() { return kExtensions; }
mmstreamio* gifvideo::CreateInstance() { return new (std::nothrow) gifvideo(); }

void register_gifvideo_module() {
  static auto* prototype = new gifvideo();  // lives until exit, as the registry does
  register_media_module(prototype);
}
