// Sprites: the hot spot, the file cache of load_sprite, and the drawn mouse-pointer images.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {

std::string out_dir() { return qx7test::output_dir("grafix"); }

// A missing cache gives -1 rather than 0, so a caller can tell it apart from a cache that exists
// and holds nothing.
int32_t cache_count() {
  array* cache = sprite_cache();
  return cache ? cache->Elements().GetCount() : -1;
}

// The pixels of an image file as ImageMagick's text listing gives them: "x,y" -> "#RRGGBBAA".
std::map<std::string, std::string> magick_pixels(const std::string& path) {
  // A failed run of the tool gives an empty map, which callers notice by comparing the number of
  // pixels.
  std::map<std::string, std::string> px;
  std::string text;
  if (qx7test::run_tool({"convert", path, "-depth", "8", "-type", "TrueColorAlpha", "txt:-"}, &text) != 0) return px;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The listing opens with a header line that starts with '#'; the pixel lines start with their
    // coordinates.
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':'), hash = line.find('#');
    if (colon == std::string::npos || hash == std::string::npos) continue;
    // Nine characters are the '#' and eight hex digits. The TrueColorAlpha type asks for an alpha
    // channel even for an opaque picture, so the alpha digits are there to compare.
    px[line.substr(0, colon)] = line.substr(hash, 9);
  }
  return px;
}

}  // namespace

