// vidimagio: the media module that shows one image file as a video clip (the same picture at every time).
#include "sos/vekpix/media/vidimagio.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sos/vekpix/imagio/imagio.h"
#include "sos/ktext/kresult.h"

// Shows one still image as a clip by keeping the decoded picture and returning it for whatever
// time is asked. OpenVideo picks a reader for the path, loads the whole file into memory and
// decodes it through GetVideoFrame, so an image that cannot be decoded fails at open. The frame
// handed out belongs to this object, and Close frees it.
vidimagio::vidimagio() = default;

vidimagio::~vidimagio() { vidimagio::Close(); }

const char* vidimagio::GetClassName() const { return "vidimagio"; }

kresult vidimagio::Describe(dynstring* out) const {
  if (out == nullptr) return VX_BADARG;
  if (state != 2) return VX_OK;
  char size[64];
  snprintf(size, sizeof size, " %dx%d\n", frame.width, frame.height);
  kresult rc = out->Write("File Name: ", 11, nullptr);
  if (rc == VX_OK) rc = out->Write(path.GetText(), path.GetLength(), nullptr);
  if (rc == VX_OK) rc = out->Write(size, strlen(size), nullptr);
  return rc;
}

kresult vidimagio::OpenVideo(const char* file_path) {
  Close();
  if (file_path == nullptr || file_path[0] == 0) return VX_FAIL;
  handler = create_image_reader(&handler_owner, file_path, nullptr);
  if (handler == nullptr) return VX_FAIL;
  bytes.Clear();
  if (bytes.LoadFile(file_path) != VX_OK ||
      stream.SetBuffer(bytes.GetData(), bytes.GetLength() + 1, bytes.GetLength()) != VX_OK) {
    Close();
    return VX_FAIL;
  }
  // GetVideoFrame returns null unless state is 2, so this comes before the trial decode; Close
  // resets it if that fails.
  state = 2;
  path.SetText(file_path);
  frame.name.SetText(file_path);
  if (GetVideoFrame(0, nullptr) == nullptr) {
    Close();
    return VX_FAIL;
  }
  return VX_OK;
}

pixelimage* vidimagio::GetVideoFrame(int64_t, dynstring*) {
  if (state != 2 || handler == nullptr) return nullptr;
  // The size tells whether a picture is already held: 640x480 is returned at once, while one only
  // 2 pixels wide or high is decoded again on each call, hence the Rewind.
  if (frame.width > 2 && frame.height > 2) return &frame;
  if (stream.Rewind() != VX_OK || handler->Load(&frame, &stream) != VX_OK) return nullptr;
  return &frame;
}

kresult vidimagio::Close() {
  frame.Free();
  state = 0;
  handler = nullptr;
  handler_owner.Clear();
  return VX_OK;
}

bool vidimagio::HasVideo() { return state == 2; }
double vidimagio::FramesPerSecond() { return 0.1; }
// In microseconds: 30 seconds, three frame periods at 0.1 frames per second.
int64_t vidimagio::Duration() { return state == 2 ? 30000000 : 0; }
int64_t vidimagio::MinimumDuration() { return 1000000; }
int64_t vidimagio::MaximumDuration() { return 3600000000LL; }
const char** vidimagio::ReadExtensions() { return image_read_extensions(); }
mmstreamio* vidimagio::CreateInstance() { return new (std::nothrow) vidimagio(); }

void register_vidimagio_module() {
  static auto* prototype = new vidimagio();  // lives until exit, as the registry does
  register_media_module(prototype);
}
