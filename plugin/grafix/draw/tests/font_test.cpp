// Fonts: handles parsing font texts, the shared font cache, and the stroke font's measures.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "kernel/i_array.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {

int unloads = 0;

// A font class that counts its unloads.
class counting_font : public font {
 public:
  int32_t Unload() override {
    unloads++;
    return K_OK;
  }
};
object* counting_factory() { return new (std::nothrow) counting_font(); }

void register_test_faces() {
  static const bool done = [] {
    gtest_grafix::setup();
    EXPECT_NE(register_class("t_countfont", "font", counting_factory), nullptr);
    for (const char* face : {"Times New Roman", "Arial", "Arial bold", "12 Arial", "Arial 0"})
      EXPECT_EQ(register_font_class(face, "font"), K_OK);
    EXPECT_EQ(register_font_class("Counting Face", "t_countfont"), K_OK);
    return true;
  }();
  (void)done;
}

int32_t cached_count() { return open_fonts() ? open_fonts()->Elements().GetCount() : -1; }

bool cached(font* f) { return open_fonts() && open_fonts()->FindRef(f) != nullptr; }

}  // namespace

TEST(Font, HandlesParseFontTexts) {
  register_test_faces();
  struct row {
    const char* spec;
    int32_t result;
    const char* face;
    int32_t size;
    double bold, italic, underline;
  };
  const row rows[] = {
      {"Times New Roman 12 b", K_OK, "Times New Roman", 12, 1.0, 0, 0},
      {"internal", K_OK, "internal", 14, 0.5, 0, 0},
      {"12 Arial", K_OK, "12 Arial", 14, 0.5, 0, 0},
      {"Arial 0", K_OK, "Arial 0", 14, 0.5, 0, 0},
      {"Arial bold", K_OK, "Arial bold", 14, 0.5, 0, 0},
      {"Arial 12 14", K_OK, "Arial", 14, 0.5, 0, 0},
      {"Arial 12px", K_OK, "Arial", 12, 0.5, 0, 0},
      {"Arial\t10 B I U", K_OK, "Arial", 10, 1.0, 1.0, 1.0},
      {"internal 4", K_OK, "internal", 4, 0.5, 0, 0},
      {"internal 100000", K_OK, "internal", 512, 0.5, 0, 0},  // sizes above 512 are 512
      {"internal 3", K_FAIL, "internal", 100000, 0, 0, 0},     // refused: the handle keeps its font
      {"Unknown Face 12", K_FAIL, "", 0, 0, 0, 0},
      {"  \t ", K_BADARG, "", 0, 0, 0, 0},
      {nullptr, K_BADARG, "", 0, 0, 0, 0},
  };
  made handle("font");
  font* h = handle.as<font>();
  ASSERT_NE(h, nullptr);
  font* last = nullptr;
  for (const row& r : rows) {
    SCOPED_TRACE(r.spec ? r.spec : "null");
    EXPECT_EQ(h->ParseSpec(r.spec), r.result);
    if (r.result != K_OK) {
      EXPECT_EQ(h->GetCurrentFont(), last);
      continue;
    }
    font* f = h->GetCurrentFont();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), r.face);
    EXPECT_EQ(f->size, r.size);
    EXPECT_EQ(f->bold, r.bold);
    EXPECT_EQ(f->italic, r.italic);
    EXPECT_EQ(f->underline, r.underline);
    last = f;
  }
  EXPECT_EQ(h->size, 16);  // a handle's own fields stay as constructed
  EXPECT_STREQ(h->GetName(), "");
}

