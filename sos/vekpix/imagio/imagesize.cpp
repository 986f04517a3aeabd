// Size limits for images decoded from files.
#include "sos/vekpix/imagio/imagesize.h"

#include "sos/vekpix/pixelimage.h"

// Checks both sides as 64-bit values before they are narrowed to int, so the casts in the
// allocation cannot cut a value short.
bool image_size_ok(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= image_max_side && h <= image_max_side;
}

int allocate_image_checked(pixelimage* img, int64_t w, int64_t h) {
  if (img == nullptr || !image_size_ok(w, h)) return 1;
  return img->Allocate(static_cast<int>(w), static_cast<int>(h), nullptr);
}
