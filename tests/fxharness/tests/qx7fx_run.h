// What the tests of the program qx7fx share: running it, reading a picture's pixels back through
// ImageMagick, and the pseudo-random input pictures they feed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sos/vekpix/pixelimage.h"
#include "tests/fxharness/fxharness.h"
#include "tests/support/testsupport.h"

namespace qx7fx_run {

inline std::string program() { return qx7test::binary_dir() + "/qx7fx"; }

// Runs qx7fx with args; its exit status, its output and errors in out and err.
inline int run(std::vector<std::string> args, std::string* out, std::string* err) {
  args.insert(args.begin(), program());
  return qx7test::run_tool(args, out, err);
}

// The picture's pixels as ImageMagick reads them after operations: bytes red, green, blue, alpha.
inline std::string rgba_of(const std::string& path, const std::vector<std::string>& operations = {}) {
  std::vector<std::string> argv = {"convert", path};
  argv.insert(argv.end(), operations.begin(), operations.end());
  argv.push_back("rgba:-");
  std::string out;
  return qx7test::run_tool(argv, &out) == 0 ? out : std::string();
}

// A w × h picture whose every pixel differs, from a linear congruence started at seed, written as
// folder/input_WxH.png. Opaque, or with every seventh row wholly transparent (its colours kept).
inline std::string input_png(const std::string& folder, int w, int h, uint32_t seed, bool opaque) {
  const std::string path = folder + "/input_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
  pixelimage img;
  EXPECT_EQ(img.Allocate(w, h), VX_OK);
  uint32_t x = seed;
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      x = x * 1664525u + 1013904223u;
      img.Row(r)[c] = opaque ? (x | 0xFF000000u) : (r % 7 == 0) ? (x & 0x00FFFFFFu) : x;
    }
  EXPECT_EQ(fxharness::write_png(img, path), K_OK);
  return path;
}

}  // namespace qx7fx_run
