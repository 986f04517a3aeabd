// Pictures whose colours tell their own coordinates, so that every output pixel of a warp tells where it
// was read, and a plain effect over such a picture (no kernel).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "plugin/mmeditor/effects/tests/plain_fixture.h"

namespace warptest {

// Red and green the low bytes of x and y, blue their high nibbles; opaque.
inline argb coord(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x & 255) << 16 | static_cast<uint32_t>(y & 255) << 8 |
         static_cast<uint32_t>((x >> 8) & 15) | static_cast<uint32_t>((y >> 8) & 15) << 4;
}

struct where {
  int x, y;
  bool operator==(const where&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const where& w) { return o << "(" << w.x << ", " << w.y << ")"; }

// Where the pixel (x, y) of a rendered picture was read.
inline where read_at(const pixelimage* img, int x, int y) {
  const argb c = img->Row(y)[x];
  return {static_cast<int>((c >> 16) & 255) | static_cast<int>(c & 15) << 8,
          static_cast<int>((c >> 8) & 255) | static_cast<int>((c >> 4) & 15) << 8};
}

inline void coord_picture(pixelimage* img, int w, int h) {
  EXPECT_EQ(img->Allocate(w, h), VX_OK);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) img->Row(y)[x] = coord(x, y);
}

// A coordinate picture of w × h under a plain effect (no kernel): values as a key at the rendered time reads them.
struct plain_coord {
  pixelimage picture;
  std::unique_ptr<fxtest::plain_project> pp;
  plain_coord(int w, int h, const char* effect, std::initializer_list<std::pair<const char*, double>> values = {}) {
    coord_picture(&picture, w, h);
    pp = std::make_unique<fxtest::plain_project>(picture, std::initializer_list<const char*>{effect});
    for (const auto& [name, v] : values) pp->set(name, v);
  }
  pixelimage* render(double quality = 0) { return pp->render(0, quality); }
};

}  // namespace warptest