TEST(Font, TheCacheSharesUnloadsAndForgets) {
  register_test_faces();
  const int32_t before = cached_count();
  unloads = 0;
  font* shared = nullptr;
  {
    made a("font"), b("font"), c("font");
    ASSERT_EQ(a.as<font>()->ParseSpec("Counting Face 20"), K_OK);
    ASSERT_EQ(b.as<font>()->ParseSpec("Counting Face 20"), K_OK);
    shared = a.as<font>()->GetCurrentFont();
    EXPECT_EQ(b.as<font>()->GetCurrentFont(), shared);
    EXPECT_EQ(shared->use_count, 2);
    ASSERT_EQ(c.as<font>()->ParseSpec("Counting Face 20 i"), K_OK);  // another italic weight
    EXPECT_NE(c.as<font>()->GetCurrentFont(), shared);
    EXPECT_EQ(cached_count(), before + 2);
    EXPECT_TRUE(shared->IsType("t_countfont"));
  }  // the handles go and give their fonts back
  EXPECT_EQ(unloads, 2);
  EXPECT_EQ(cached_count(), before);

  // Direct use: the last release unloads and drops the font; a second release finds nothing.
  font* f = get_cached_font("Counting Face", 9, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->use_count, 1);
  EXPECT_TRUE(cached(f));
  EXPECT_EQ(get_cached_font("Counting Face", 9, 0, 0, 0), f);
  EXPECT_EQ(release_cached_font(f), K_OK);
  EXPECT_TRUE(cached(f));
  EXPECT_EQ(release_cached_font(f), K_OK);
  EXPECT_EQ(unloads, 3);
  EXPECT_EQ(cached_count(), before);
  // A handle that selects a new font gives the old one back.
  made h("font");
  ASSERT_EQ(h.as<font>()->ParseSpec("Counting Face 30"), K_OK);
  font* first = h.as<font>()->GetCurrentFont();
  ASSERT_EQ(h.as<font>()->ParseSpec("Counting Face 31"), K_OK);
  EXPECT_FALSE(cached(first));
  EXPECT_EQ(unloads, 4);
}

TEST(Font, StrokeFontMeasuresAndDraws) {
  register_test_faces();
  font* f = get_cached_font("internal", 14, 0, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->TextWidth("abc"), 30);
  EXPECT_EQ(f->TextWidth(""), 0);
  EXPECT_EQ(f->TextWidth(nullptr), 0);
  EXPECT_EQ(f->GetHeight(), 14);
  EXPECT_EQ(f->GetBaseline(), 14);

  // Each glyph of "abc" stays inside x 1 .. 6 and y 1 .. 12 of its 8 × 14 cell.
  made_bitmap abc(30, 14);
  ASSERT_EQ(f->RenderText(abc.get(), "abc"), K_OK);
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 30; x++)
      if (abc.at(x, y)) {
        EXPECT_GE(x % 10, 1);
        EXPECT_LE(x % 10, 6);
        EXPECT_GE(y, 1);
        EXPECT_LE(y, 12);
        EXPECT_EQ(abc.at(x, y), 0xFFFFFFFFu);
      }
  // Blanks draw nothing but measure; "O" and "0" draw alike.
  made_bitmap blanks(30, 14), oh(10, 14), zero(10, 14);
  ASSERT_EQ(f->RenderText(blanks.get(), "   "), K_OK);
  EXPECT_FALSE(blanks.get()->Dirty().IsValid());
  EXPECT_EQ(f->TextWidth("   "), 30);
  (void)f->RenderText(oh.get(), "O");
  (void)f->RenderText(zero.get(), "0");
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(oh.at(x, y), zero.at(x, y));
  EXPECT_TRUE(oh.get()->Dirty().IsValid());
  // "1" is a column one pixel wide in the middle of the inset cell.
  made_bitmap one(10, 14);
  (void)f->RenderText(one.get(), "1");
  for (int y = 0; y < 14; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(one.at(x, y) != 0, x == 4 && y >= 1 && y < 13) << x << "," << y;
  EXPECT_EQ(release_cached_font(f), K_OK);

  // At size 4 the cells inset to nothing: no glyph is drawn, yet every character takes 3 pixels.
  font* tiny = get_cached_font("internal", 4, 0, 0, 0);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny->TextWidth("abc"), 9);
  made_bitmap t(9, 4);
  ASSERT_EQ(tiny->RenderText(t.get(), "abc"), K_OK);
  EXPECT_FALSE(t.get()->Dirty().IsValid());
  EXPECT_EQ(tiny->DrawStrokeChar(t.get(), 'a', gfxrect(0, 0, 2, 4)), K_BADARG);
  EXPECT_EQ(release_cached_font(tiny), K_OK);
  EXPECT_EQ(get_cached_font("internal", 3, 0, 0, 0), nullptr);
}
