// Image handlers: BMP and icon decoding rules, JPEG and PNG options, PNG colour types beside
// ImageMagick, a viewer's pixel budget, writers checked by ImageMagick, TIFF specifics. The registry
// and the FLTK handler are tested with the back-ends (backends/tests).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagetestutil.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/imagio/dibcodec.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/imagio/imagio_bmp.h"
#include "sos/vekpix/imagio/imagio_dximg.h"
#include "sos/vekpix/imagio/imagio_jpeg.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "sos/vekpix/imagio/imagio_tiff.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/memstream.h"
#include "sos/vekpix/ptrarray.h"

namespace {

using bytes_t = std::vector<uint8_t>;

std::string dir() { return qx7test::output_dir("imagio"); }

uint32_t px(const pixelimage& img, int x, int y) {
  uint32_t v;
  std::memcpy(&v, img.pixels + static_cast<int64_t>(y) * img.stride + x, 4);
  return v;
}
void set_px(pixelimage* img, int x, int y, uint32_t v) {
  std::memcpy(img->pixels + static_cast<int64_t>(y) * img->stride + x, &v, 4);
}

// A reading stream over a copy of the bytes.
struct byte_source {
  explicit byte_source(const bytes_t& b) : data(b) {
    data.push_back(0);
    EXPECT_EQ(stream.SetBuffer(data.data(), data.size(), b.size()), 0);
  }
  bytes_t data;
  memstream stream;
};

bytes_t bytes_of(const dynstring& s) {
  const uint8_t* p = s.GetData();
  return bytes_t(p, p + s.GetLength());
}

// A w × h test image with distinct colours and alpha.
void make_pattern(pixelimage* img, int w, int h, bool with_alpha) {
  ASSERT_EQ(img->Allocate(w, h, nullptr), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = with_alpha ? static_cast<uint32_t>((x * 37 + y * 11) & 255) : 255;
      set_px(img, x, y, a << 24 | static_cast<uint32_t>(x * 13 & 255) << 16 | static_cast<uint32_t>(y * 29 & 255) << 8 |
                            static_cast<uint32_t>((x ^ y) * 7 & 255));
    }
}

// ---- BMP ----

TEST(BmpHandler, HeaderErrors) {
  pixelimage img;
  imagio_bmp bmp;
  bytes_t bn = {'B', 'N', 100, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  byte_source s1(bn);
  EXPECT_EQ(bmp.Load(&img, &s1.stream), 1);
  bytes_t small = {'B', 'M', 14, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  byte_source s2(small);
  EXPECT_EQ(bmp.Load(&img, &s2.stream), 31);
  EXPECT_EQ(bmp.Load(nullptr, &s2.stream), 1);
}

TEST(BmpHandler, SavesWholeHeaderAndReadsBack) {
  pixelimage img;
  make_pattern(&img, 2, 2, false);
  imagio_bmp bmp;
  dynstring out(nullptr, 0);
  ASSERT_EQ(bmp.Save(&img, &out, 0), 0);
  bytes_t f = bytes_of(out);
  ASSERT_EQ(f.size(), 54u + 16u);  // rows of 6 bytes padded to 8
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(get_le32(&f[2]), f.size());
  EXPECT_EQ(get_le32(&f[6]), 0u);
  EXPECT_EQ(get_le32(&f[10]), 54u);
  EXPECT_EQ(get_le32(&f[14]), 40u);
  EXPECT_EQ(get_le32(&f[18]), 2u);
  EXPECT_EQ(get_le32(&f[22]), 2u);
  EXPECT_EQ(get_le16(&f[26]), 1u);   // planes
  EXPECT_EQ(get_le16(&f[28]), 24u);  // bits
  EXPECT_EQ(get_le32(&f[30]), 0u);
  EXPECT_EQ(get_le32(&f[34]), 16u);  // image size
  EXPECT_EQ(get_le32(&f[46]), 0u);   // no palette
  pixelimage back;
  byte_source src(f);
  ASSERT_EQ(bmp.Load(&back, &src.stream), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(px(back, x, y), px(img, x, y));
}

// A 24-bit BMP of the pattern, and the same stored top-down.
bytes_t pattern_bmp(int w, int h) {
  pixelimage img;
  make_pattern(&img, w, h, false);
  bytes_t f;
  EXPECT_EQ(encode_bmp24(&img, &f), 0);
  return f;
}

TEST(BmpDecoder, TopDownRowsMatchBottomUp) {
  const int w = 5, h = 4;
  bytes_t f = pattern_bmp(w, h);
  bytes_t td = f;
  put_le32(&td[22], static_cast<uint32_t>(-h));
  const size_t row = 16;
  for (int y = 0; y < h; ++y) std::memcpy(&td[54 + y * row], &f[54 + (h - 1 - y) * row], row);
  pixelimage a, b;
  ASSERT_EQ(decode_bmp_file(&a, f.data(), f.size()), 0);
  ASSERT_EQ(decode_bmp_file(&b, td.data(), td.size()), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(px(a, x, y), px(b, x, y));
}

// An 8-bit 4 × 1 BMP with a palette of `colours` entries and the given indexes.
bytes_t palette_bmp(uint32_t colours, const uint8_t idx[4]) {
  bytes_t f(54 + colours * 4 + 4, 0);
  f[0] = 'B';
  f[1] = 'M';
  put_le32(&f[2], static_cast<uint32_t>(f.size()));
  put_le32(&f[10], 54 + colours * 4);
  put_le32(&f[14], 40);
  put_le32(&f[18], 4);
  put_le32(&f[22], 1);
  put_le16(&f[26], 1);
  put_le16(&f[28], 8);
  put_le32(&f[46], colours);
  for (uint32_t i = 0; i < colours; ++i) f[54 + 4 * i + 2] = static_cast<uint8_t>(100 + i);  // red
  std::memcpy(&f[54 + colours * 4], idx, 4);
  return f;
}

TEST(BmpDecoder, ChecksOffsetsPalettesAndSizes) {
  const uint8_t idx[4] = {0, 1, 5, 255};
  bytes_t f = palette_bmp(2, idx);
  pixelimage img;
  ASSERT_EQ(decode_bmp_file(&img, f.data(), f.size()), 0);
  EXPECT_EQ(px(img, 0, 0), 0xFF640000u);
  EXPECT_EQ(px(img, 1, 0), 0xFF650000u);
  EXPECT_EQ(px(img, 2, 0), 0xFF000000u);  // index beyond the palette: opaque black
  EXPECT_EQ(px(img, 3, 0), 0xFF000000u);

  struct bad {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;
  } cases[] = {
      {"pixel offset past the end", 10, 5000, true},
      {"pixel offset inside the header", 10, 20, true},
      {"palette larger than the file", 46, 100000, true},
      {"palette count near 2^32", 46, 0xFFFFFFF0u, true},
      {"width beyond the limit", 18, 16385, true},
      {"height beyond the limit", 22, 0x80000000u, true},
      {"zero width", 18, 0, true},
      {"rows beyond the data", 22, 3, true},
      {"unknown bit count", 28, 7, false},
      {"run-length compression", 30, 1, true},
      {"two planes", 26, 2, false},
  };
  for (const bad& c : cases) {
    bytes_t g = f;
    if (c.wide)
      put_le32(&g[c.at], c.value);
    else
      put_le16(&g[c.at], c.value);
    pixelimage out;
    EXPECT_NE(decode_bmp_file(&out, g.data(), g.size()), 0) << c.what;
  }
}

// ---- Icons and cursors ----

// An ICO (or CUR) of one 8 × 2 DIB image: bits per pixel `bits`, colour rows and AND mask rows given
// top row first.
bytes_t make_icon(uint16_t type, int bits, const std::vector<bytes_t>& colour_rows, const uint8_t mask_rows[2]) {
  const int w = 8, h = 2;
  const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
  const size_t row = ((w * bits + 31) / 32) * 4;
  bytes_t dib(40 + colours * 4, 0);
  put_le32(&dib[0], 40);
  put_le32(&dib[4], w);
  put_le32(&dib[8], h * 2);
  put_le16(&dib[12], 1);
  put_le16(&dib[14], static_cast<uint16_t>(bits));
  if (colours >= 2) {
    dib[40 + 4 + 0] = 0xFF;  // entry 1: white
    dib[40 + 4 + 1] = 0xFF;
    dib[40 + 4 + 2] = 0xFF;
  }
  for (int y = h - 1; y >= 0; --y) {
    bytes_t r = colour_rows[y];
    r.resize(row, 0);
    dib.insert(dib.end(), r.begin(), r.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    bytes_t m(4, 0);
    m[0] = mask_rows[y];
    dib.insert(dib.end(), m.begin(), m.end());
  }
  bytes_t f(22, 0);
  put_le16(&f[2], type);
  put_le16(&f[4], 1);
  f[6] = w;
  f[7] = h;
  put_le32(&f[14], static_cast<uint32_t>(dib.size()));
  put_le32(&f[18], 22);
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

// A 52-byte header holds three colour masks: asking for an alpha mask too (compression 6) reads nothing
// past the header (the bytes after it belong to the pixels, or to no one).
TEST(BmpDecoder, ThreeMaskHeaderReadsNoAlphaMaskBeyondIt) {
  bytes_t h(56, 0);
  const uint32_t fields[] = {52, 2, 2, 0x00200001, 6};  // size, width, height, planes 1 + 32 bits, compression
  for (size_t i = 0; i < 5; ++i) std::memcpy(h.data() + 4 * i, &fields[i], 4);
  const uint32_t masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFFFFFFFF};  // the last lies past the header
  std::memcpy(h.data() + 40, masks, sizeof masks);
  dibheader d;
  ASSERT_EQ(read_dib_header(h.data(), 52, &d), 0);
  EXPECT_EQ(d.masks[0], 0x00FF0000u);
  EXPECT_EQ(d.masks[2], 0x000000FFu);
  EXPECT_EQ(d.masks[3], 0u);
}

TEST(IconDecoder, MonochromeIconTakesAlphaFromTheMask) {
  // Row 0: left half white, right half black; row 1 all white. Mask: row 0 right half transparent.
  const uint8_t mask[2] = {0x0F, 0x00};
  for (uint16_t type : {1, 2}) {  // icon, cursor
    bytes_t f = make_icon(type, 1, {{0xF0}, {0xFF}}, mask);
    pixelimage img;
    ASSERT_EQ(decode_windows_image(&img, f.data(), f.size(), true), 0);
    ASSERT_EQ(img.width, 8);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(px(img, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(px(img, 7, 0), 0x00000000u);
    EXPECT_EQ(px(img, 5, 1), 0xFFFFFFFFu);
  }
  // A mask without one opaque pixel is ignored: everything opaque.
  const uint8_t all[2] = {0xFF, 0xFF};
  bytes_t f = make_icon(1, 1, {{0xF0}, {0x0F}}, all);
  pixelimage img;
  ASSERT_EQ(decode_icon(&img, f.data(), f.size()), 0);
  EXPECT_EQ(px(img, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px(img, 0, 1), 0xFF000000u);
}

TEST(IconDecoder, ThirtyTwoBitAlphaRules) {
  const uint8_t mask[2] = {0x80, 0x00};  // pixel (0, 0) transparent
  auto row_of = [](uint8_t alpha) {
    bytes_t r;
    for (int x = 0; x < 8; ++x) r.insert(r.end(), {10, 20, 30, alpha});
    return r;
  };
  // Alpha below 65 everywhere: the icon's alpha is not its own, the mask decides.
  bytes_t low = make_icon(1, 32, {row_of(64), row_of(0)}, mask);
  pixelimage a;
  ASSERT_EQ(decode_icon(&a, low.data(), low.size()), 0);
  EXPECT_EQ(px(a, 0, 0), 0x001E140Au);
  EXPECT_EQ(px(a, 1, 0), 0xFF1E140Au);
  // One alpha of 65 or more: the icon's own alpha stays, the mask is not used.
  bytes_t own = make_icon(1, 32, {row_of(65), row_of(0)}, mask);
  pixelimage b;
  ASSERT_EQ(decode_icon(&b, own.data(), own.size()), 0);
  EXPECT_EQ(px(b, 0, 0), 0x411E140Au);
  EXPECT_EQ(px(b, 0, 1), 0x001E140Au);
}

TEST(BmpHandler, NamedIconGoesToTheWindowsLoaderWithoutReadingTheStream) {
  const std::string path = dir() + "/named.ico";
  const uint8_t mask[2] = {0x00, 0x00};
  bytes_t f = make_icon(1, 1, {{0xFF}, {0x00}}, mask);
  ASSERT_TRUE(qx7test::write_file(path, std::string(f.begin(), f.end())));
  pixelimage img;
  (void)img.name.SetText(path.c_str());
  byte_source untouched(bytes_t{'B', 'M', 1, 2, 3});
  imagio_bmp bmp;
  ASSERT_EQ(bmp.Load(&img, &untouched.stream), 0);
  EXPECT_EQ(untouched.stream.GetPosition(), 0u);
  EXPECT_EQ(px(img, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px(img, 0, 1), 0xFF000000u);
}

TEST(WindowsLoader, ByNameAndExtension) {
  pixelimage img;
  EXPECT_EQ(load_windows_image(&img, ""), 32);
  EXPECT_EQ(load_windows_image(nullptr, "a.bmp"), 32);
  EXPECT_EQ(load_windows_image(&img, "picture.png"), 1);
  EXPECT_EQ(load_windows_image(&img, (dir() + "/missing.ico").c_str()), 1);
  imagio_dximg dx;
  EXPECT_EQ(dx.Load(&img, nullptr), 32);
  const std::string path = dir() + "/cursor.CUR";
  const uint8_t mask[2] = {0x00, 0x00};
  bytes_t f = make_icon(2, 1, {{0xAA}, {0x55}}, mask);
  ASSERT_TRUE(qx7test::write_file(path, std::string(f.begin(), f.end())));
  (void)img.name.SetText(path.c_str());
  ASSERT_EQ(dx.Load(&img, nullptr), 0);
  EXPECT_EQ(px(img, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px(img, 1, 0), 0xFF000000u);
}

// ---- JPEG ----

bytes_t save_jpeg(pixelimage* img, int quality) {
  imagio_jpeg j;
  dynstring out(nullptr, 0);
  EXPECT_EQ(j.Save(img, &out, quality), 0);
  return bytes_of(out);
}

TEST(JpegHandler, QualityIsClamped) {
  pixelimage img;
  make_pattern(&img, 16, 8, false);
  EXPECT_EQ(save_jpeg(&img, 0), save_jpeg(&img, 90));
  EXPECT_EQ(save_jpeg(&img, 150), save_jpeg(&img, 100));
  EXPECT_NE(save_jpeg(&img, 10), save_jpeg(&img, 90));
}

// The handler hands the pixels to the library as they lie; the file must be the one the library makes
// from the same colours as RGB rows (odd sizes, several qualities, a cropped view whose rows are apart).
TEST(JpegHandler, SameFileAsFromRgbRows) {
  pixelimage whole;
  make_pattern(&whole, 203, 117, true);
  pixelimage view;
  view.ViewOf(&whole);
  intrect r;
  r.x1 = 5;
  r.y1 = 3;
  r.x2 = 150;
  r.y2 = 100;
  ASSERT_EQ(view.Crop(&r), 0);
  ASSERT_NE(view.stride, view.width);
  std::vector<std::unique_ptr<pixelimage>> small;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {17, 1}, {1, 17}, {16, 16}, {33, 35}}) {
    small.push_back(std::make_unique<pixelimage>());
    make_pattern(small.back().get(), w, h, false);
  }
  std::vector<pixelimage*> images = {&whole, &view};
  for (auto& s : small) images.push_back(s.get());
  for (pixelimage* img : images)
    for (int quality : {1, 75, 90, 100}) {
      std::vector<uint8_t> rgb;
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const uint32_t px = img->Row(y)[x];
          rgb.insert(rgb.end(), {static_cast<uint8_t>(px >> 16), static_cast<uint8_t>(px >> 8), static_cast<uint8_t>(px)});
        }
      dynstring expect(nullptr, 0);
      ASSERT_EQ(jpeg_compress_rgb(&expect, quality, rgb.data(), img->width, img->height), 0);
      EXPECT_EQ(save_jpeg(img, quality), bytes_of(expect)) << img->width << " " << quality;
    }
}

TEST(JpegHandler, FixedSizeAndTruncatedData) {
  pixelimage img;
  make_pattern(&img, 24, 16, false);
  bytes_t f = save_jpeg(&img, 90);
  imagio_jpeg j;
  pixelimage other;
  ASSERT_EQ(other.Allocate(10, 10, nullptr), 0);
  j.fixedsize = true;
  byte_source s1(f);
  EXPECT_EQ(j.Load(&other, &s1.stream), 1);
  EXPECT_EQ(other.width, 10);
  pixelimage same;
  ASSERT_EQ(same.Allocate(24, 16, nullptr), 0);
  byte_source s2(f);
  EXPECT_EQ(j.Load(&same, &s2.stream), 0);
  // Data cut after the headers still decodes: the reader supplies the end marker.
  j.fixedsize = false;
  size_t sos = 0;
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xDA) sos = i;
  ASSERT_GT(sos, 0u);
  bytes_t cut(f.begin(), f.begin() + static_cast<long>(sos + 40));
  byte_source s3(cut);
  pixelimage part;
  EXPECT_EQ(j.Load(&part, &s3.stream), 0);
  EXPECT_EQ(part.width, 24);
  EXPECT_EQ(part.height, 16);
}

TEST(JpegHandler, FixedSizeFillsAViewInPlace) {
  pixelimage src;
  make_pattern(&src, 20, 12, false);
  bytes_t f = save_jpeg(&src, 95);
  pixelimage frame;
  ASSERT_EQ(frame.Allocate(30, 12, nullptr), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x) set_px(&frame, x, y, 0x12345678u);
  pixelimage view;
  view.ViewOf(&frame);
  view.width = 20;  // rows 30 pixels apart
  imagio_jpeg j;
  j.fixedsize = true;
  byte_source s(f);
  ASSERT_EQ(j.Load(&view, &s.stream), 0);
  EXPECT_EQ(view.pixels, frame.pixels);
  // The same pixels as a plain decode into a new image; the columns beyond the view untouched.
  pixelimage plain;
  imagio_jpeg k;
  byte_source s2(f);
  ASSERT_EQ(k.Load(&plain, &s2.stream), 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) EXPECT_EQ(px(view, x, y), px(plain, x, y));
    for (int x = 20; x < 30; ++x) EXPECT_EQ(px(frame, x, y), 0x12345678u);
  }
}

// The RGB rows decoded into a stream are the pixels the handler's Load gives; an output that takes only
// some of the rows fails the decoding with its error and holds those rows, whole and in order.
TEST(JpegDecoder, RgbRowsIntoAStreamAndAnOutputThatRefusesRows) {
  constexpr int kW = 37, kH = 29;
  pixelimage src;
  make_pattern(&src, kW, kH, false);
  const bytes_t f = save_jpeg(&src, 80);
  const size_t row = kW * 3;

  byte_source in(f);
  dynstring all(nullptr, 0);
  int w = 0, h = 0;
  ASSERT_EQ(jpeg_decompress_rgb(&in.stream, &all, &w, &h), 0);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  const bytes_t rgb = bytes_of(all);
  ASSERT_EQ(rgb.size(), row * kH);
  pixelimage loaded;
  imagio_jpeg j;
  byte_source in2(f);
  ASSERT_EQ(j.Load(&loaded, &in2.stream), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &rgb[y * row + x * 3];
      ASSERT_EQ(px(loaded, x, y), 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) << x << "," << y;
    }

  // A memory stream keeps a byte for its closing zero: rows * row + 1 bytes hold `rows` rows.
  for (size_t rows : {size_t{0}, size_t{1}, size_t{5}, size_t{kH - 1}}) {
    bytes_t block(rows * row + 1 + row / 2);  // half a row more: a row goes in whole or not at all
    memstream out;
    ASSERT_EQ(out.SetBuffer(block.data(), block.size(), 0), 0);
    byte_source in3(f);
    w = h = -1;
    EXPECT_EQ(jpeg_decompress_rgb(&in3.stream, &out, &w, &h), VX_NOROOM) << rows;
    EXPECT_EQ(w, -1);
    EXPECT_EQ(out.GetLength(), rows * row) << rows;
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + static_cast<long>(rows * row), rgb.begin())) << rows;
  }
}

TEST(JpegHandler, CmykIsRefused) {
  const std::string path = dir() + "/cmyk.jpg";
  ASSERT_TRUE(imagetest::magick({"-size", "16x16", "gradient:red-blue", "-colorspace", "CMYK", path}));
  std::string b;
  ASSERT_TRUE(qx7test::read_file(path, &b));
  byte_source s(bytes_t(b.begin(), b.end()));
  pixelimage img;
  imagio_jpeg j;
  EXPECT_EQ(j.Load(&img, &s.stream), 31);
}

// ---- PNG ----

TEST(PngHandler, SignatureAndFixedSize) {
  pixelimage img;
  imagio_png p;
  byte_source bad(bytes_t{'G', 'I', 'F', '8', '9', 'a'});
  EXPECT_EQ(p.Load(&img, &bad.stream), 1);
  byte_source tiny(bytes_t{0x89, 'P'});
  EXPECT_EQ(p.Load(&img, &tiny.stream), 1);
  make_pattern(&img, 9, 7, true);
  dynstring out(nullptr, 0);
  ASSERT_EQ(p.Save(&img, &out, 0), 0);
  pixelimage other;
  ASSERT_EQ(other.Allocate(7, 9, nullptr), 0);
  p.fixedsize = true;
  byte_source s(bytes_of(out));
  EXPECT_EQ(p.Load(&other, &s.stream), 1);
}

TEST(PngHandler, SaveLeavesACroppedViewUnchanged) {
  pixelimage big;
  make_pattern(&big, 12, 6, true);
  pixelimage view;
  view.ViewOf(&big);
  view.width = 5;  // a view narrower than its stride
  std::vector<uint32_t> before;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) before.push_back(px(big, x, y));
  imagio_png p;
  dynstring out(nullptr, 0);
  ASSERT_EQ(p.Save(&view, &out, 0), 0);
  size_t i = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(px(big, x, y), before[i++]);
  pixelimage back;
  byte_source s(bytes_of(out));
  ASSERT_EQ(p.Load(&back, &s.stream), 0);
  ASSERT_EQ(back.width, 5);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px(back, x, y), px(big, x, y));
}

// Every colour type, depth and interlacing decodes to the pixels ImageMagick reads from the same file
// (16-bit samples within one step: ImageMagick rounds where the reader keeps the high byte).
TEST(PngHandler, EveryColourTypeAsImageMagickReadsIt) {
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick missing";
  pixelimage img;
  make_pattern(&img, 23, 17, true);
  dynstring out(nullptr, 0);
  imagio_png p;
  ASSERT_EQ(p.Save(&img, &out, 0), 0);
  const std::string source = dir() + "/colour_source.png";
  const bytes_t f = bytes_of(out);
  ASSERT_TRUE(qx7test::write_file(source, std::string(f.begin(), f.end())));
  struct colour_case {
    const char* name;
    std::vector<std::string> args;
    int tolerance;
    const char* format = "";  // ImageMagick's output format prefix
  } cases[] = {
      {"bilevel", {"-alpha", "off", "-type", "Bilevel", "-depth", "1"}, 0},
      {"gray4", {"-alpha", "off", "-colorspace", "Gray", "-depth", "4"}, 0},
      {"gray8", {"-alpha", "off", "-colorspace", "Gray", "-define", "png:color-type=0"}, 0},
      {"grayalpha", {"-colorspace", "Gray", "-define", "png:color-type=4"}, 0},
      {"palette", {"-alpha", "off", "-colors", "16", "-define", "png:color-type=3"}, 0},
      {"palette_trns", {"-channel", "A", "-threshold", "50%", "+channel", "-colors", "16"}, 0, "PNG8:"},
      {"rgb16", {"-alpha", "off", "-depth", "16", "-define", "png:color-type=2"}, 1},
      {"rgba16", {"-depth", "16", "-define", "png:color-type=6"}, 1},
      {"interlaced", {"-interlace", "PNG", "-define", "png:color-type=6"}, 0},
  };
  for (const colour_case& c : cases) {
    const std::string path = dir() + "/colour_" + c.name + ".png";
    std::vector<std::string> args{source};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.format + path);
    ASSERT_TRUE(imagetest::magick(args)) << c.name;
    imagetest::rgba theirs;
    ASSERT_TRUE(imagetest::magick_decode(path, &theirs)) << c.name;
    std::string bytes;
    ASSERT_TRUE(qx7test::read_file(path, &bytes)) << c.name;
    pixelimage back;
    byte_source s(bytes_t(bytes.begin(), bytes.end()));
    ASSERT_EQ(p.Load(&back, &s.stream), 0) << c.name;
    const imagetest::rgba ours = imagetest::from_image(back);
    ASSERT_EQ(ours.w, theirs.w) << c.name;
    ASSERT_EQ(ours.px.size(), theirs.px.size()) << c.name;
    for (size_t i = 0; i < ours.px.size(); ++i)
      ASSERT_NEAR(ours.px[i], theirs.px[i], c.tolerance) << c.name << " byte " << i;
  }
}

// A viewer's pixel budget refuses a picture from its header alone, and says that the budget refused it.
TEST(ImageBudget, RefusesFromTheHeaderAndSaysWhy) {
  // Headers of a 16384 x 16384 PNG and BMP without their pixels.
  auto be32 = [](bytes_t* b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  bytes_t png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  be32(&png, 13);
  const size_t ihdr = png.size();
  png.insert(png.end(), {'I', 'H', 'D', 'R'});
  be32(&png, 16384);
  be32(&png, 16384);
  png.insert(png.end(), {8, 6, 0, 0, 0});
  be32(&png, static_cast<uint32_t>(crc32(0, png.data() + ihdr, 17)));
  // The pixels' chunk begins (the reader takes the header once it reaches it), and ends at once.
  be32(&png, 0);
  png.insert(png.end(), {'I', 'D', 'A', 'T'});
  be32(&png, static_cast<uint32_t>(crc32(0, png.data() + png.size() - 4, 4)));
  bytes_t bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[2] = 54;  // the file's size
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[19] = 0x40;  // width 16384
  bmp[23] = 0x40;  // height 16384
  bmp[26] = 1;
  bmp[28] = 24;
  struct budget_case {
    const char* name;
    bytes_t file;
    std::unique_ptr<imagio> reader;
  };
  budget_case cases[2] = {{"png", png, std::make_unique<imagio_png>()}, {"bmp", bmp, std::make_unique<imagio_bmp>()}};
  for (budget_case& c : cases) {
    {
      file_image_budget_scope budget(int64_t{8192} * 8192);
      pixelimage img;
      byte_source s(c.file);
      EXPECT_NE(c.reader->Load(&img, &s.stream), 0) << c.name;
      EXPECT_TRUE(file_image_over_budget) << c.name;
      EXPECT_LE(img.width, 1) << c.name;
    }
    EXPECT_EQ(file_image_pixel_budget, 0) << c.name;
  }
  // Within the budget nothing is said.
  {
    file_image_budget_scope budget(int64_t{8192} * 8192);
    pixelimage img;
    make_pattern(&img, 9, 7, true);
    dynstring out(nullptr, 0);
    imagio_png p;
    ASSERT_EQ(p.Save(&img, &out, 0), 0);
    byte_source s(bytes_of(out));
    EXPECT_EQ(p.Load(&img, &s.stream), 0);
    EXPECT_FALSE(file_image_over_budget);
  }
}

// ---- Writers checked by ImageMagick ----

struct writer_case {
  const char* file;
  imagio* (*make)();
  const char* identify;  // expected "%m %w %h %[channels]"
  bool lossless;
  bool alpha;
};

TEST(ImageWriters, ReadByImageMagickAndBackByUs) {
  writer_case cases[] = {
      {"written.bmp", [] { return static_cast<imagio*>(new imagio_bmp()); }, "BMP3 37 23 srgb", true, false},
      {"written.jpg", [] { return static_cast<imagio*>(new imagio_jpeg()); }, "JPEG 37 23 srgb", false, false},
      {"written.png", [] { return static_cast<imagio*>(new imagio_png()); }, "PNG 37 23 srgba", true, true},
  };
  for (const writer_case& c : cases) {
    pixelimage img;
    make_pattern(&img, 37, 23, c.alpha);
    std::unique_ptr<imagio> h(c.make());
    dynstring out(nullptr, 0);
    ASSERT_EQ(h->Save(&img, &out, 90), 0) << c.file;
    const bytes_t f = bytes_of(out);
    const std::string path = dir() + "/" + c.file;
    ASSERT_TRUE(qx7test::write_file(path, std::string(f.begin(), f.end())));
    std::string id;
    ASSERT_EQ(qx7test::run_tool({"identify", "-format", "%m %w %h %[channels]", path}, &id), 0);
    EXPECT_EQ(id, c.identify) << c.file;
    imagetest::rgba theirs;
    ASSERT_TRUE(imagetest::magick_decode(path, &theirs));
    pixelimage back;
    byte_source s(f);
    ASSERT_EQ(h->Load(&back, &s.stream), 0) << c.file;
    imagetest::rgba ours = imagetest::from_image(back);
    imagetest::rgba source = imagetest::from_image(img);
    ASSERT_EQ(ours.px.size(), source.px.size());
    for (size_t i = 0; i < ours.px.size(); ++i) {
      if (c.lossless) {
        ASSERT_EQ(ours.px[i], source.px[i]) << c.file << " byte " << i;
        ASSERT_EQ(theirs.px[i], source.px[i]) << c.file << " byte " << i << " (ImageMagick)";
      } else {
        ASSERT_NEAR(ours.px[i], theirs.px[i], 3) << c.file << " byte " << i;
      }
    }
  }
}

// ---- TIFF and FLTK ----

TEST(TiffHandler, NameAndMemory) {
  pixelimage img;
  imagio_tiff t;
  EXPECT_EQ(t.Load(&img, nullptr), 32);
  EXPECT_EQ(t.Save(&img, nullptr, 0), 1);
  (void)img.name.SetText((dir() + "/none.tif").c_str());
  EXPECT_EQ(t.Load(&img, nullptr), 1);
  // The first file row is the image's row 0, and red, green and blue land in their places.
  const std::string path = dir() + "/rows.tif";
  ASSERT_TRUE(imagetest::magick({"-size", "1x2", "xc:red", "-fill", "blue", "-draw", "point 0,1", "-compress", "None",
                                 "-type", "TrueColor", path}));
  std::string b;
  ASSERT_TRUE(qx7test::read_file(path, &b));
  pixelimage m;
  ASSERT_EQ(tiff_decode_memory(&m, reinterpret_cast<const uint8_t*>(b.data()), b.size()), 0);
  EXPECT_EQ(px(m, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(px(m, 0, 1), 0xFF0000FFu);
}

}  // namespace
