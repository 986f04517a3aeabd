// Shared helpers for the image handler tests: loading through our handlers and through ImageMagick.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sos/vekpix/pixelimage.h"
#include "tests/support/testsupport.h"

namespace imagetest {

// Pixels as R, G, B, A bytes, rows top first.
struct rgba {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> px;
};

inline rgba from_image(const pixelimage& img) {
  rgba out;
  out.w = img.width;
  out.h = img.height;
  out.px.reserve(static_cast<size_t>(out.w) * out.h * 4);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v;
      std::memcpy(&v, img.pixels + static_cast<int64_t>(y) * img.stride + x, 4);
      out.px.push_back(static_cast<uint8_t>(v >> 16));
      out.px.push_back(static_cast<uint8_t>(v >> 8));
      out.px.push_back(static_cast<uint8_t>(v));
      out.px.push_back(static_cast<uint8_t>(v >> 24));
    }
  }
  return out;
}

// ImageMagick's own decoding of the first frame of path, as 8-bit RGBA.
inline bool magick_decode(const std::string& path, rgba* out) {
  std::string size;
  if (qx7test::run_tool({"identify", "-format", "%w %h", path + "[0]"}, &size) != 0) return false;
  if (std::sscanf(size.c_str(), "%d %d", &out->w, &out->h) != 2) return false;
  std::string bytes;
  if (qx7test::run_tool({"convert", path + "[0]", "-depth", "8", "rgba:-"}, &bytes) != 0) return false;
  if (bytes.size() != static_cast<size_t>(out->w) * out->h * 4) return false;
  out->px.assign(bytes.begin(), bytes.end());
  return true;
}

// Runs convert with the arguments; true on success.
inline bool magick(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string err;
  return qx7test::run_tool(argv, nullptr, &err) == 0;
}

// Mean absolute difference per channel byte (alpha included) between an image and BGRA bytes of its
// size, rows top first.
inline double mean_error(const pixelimage* img, const char* bgra) {
  double sum = 0;
  for (int y = 0; y < img->height; ++y) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(img->Row(y));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bgra) + static_cast<size_t>(y) * img->width * 4;
    for (int i = 0; i < img->width * 4; ++i) sum += std::abs(a[i] - b[i]);
  }
  return sum / (static_cast<double>(img->width) * img->height * 4);
}

// Whether an image holds exactly the BGRA bytes of its size.
inline bool same_pixels(const pixelimage* img, const char* bgra) {
  for (int y = 0; y < img->height; ++y)
    if (std::memcmp(img->Row(y), bgra + static_cast<size_t>(y) * img->width * 4, static_cast<size_t>(img->width) * 4) != 0)
      return false;
  return true;
}

}  // namespace imagetest
