// System fonts: points at 96 dots per inch, weights and styles, faces found through fontconfig, GDI-style
// measures and white text that touches only glyph pixels.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "kernel/knamedlist.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/draw/winfont.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {
// Several checks compare exact family and style names, so they depend on this family being
// installed.
const char* const kFamily = "DejaVu Sans";

// The defaults ask for weight 500, upright and without underline. A failed load is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value; the pointer still comes
// back. It is taken from m, which the callers keep in scope.
winfont* loaded(made& m, int32_t points, double bold = 0.5, double italic = 0, double underline = 0) {
  auto* f = m.as<winfont>();
  EXPECT_NE(f, nullptr);
  if (f) EXPECT_EQ(f->Load(kFamily, points, bold, italic, underline), K_OK);
  return f;
}

// Returns void so that ASSERT can be used. A failure leaves only this helper, not the test that
// called it.
void start() {
  gtest_grafix::setup();
  ASSERT_NE(register_winfont_module(), nullptr);
}
}  // namespace

TEST(Winfont, PointsWeightsAndStyleThresholds) {
  struct size_row {
    int32_t points, pixels;
  } sizes[] = {{12, 16}, {1, 1}, {9, 12}, {10, 13}, {11, 15}, {72, 96}, {-12, -16}};
  for (const size_row& r : sizes) EXPECT_EQ(winfont_pixel_height(r.points), r.pixels) << r.points;
  struct weight_row {
    double bold;
    int32_t weight;
  } weights[] = {{0.5, 500}, {1.0, 999}, {1.7, 999}, {-1, 0}, {0, 0}, {0.7, 700}, {0.9999, 999}};
  for (const weight_row& r : weights) EXPECT_EQ(winfont_weight(r.bold), r.weight) << r.bold;
  EXPECT_FALSE(winfont_style_on(0.1));
  EXPECT_TRUE(winfont_style_on(0.11));
  EXPECT_FALSE(winfont_style_on(0));
}

TEST(Winfont, ModuleAnnouncesTheSystemFamilies) {
  start();
  // The module start runs once, so repeated calls must give the same class record.
  EXPECT_EQ(register_winfont_module(), register_winfont_module());
  kstring cls;
  ASSERT_EQ(font_class_registry().Get(kFamily, &cls), K_OK) << "fonts-dejavu-core is installed";
  EXPECT_STREQ(cls.GetText(), "winfont");
}

TEST(Winfont, LoadsByFamilyWeightAndSlant) {
  start();
  made m("winfont");
  auto* f = m.as<winfont>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Load(nullptr, 12, 0.5, 0, 0), K_BADARG);
  EXPECT_EQ(f->Load("", 12, 0.5, 0, 0), K_BADARG);
  EXPECT_EQ(f->Load(kFamily, 0, 0.5, 0, 0), K_BADARG);
  EXPECT_EQ(f->GetHeight(), 0);  // a failed load leaves no font
  EXPECT_EQ(f->TextWidth("abc"), 0);

  // A value of exactly 0.1 is not above the threshold, so italic and underline both stay off.
  ASSERT_EQ(f->Load(kFamily, 12, 0.5, 0.1, 0.1), K_OK);
  EXPECT_EQ(f->GetPixelHeight(), 16);
  EXPECT_EQ(f->GetWeight(), 500);
  EXPECT_FALSE(f->IsItalic());
  EXPECT_FALSE(f->IsUnderlined());
  EXPECT_EQ(f->Face()->GetPixelSize(), 16);
  EXPECT_STREQ(f->Face()->Face()->family_name, "DejaVu Sans");
  EXPECT_STREQ(f->Face()->Face()->style_name, "Book");

  // Bold and italic are matched to the family's own files: nothing to synthesise.
  ASSERT_EQ(f->Load(kFamily, 12, 1.0, 0.11, 0), K_OK);
  EXPECT_EQ(f->GetWeight(), 999);
  EXPECT_TRUE(f->IsItalic());
  EXPECT_STREQ(f->Face()->Face()->style_name, "Bold Oblique");
  EXPECT_FALSE(f->EmboldensGlyphs());
  EXPECT_FALSE(f->ShearsGlyphs());

  EXPECT_EQ(f->Unload(), K_OK);
  EXPECT_EQ(f->GetHeight(), 0);
}

