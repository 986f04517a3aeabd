// The program's window icon, kept as pixels for the window back-ends.
#include "sos/vekpix/platform/appicon.h"

#include <cstring>
#include <mutex>

#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/status.h"

namespace {

// Window managers show icons of up to a few hundred pixels; a larger one is a mistake, not an icon.
constexpr int32_t kMaxIconSide = 256;

struct icon_store {
  std::mutex lock;
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
};

icon_store& store() {
  static icon_store s;
  return s;
}

}  // namespace

int32_t set_application_icon_png(const void* png, size_t size) {
  if (!png || size == 0) return VX_BADARG;
  // The stream reads a copy: it keeps a zero after its data.
  std::vector<uint8_t> copy(size + 1);
  std::memcpy(copy.data(), png, size);
  memstream in;
  if (in.SetBuffer(copy.data(), copy.size(), size) != VX_OK) return VX_BADARG;
  pixelimage img;
  imagio_png reader;
  const int32_t r = reader.Load(&img, &in);
  if (r != VX_OK) return r;
  if (img.width < 1 || img.height < 1 || img.width > kMaxIconSide || img.height > kMaxIconSide) return VX_BADARG;
  std::vector<uint32_t> pixels(static_cast<size_t>(img.width) * img.height);
  for (int32_t y = 0; y < img.height; y++)
    std::memcpy(&pixels[static_cast<size_t>(y) * img.width], img.Row(y), sizeof(uint32_t) * img.width);
  icon_store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  s.pixels = std::move(pixels);
  s.width = img.width;
  s.height = img.height;
  return VX_OK;
}

bool get_application_icon(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  icon_store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.pixels.empty()) return false;
  if (pixels) *pixels = s.pixels;
  if (width) *width = s.width;
  if (height) *height = s.height;
  return true;
}

void clear_application_icon() {
  icon_store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  s.pixels.clear();
  s.width = s.height = 0;
}