TEST(Sprite, HotSpotTextsAndTheBaseImage) {
  made s("sprite");
  sprite* sp = s.as<sprite>();
  ASSERT_NE(sp, nullptr);
  // Starting from (5, 5) shows that GetHotSpot writes the zeros itself and does not just leave the
  // point alone.
  gfxpoint hot(5, 5);
  ASSERT_EQ(sp->GetHotSpot(&hot), K_OK);  // never set: the top-left corner
  EXPECT_EQ(hot.x, 0);
  EXPECT_EQ(hot.y, 0);
  EXPECT_EQ(sp->GetHotSpot(nullptr), K_BADARG);
  ASSERT_EQ(sp->SetHotSpot(3, 4), K_OK);
  ASSERT_EQ(sp->GetHotSpot(&hot), K_OK);
  EXPECT_EQ(hot.x, 3);
  EXPECT_EQ(hot.y, 4);
  // The base class has no picture of its own to draw, so MakeImage fails, and the three checks
  // below show the sprite still idle and without saved pixels.
  EXPECT_EQ(sp->MakeImage(32), K_FAIL);
  EXPECT_FALSE(sp->active);
  EXPECT_FALSE(sp->drawn);
  EXPECT_FALSE(sp->save_under.HasPixels());
  // One text per key: Visible keeps the second.
  a_class* c = find_class("sprite");
  ASSERT_NE(c, nullptr);
  kstring text;
  ASSERT_EQ(c->TextTable().Get("visible", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "on screen, apparent, perceivable");
  ASSERT_EQ(c->TextTable().Get("invisible", &text), K_OK);
  EXPECT_STREQ(text.GetText(), "off planet, imagined, unreal, nowhere");
}

TEST(Sprite, LoadSpriteLoadsEachFileOnceAndComparesPathsExactly) {
  gtest_grafix::setup();
  // The two names differ in the case of one letter, so the test needs a file system that keeps
  // such names apart; otherwise the second Save would replace the first file.
  const std::string upper = out_dir() + "/Cursor.png", lower = out_dir() + "/cursor.png";
  {
    // The sizes differ so that a width alone, 9 or 10, tells which file a sprite was loaded from.
    made_bitmap a(9, 9), b(10, 6);
    ASSERT_EQ(a.get()->Save(upper.c_str(), nullptr), K_OK);
    ASSERT_EQ(b.get()->Save(lower.c_str(), nullptr), K_OK);
  }
  ASSERT_GE(cache_count(), 0);
  // Sprites loaded earlier in the same process may already be cached, so the counts below are
  // relative to this one.
  const int32_t before = cache_count();
  a_ref first(A_REF_HERE), second(A_REF_HERE), other(A_REF_HERE), bad(A_REF_HERE);
  ASSERT_EQ(load_sprite(upper.c_str(), "first", &first, nullptr), K_OK);
  ASSERT_EQ(load_sprite(upper.c_str(), "second", &second, nullptr), K_OK);
  // The second call passes another name for the same path and still gets the same object: the path
  // is the key, the name is not.
  EXPECT_EQ(first.member, second.member);
  EXPECT_EQ(cache_count(), before + 1);
  // The name differing only in case is another file with another image.
  ASSERT_EQ(load_sprite(lower.c_str(), "other", &other, nullptr), K_OK);
  EXPECT_NE(other.member, first.member);
  EXPECT_EQ(dynamic_cast<sprite*>(other.member)->Width(), 10);
  EXPECT_EQ(dynamic_cast<sprite*>(first.member)->Width(), 9);
  EXPECT_EQ(cache_count(), before + 2);

  // Failures leave the cache as it was.
  EXPECT_EQ(load_sprite((out_dir() + "/missing.png").c_str(), "bad", &bad, nullptr), K_FAIL);
  EXPECT_EQ(load_sprite((out_dir() + "/cursor.txt").c_str(), "bad", &bad, nullptr), K_FAIL);
  EXPECT_FALSE(bad.IsAttached());
  // A null path, an empty name and a null result are each refused as bad arguments, unlike an
  // unreadable file, which is K_FAIL.
  EXPECT_EQ(load_sprite(nullptr, "bad", &bad, nullptr), K_BADARG);
  EXPECT_EQ(load_sprite(upper.c_str(), "", &bad, nullptr), K_BADARG);
  EXPECT_EQ(load_sprite(upper.c_str(), "bad", nullptr, nullptr), K_BADARG);
  EXPECT_EQ(cache_count(), before + 2);
}

TEST(Sprite, PointerImagesSavedAndReadBackByImageMagick) {
  gtest_grafix::setup();
  // These texts have alpha last, as ImageMagick prints it, while the argb values of the code have
  // it first. An alpha of 80 is half transparent.
  const std::string hb = "#00000080", hw = "#FFFFFF80", clear = "#00000000";
  struct pixel {
    const char* at;
    std::string colour;
  };
  struct row {
    const char* cls;
    int32_t w, h, hot_x, hot_y;
    std::vector<pixel> pixels;
  };
  const std::vector<row> rows = {
      {"mpnormal", 32, 32, 0, 0,
       {{"0,0", hb}, {"1,0", hb}, {"0,1", hb}, {"1,1", hw}, {"5,0", hb}, {"12,0", clear}, {"20,20", hw},
        {"18,20", hb}, {"31,31", hw}}},
      {"mpdropbad", 32, 32, 16, 16, {{"16,16", clear}, {"16,2", "#FF00007F"}, {"0,0", clear}}},
      {"mpdropok", 32, 32, 16, 16, {{"16,16", clear}, {"16,2", "#00FF007F"}}},
      {"mpew", 32, 32, 16, 16,
       {{"0,15", hb}, {"0,16", hb}, {"7,8", hb}, {"7,23", hb}, {"7,9", hw}, {"8,12", hb}, {"8,13", hw},
        {"23,19", hb}, {"31,16", hb}, {"16,5", clear}}},
      {"mpns", 32, 32, 16, 16,
       {{"15,0", hb}, {"16,0", hb}, {"8,7", hb}, {"23,7", hb}, {"9,7", hw}, {"12,8", hb}, {"13,8", hw},
        {"5,16", clear}}},
      {"mpnsew", 32, 32, 16, 16, {{"15,0", hb}, {"0,15", hb}, {"16,31", hb}, {"31,16", hb}, {"2,2", clear}}},
      {"mpempty", 1, 1, 0, 0, {{"0,0", clear}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.cls);
    made m(r.cls);
    auto* s = m.as<sprite>();
    ASSERT_NE(s, nullptr);
    // The argument 32 does not fix the size: mpempty also succeeds but is 1 × 1, hence the width
    // and height kept in each row.
    EXPECT_EQ(s->MakeImage(32), K_OK);
    ASSERT_EQ(s->Width(), r.w);
    ASSERT_EQ(s->Height(), r.h);
    gfxpoint hot;
    ASSERT_EQ(s->GetHotSpot(&hot), K_OK);
    EXPECT_EQ(hot.x, r.hot_x);
    EXPECT_EQ(hot.y, r.hot_y);
    const std::string path = out_dir() + "/" + r.cls + ".png";
    ASSERT_EQ(s->Save(path.c_str(), nullptr), K_OK);
    const auto px = magick_pixels(path);
    // A 32 × 32 pointer must list 1024 pixels. An empty map from a failed conversion stops here,
    // before any colour is looked up.
    ASSERT_EQ(px.size(), static_cast<size_t>(r.w * r.h));
    for (const pixel& p : r.pixels) {
      auto it = px.find(p.at);
      ASSERT_NE(it, px.end()) << p.at;
      EXPECT_EQ(it->second, p.colour) << p.at;
    }
  }
}
