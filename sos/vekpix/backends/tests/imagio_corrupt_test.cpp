// Truncated and corrupted image files: every reader answers with an error (or, where the format's
// library is designed to, a clean partial decode), never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_dximg.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/imagio/imagio_tiff.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/tests/imagetestutil.h"

namespace {

using bytes_t = std::string;

// Decodes bytes with the reader for the file's extension; the handler's result.
kresult decode(const std::string& ext, const bytes_t& b) {
  const uint8_t* d = reinterpret_cast<const uint8_t*>(b.data());
  pixelimage img;
  if (ext == "bmp" || ext == "jpg" || ext == "png") {
    bytes_t copy = b;
    copy.push_back(0);
    memstream in;
    if (in.SetBuffer(copy.data(), copy.size(), b.size()) != 0) return VX_FAIL;
    if (ext == "bmp") {
      imagio_bmp h;
      return h.Load(&img, &in);
    }
    if (ext == "jpg") {
      imagio_jpeg h;
      return h.Load(&img, &in);
    }
    imagio_png h;
    return h.Load(&img, &in);
  }
  if (ext == "ico") return decode_windows_image(&img, d, b.size(), true);
  if (ext == "tif") return tiff_decode_memory(&img, d, b.size());
  return fltk_decode_memory(&img, d, b.size(), ("x." + ext).c_str());
}

struct mutation {
  const char* what;
  std::function<bytes_t(const bytes_t&)> apply;
};

bytes_t cut(const bytes_t& b, size_t n) { return b.substr(0, std::min(n, b.size())); }

const mutation kMutations[] = {
    {"empty", [](const bytes_t&) { return bytes_t(); }},
    {"first 2 bytes", [](const bytes_t& b) { return cut(b, 2); }},
    {"first 10 bytes", [](const bytes_t& b) { return cut(b, 10); }},
    {"first 30 bytes", [](const bytes_t& b) { return cut(b, 30); }},
    {"first half", [](const bytes_t& b) { return cut(b, b.size() / 2); }},
    {"all but the last 40 bytes", [](const bytes_t& b) { return cut(b, b.size() > 40 ? b.size() - 40 : 0); }},
    {"header bytes 6..40 set to 0xFF",
     [](const bytes_t& b) {
       bytes_t c = b;
       for (size_t i = 6; i < 40 && i < c.size(); ++i) c[i] = '\xFF';
       return c;
     }},
    {"header bytes 12..30 zeroed",
     [](const bytes_t& b) {
       bytes_t c = b;
       for (size_t i = 12; i < 30 && i < c.size(); ++i) c[i] = 0;
       return c;
     }},
    {"every 7th byte inverted",
     [](const bytes_t& b) {
       bytes_t c = b;
       for (size_t i = 3; i < c.size(); i += 7) c[i] = static_cast<char>(~c[i]);
       return c;
     }},
};

struct corrupt_case {
  const char* ext;
  std::vector<std::string> convert;  // arguments after the source
  // Mutations (by index in kMutations) that may decode cleanly instead of failing; everything else
  // must fail. A clean decode is only acceptable where the format or its library allows it.
  std::vector<int> may_decode;
};

const corrupt_case kCases[] = {
    {"bmp", {"-type", "TrueColor", "BMP3:"}, {8}},        // inverted pixel bytes are still pixels
    {"ico", {"-alpha", "set"}, {8}},
    {"png", {"PNG32:"}, {}},                             // CRCs catch every change
    {"jpg", {"-quality", "80"}, {4, 5, 8}},              // cut data ends with the library's fake end marker
    {"tif", {"-compress", "None"}, {5, 7, 8}},           // uncompressed strips, lenient reader
    {"gif", {"-colors", "16"}, {4, 5, 7, 8}},
    {"ppm", {}, {4, 5, 7, 8}},
    {"xpm", {"-colors", "8"}, {5, 6, 7, 8}},
};

TEST(CorruptImages, ErrorsNeverCrashes) {
  const std::string dir = qx7test::output_dir("imagio_corrupt");
  const std::string src = dir + "/src.png";
  ASSERT_TRUE(imagetest::magick({"-size", "23x17", "-seed", "5", "plasma:fractal", "-depth", "8", src}));
  for (const corrupt_case& c : kCases) {
    const std::string path = dir + "/good." + c.ext;
    std::vector<std::string> args{src};
    args.insert(args.end(), c.convert.begin(), c.convert.end());
    std::string target = path;
    if (!args.empty() && args.back().back() == ':') {
      target = args.back() + path;
      args.pop_back();
    }
    args.push_back(target);
    ASSERT_TRUE(imagetest::magick(args)) << c.ext;
    bytes_t good;
    ASSERT_TRUE(qx7test::read_file(path, &good));
    ASSERT_EQ(decode(c.ext, good), 0) << c.ext << " unchanged";
    for (size_t m = 0; m < std::size(kMutations); ++m) {
      const bytes_t bad = kMutations[m].apply(good);
      const int r = decode(c.ext, bad);
      const bool lenient = std::find(c.may_decode.begin(), c.may_decode.end(), static_cast<int>(m)) != c.may_decode.end();
      if (!lenient) {
        EXPECT_NE(r, 0) << c.ext << ": " << kMutations[m].what;
      }
    }
  }
}

}  // namespace
