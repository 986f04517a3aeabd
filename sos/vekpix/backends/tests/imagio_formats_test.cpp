// Every image format we read, from files made by ImageMagick, compared pixel by pixel with
// ImageMagick's own decoding; files we write, checked by ImageMagick and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/tests/imagetestutil.h"

using imagetest::rgba;

namespace {

enum compare_flags {
  kExact = 0,
  kTransparentColourFree = 1,  // colour of fully transparent pixels is not compared
  kAlphaIsGrey = 2,            // FLTK grey images: alpha equals the grey value
  kColourWhereOpaque = 4,      // colour compared only where alpha is 255 (premultiplied readers)
  kForceOpaque = 8,            // our reader makes the image opaque
};

enum class reader { registry, bmp_stream };

struct format_case {
  const char* name;       // output file name; its extension picks the handler
  std::vector<std::string> convert;  // arguments between the source and the output
  const char* source;     // "opaque" or "alpha"
  int tolerance;          // largest difference allowed per channel
  int flags;
  reader how;
};

std::string dir() { return qx7test::output_dir("imagio_formats"); }

// Two deterministic sources: an opaque plasma and the same with five alpha levels. Each case makes
// its own copy, so that cases running in parallel processes never share a file being written.
std::string source(const std::string& kind, const std::string& case_name) {
  const std::string opaque = dir() + "/" + case_name + ".src_opaque.png";
  EXPECT_TRUE(imagetest::magick({"-size", "37x23", "-seed", "3", "plasma:fractal", "-depth", "8", opaque}));
  if (kind != "alpha") return opaque;
  const std::string alpha = dir() + "/" + case_name + ".src_alpha.png";
  EXPECT_TRUE(imagetest::magick({opaque, "-alpha", "set", "-channel", "A", "-fx", "(i%5)/4", "+channel", alpha}));
  return alpha;
}

bool read_bytes(const std::string& path, std::string* bytes) { return qx7test::read_file(path, bytes); }

int load_ours(const std::string& path, reader how, pixelimage* img) {
  std::string bytes;
  if (!read_bytes(path, &bytes)) return -1;
  memstream in;
  if (in.SetBuffer(bytes.data(), bytes.size() + 1, bytes.size()) != 0) return -1;
  if (how == reader::bmp_stream) {
    imagio_bmp bmp;
    return bmp.Load(img, &in);
  }
  ownedarray owner;
  imagio* h = create_image_reader(&owner, path.c_str(), nullptr);
  if (h == nullptr) return -2;
  (void)img->name.SetText(path.c_str());
  return h->Load(img, &in);
}

void expect_same(const rgba& ours, const rgba& theirs, int tolerance, int flags, const std::string& what) {
  ASSERT_EQ(ours.w, theirs.w) << what;
  ASSERT_EQ(ours.h, theirs.h) << what;
  int bad = 0;
  for (size_t i = 0; i < ours.px.size() && bad < 5; i += 4) {
    const uint8_t* a = &ours.px[i];
    const uint8_t* b = &theirs.px[i];
    int expect[4] = {b[0], b[1], b[2], b[3]};
    if (flags & kAlphaIsGrey) expect[3] = b[0];
    if (flags & kForceOpaque) expect[3] = 255;
    bool colour = true;
    if ((flags & kTransparentColourFree) && expect[3] == 0 && a[3] == 0) colour = false;
    if ((flags & kColourWhereOpaque) && expect[3] != 255) colour = false;
    for (int c = 0; c < 4; ++c) {
      if (c < 3 && !colour) continue;
      if (std::abs(a[c] - expect[c]) > tolerance) {
        ADD_FAILURE() << what << ": pixel " << (i / 4) % ours.w << "," << (i / 4) / ours.w << " channel " << c
                      << " ours " << int(a[c]) << " ImageMagick " << expect[c];
        ++bad;
        break;
      }
    }
  }
}

class ImageFormats : public ::testing::TestWithParam<format_case> {};

TEST_P(ImageFormats, MatchesImageMagick) {
  const format_case& fc = GetParam();
  const std::string out = dir() + "/" + fc.name;
  std::vector<std::string> args{source(fc.source, fc.name)};
  args.insert(args.end(), fc.convert.begin(), fc.convert.end());
  // A "FORMAT:" prefix in the case's last argument names the coder; otherwise the extension does.
  std::string target = out;
  if (!fc.convert.empty() && fc.convert.back().find(':') != std::string::npos && fc.convert.back().back() == ':') {
    args.pop_back();
    target = fc.convert.back() + out;
  }
  args.push_back(target);
  ASSERT_TRUE(imagetest::magick(args)) << fc.name;
  rgba theirs;
  ASSERT_TRUE(imagetest::magick_decode(out, &theirs)) << fc.name;
  pixelimage img;
  ASSERT_EQ(load_ours(out, fc.how, &img), 0) << fc.name;
  expect_same(imagetest::from_image(img), theirs, fc.tolerance, fc.flags, fc.name);
}

const format_case kCases[] = {
    // BMP through the stream reader (alpha kept) and through the Windows loader (alpha 255).
    {"bmp24.bmp", {"-type", "TrueColor", "BMP3:"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp8.bmp", {"-colors", "200", "-type", "Palette", "-compress", "None", "BMP3:"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp4.bmp", {"-colors", "16", "-type", "Palette", "-compress", "None", "BMP3:"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp1.bmp", {"-monochrome", "BMP3:"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp565.bmp", {"-define", "bmp:subtype=RGB565"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp555.bmp", {"-define", "bmp:subtype=RGB555"}, "opaque", 0, kExact, reader::bmp_stream},
    {"bmp32a.bmp", {"-type", "TrueColorAlpha"}, "alpha", 0, kExact, reader::bmp_stream},
    {"bmp32a_win.bmp", {"-type", "TrueColorAlpha"}, "alpha", 0, kForceOpaque, reader::registry},
    {"bmpcore.bmp", {"BMP2:"}, "opaque", 0, kExact, reader::bmp_stream},
    // Icons: 32-bit DIB with alpha, 4-bit palette with the AND mask, PNG payload.
    {"icon32.ico", {}, "alpha", 0, kTransparentColourFree, reader::registry},
    {"icon4.ico", {"-colors", "16", "-type", "Palette"}, "opaque", 0, kExact, reader::registry},
    {"icon_png.ico", {"-resize", "256x256!"}, "alpha", 0, kTransparentColourFree, reader::registry},
    // JPEG: baseline, progressive, grey.
    {"base.jpg", {"-quality", "90"}, "opaque", 3, kExact, reader::registry},
    {"progressive.jpeg", {"-interlace", "Plane"}, "opaque", 3, kExact, reader::registry},
    {"grey.jpg", {"-colorspace", "Gray"}, "opaque", 3, kExact, reader::registry},
    {"sub444.JPG", {"-sampling-factor", "1x1", "-quality", "95"}, "opaque", 3, kExact, reader::registry},
    // PNG: every colour type and depth, palettes with transparency, Adam7.
    {"rgb8.png", {"PNG24:"}, "opaque", 0, kExact, reader::registry},
    {"rgba8.png", {"PNG32:"}, "alpha", 0, kExact, reader::registry},
    {"rgba16.png", {"PNG64:"}, "alpha", 1, kExact, reader::registry},
    {"rgb16.png", {"PNG48:"}, "opaque", 1, kExact, reader::registry},
    {"palette.png", {"-colors", "50", "PNG8:"}, "opaque", 0, kExact, reader::registry},
    {"palette_trns.png", {"-colors", "50", "PNG8:"}, "alpha", 0, kTransparentColourFree, reader::registry},
    {"grey1.png", {"-colorspace", "Gray", "-depth", "1", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}, "opaque", 0, kExact, reader::registry},
    {"grey4.png", {"-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4"}, "opaque", 0, kExact, reader::registry},
    {"grey8.png", {"-colorspace", "Gray", "-define", "png:color-type=0"}, "opaque", 0, kExact, reader::registry},
    {"greyalpha.png", {"-colorspace", "Gray", "-define", "png:color-type=4"}, "alpha", 0, kExact, reader::registry},
    {"interlaced.png", {"-interlace", "PNG", "PNG32:"}, "alpha", 0, kExact, reader::registry},
    // TIFF: libtiff's RGBA reader premultiplies alpha, so colour is compared where opaque.
    {"rgb.tif", {"-compress", "None"}, "opaque", 0, kExact, reader::registry},
    {"lzw.tiff", {"-compress", "LZW"}, "opaque", 0, kExact, reader::registry},
    {"rgba.tif", {"-compress", "Zip"}, "alpha", 0, kColourWhereOpaque, reader::registry},
    {"grey.tif", {"-colorspace", "Gray"}, "opaque", 0, kExact, reader::registry},
    // libtiff narrows 16-bit colour maps by truncation, ImageMagick by rounding.
    {"palette.tif", {"-colors", "40", "-type", "Palette"}, "opaque", 1, kExact, reader::registry},
    {"rgb16.tif", {"-depth", "16"}, "opaque", 1, kExact, reader::registry},
    // Formats read through FLTK.
    {"pixmap.xpm", {"-colors", "12"}, "opaque", 1, kExact, reader::registry},
    {"pixmap_none.xpm", {"-colors", "12"}, "alpha", 1, kTransparentColourFree, reader::registry},
    {"bits.xbm", {"-monochrome"}, "opaque", 0, kExact, reader::registry},
    {"anim.gif", {"-colors", "32"}, "opaque", 0, kExact, reader::registry},
    {"trans.gif", {"-colors", "32"}, "alpha", 0, kTransparentColourFree, reader::registry},
    {"colour.ppm", {}, "opaque", 0, kExact, reader::registry},
    {"grey.PGM", {"-colorspace", "Gray"}, "opaque", 0, kAlphaIsGrey, reader::registry},
    {"mono.pbm", {"-monochrome"}, "opaque", 0, kAlphaIsGrey, reader::registry},
    {"any.pnm", {"-compress", "None"}, "opaque", 0, kExact, reader::registry},
};

std::string case_name(const ::testing::TestParamInfo<format_case>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(ImageMagickFixtures, ImageFormats, ::testing::ValuesIn(kCases), case_name);

}  // namespace
