// The image registry as the program builds it (with the FLTK handler of the back-ends in its place),
// and the FLTK handler's specifics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sos/vekpix/backends/imagio_fltk.h"
#include "sos/vekpix/backends/tests/backends_fixture.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagio/imagio.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/ptrarray.h"
#include "tests/support/testsupport.h"

namespace {

// Checks which handler the image registry picks for a path, then drives the FLTK handler directly.
// Lookups pass an ownedarray that collects the handlers found, so it must outlive the pointers
// used here. The handler tests feed tiny hand-written PGM and XPM images, so each expected pixel
// can be worked out from the text.
std::string dir() { return qx7test::output_dir("imagio_fltk"); }

// Here x and stride count whole pixels, not bytes. There is no bounds check, so callers must pass
// coordinates inside the image.
uint32_t px(const pixelimage& img, int x, int y) {
  uint32_t v;
  std::memcpy(&v, img.pixels + static_cast<int64_t>(y) * img.stride + x, 4);
  return v;
}

// ---- Registry ----

TEST(ImageRegistry, FindsHandlersByExtension) {
  ownedarray owner;
  struct row {
    const char* path;
    const char* name;
    bool writing;
    const char* expect;  // null: no handler
  } rows[] = {
      {"out.JPG", nullptr, true, "jpeg"},   {"out.tif", nullptr, true, nullptr}, {"scan.TIFF", nullptr, false, "tiff"},
      {"icon.ico", nullptr, false, "bmp"},  {"icon.ico", "dximg", false, "dximg"}, {"a.PNG", "", false, "png"},
      {"a.gif", "FLTK", false, "fltk"},     {"a.gif", "png", false, nullptr},    {"a.bmpx", nullptr, false, nullptr},
      // By the name's end, whatever the folders are called or the name holds before it.
      {"shots.png/still.png", nullptr, true, "png"}, {"a.jpg.jpg", nullptr, true, "jpeg"},
  };
  // Extension and name must both match: "a.gif" with "png" finds nothing. An empty name acts like
  // null, and the writing flag alone can rule a format out, as with "out.tif".
  for (const row& r : rows) {
    imagio* h = create_image_handler(&owner, r.path, r.name, r.writing);
    if (r.expect == nullptr) {
      EXPECT_EQ(h, nullptr) << r.path;
    } else {
      ASSERT_NE(h, nullptr) << r.path;
      EXPECT_STREQ(h->GetClassName(), r.expect) << r.path;
      EXPECT_FALSE(h->fixedsize);
    }
  }
}

TEST(ImageRegistry, StarReturnsFirstAndKeepsEveryMatch) {
  ownedarray owner;
  imagio* h = create_image_reader(&owner, "a.bmp", "*");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->GetClassName(), "bmp");
  rootobject** items = nullptr;
  uint64_t count = 0;
  ASSERT_EQ(array_items(&owner, &items, &count), 0);
  // Two handlers accept .bmp, and both stay in the array although the call returns just one.
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(static_cast<imagio*>(items[1])->GetClassName(), "dximg");
}

TEST(ImageRegistry, ExtensionLists) {
  auto join = [](const char** l) {
    std::string s;
    for (; *l; ++l) s += std::string(*l) + " ";
    return s;
  };
  // The lists end with a null pointer, and join puts a space after each entry, hence the trailing
  // space.
  EXPECT_EQ(join(image_write_extensions()), ".bmp .jpg .jpe .jpeg .png ");
  EXPECT_EQ(join(image_read_extensions()),
            ".bmp .ico .cur .jpg .jpe .jpeg .png .tif .tiff .xpm .xbm .pnm .pbm .pgm .ppm .gif ");
}

TEST(FltkHandler, NamesAndTextHelpers) {
  pixelimage img;
  imagio_fltk f;
  dynstring dummy(nullptr, 0);
  (void)img.name.SetText("picture.BMP");
  EXPECT_EQ(f.Load(&img, &dummy), 1);
  // The name still ends in .BMP, so 32 rather than 1 shows that a null stream is reported ahead of
  // an unsupported extension.
  EXPECT_EQ(f.Load(&img, nullptr), 32);
  // Zero means a match, as with strcmp; the last argument turns on case-insensitive comparison.
  EXPECT_EQ(ends_with("a.PGM", ".pgm", true), 0);
  EXPECT_NE(ends_with("a.PGM", ".pgm", false), 0);
  EXPECT_EQ(ends_with("gm", ".pgm", true), 1);
  // 15 * 16 + 15 = 255. A character that is no hex digit counts as 0, so 'x','1' gives 1.
  EXPECT_EQ(hex_pair_value('f', 'F'), 255);
  EXPECT_EQ(hex_pair_value('x', '1'), 1);
  // A name ending in .PGM goes to the PNM reader: grey values become alpha too.
  const std::string path = dir() + "/g.PGM";
  // The explicit length 13 (11 header bytes, 2 pixels) keeps the zero pixel, which would otherwise
  // end the string.
  ASSERT_TRUE(qx7test::write_file(path, std::string("P5 2 1 255\n\x00\x80", 13)));
  (void)img.name.SetText(path.c_str());
  ASSERT_EQ(f.Load(&img, &dummy), 0);
  EXPECT_EQ(px(img, 0, 0), 0x00000000u);
  EXPECT_EQ(px(img, 1, 0), 0x80808080u);
}

TEST(FltkHandler, XpmColours) {
  // The header means 6 wide, 1 high, 6 colours, 1 character per pixel.
  const std::string xpm =
      "/* XPM */\nstatic char *x[] = {\n\"6 1 6 1\",\n"
      "\"a c #FF000000FFFF\",\n\"b c red\",\n\"n c None\",\n\"g c #00ff00\",\n\"w s bg c White\",\n"
      "\"k c Navy\",\n\"abngwk\"};\n";
  pixelimage img;
  ASSERT_EQ(fltk_decode_memory(&img, reinterpret_cast<const uint8_t*>(xpm.data()), xpm.size(), "m.xpm"), 0);
  ASSERT_EQ(img.width, 6);
  // Each 16-bit component is reduced to 8 bits: FF00, 0000, FFFF become FF, 00, FF.
  EXPECT_EQ(px(img, 0, 0), 0xFFFF00FFu);
  EXPECT_EQ(px(img, 1, 0), 0xFFFF0000u);  // a name from the colour table, not transparent
  // Only alpha is compared, as the colour beneath a transparent pixel is left open.
  EXPECT_EQ(px(img, 2, 0) >> 24, 0u);
  EXPECT_EQ(px(img, 3, 0), 0xFF00FF00u);
  EXPECT_EQ(px(img, 4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(px(img, 5, 0), 0xFF000080u);
}

}  // namespace