TEST(Winfont, MeasuresLikeTheGdiExtent) {
  start();
  made m("winfont");
  // 30 points are 30 × 96 / 72 = 40 pixels.
  winfont* f = loaded(m, 30);
  ASSERT_NE(f, nullptr);
  FT_Face face = f->Face()->Face();
  // FreeType gives these metrics in 64ths of a pixel, and the descender is negative, so
  // subtracting it adds the part below the baseline.
  const int32_t height = static_cast<int32_t>((face->size->metrics.ascender - face->size->metrics.descender) / 64);
  EXPECT_EQ(f->GetHeight(), height);
  EXPECT_EQ(f->GetBaseline(), f->GetHeight());
  EXPECT_GT(height, f->GetPixelHeight());  // a character height: the cell is taller
  // Widths are the advance extent plus a quarter: 40 -> 50.
  for (const char* text : {"i", "0WA", "Hello, world", "\xE4\xF6\xFC"}) {
    int32_t cx = 0;
    for (const char* p = text; *p; p++) {
      // Bytes are taken as character codes 0 to 255. Without the cast, 0xE4 would be negative
      // where char is signed.
      ASSERT_EQ(FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_DEFAULT), 0);
      // Each advance is rounded to whole pixels before it is added, as ExtentWidth does; rounding
      // only the sum could give another width.
      cx += static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    }
    EXPECT_EQ(f->ExtentWidth(text), cx) << text;
    EXPECT_EQ(f->TextWidth(text), cx + cx / 4) << text;
  }
  int32_t forty = 0;
  std::string text;
  while (f->ExtentWidth(text.c_str()) < 40) text += "i";
  forty = f->ExtentWidth(text.c_str());
  // The text grows by one glyph at a time and may step over 40, so the worked value is checked
  // only when the width lands on it exactly.
  if (forty == 40) EXPECT_EQ(f->TextWidth(text.c_str()), 50);
  EXPECT_EQ(f->TextWidth(""), 0);
  EXPECT_EQ(f->TextWidth(nullptr), 0);
}

TEST(Winfont, RendersWhiteTouchingOnlyGlyphPixels) {
  start();
  made m("winfont");
  winfont* f = loaded(m, 18, 0.5, 0, 0.5);
  ASSERT_NE(f, nullptr);
  // The space after \xE4 also ends the hex escape, which would otherwise swallow any hex digits
  // that follow.
  const char* text = "Hi \xE4 0WA";
  const int32_t w = f->TextWidth(text), h = f->GetHeight();
  made_bitmap b(w, h);
  // The paper has alpha 0, so a pixel can only count as white below if the drawing raised alpha to
  // 255 as well.
  const argb paper = 0x00102030;
  b.get()->GetImage()->Fill(&paper);
  ASSERT_EQ(f->RenderText(b.get(), text), K_OK);
  // Every pixel falls into one of three groups: fully covered, not covered, or partly covered.
  int white = 0, untouched = 0, other = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const argb p = b.at(x, y);
      if (p == 0xFFFFFFFF) white++;
      else if (p == paper) untouched++;
      else other++;
    }
  EXPECT_GT(white, 30);
  EXPECT_GT(untouched, white);
  EXPECT_GT(other, 0);  // anti-aliased edges
  // The right quarter beyond the extent stays as it was, apart from nothing.
  for (int y = 0; y < h; y++)
    for (int x = f->ExtentWidth(text) + 2; x < w; x++) EXPECT_EQ(b.at(x, y), paper) << x << "," << y;
  // The underline runs under the text at full coverage.
  bool underline_row = false;
  // The search starts at half the height, and a row counts only if all its pixels up to one short
  // of the extent are pure white. Letters with gaps between them cannot produce such a row.
  for (int y = h / 2; y < h && !underline_row; y++) {
    bool full = true;
    for (int x = 0; x < f->ExtentWidth(text) - 1; x++) full = full && b.at(x, y) == 0xFFFFFFFF;
    underline_row = full;
  }
  EXPECT_TRUE(underline_row);
  // Clipped into a small bitmap without trouble; no target is a failure.
  made_bitmap small(5, 5);
  EXPECT_EQ(f->RenderText(small.get(), text), K_OK);
  EXPECT_EQ(f->RenderText(nullptr, text), K_FAIL);
}

TEST(Winfont, DrawTextWritesAPng) {
  start();
  made_bitmap b(300, 60);
  const argb paper = 0xFF303030;
  b.get()->GetImage()->Fill(&paper);
  ASSERT_EQ(b.get()->SetFontSpec("DejaVu Sans 16 b i u"), K_OK);
  // Proves that the family name in the specification led to a winfont and not to some other font
  // class.
  ASSERT_NE(dynamic_cast<winfont*>(b.get()->GetFont()), nullptr);
  (void)b.get()->SetColor(0xFF80FF80);
  b.get()->MoveTo(4, 4);
  ASSERT_EQ(b.get()->DrawText("winfont \xE4 0WA", TEXT_LEFT | TEXT_TOP, false), K_OK);
  // Only the success of writing the picture is checked; its pixels are not compared.
  EXPECT_FALSE(gtest_grafix::write_png(b.get()->GetImage(), "winfont_drawtext.png").empty());
}
