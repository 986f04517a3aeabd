// Style values: integers, align words, font sizes, image paths, the help text and the style data classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/i_keyvalues.h"
#include "kernel/i_num.h"
#include "kernel/knamedvalue.h"
#include "kernel/kresult.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/core/i_styleclass.h"
#include "plugin/grafix/core/stylevalues.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace {

// Reading skips leading blanks, takes a sign and stops at the first character that is no digit, so
// "+12px" gives 12 and "7 8" gives 7. Results lie between 0 and 16384. The row of twenty nines
// exceeds even 64 bits and must still end at the upper limit instead of wrapping.
TEST(StyleValues, IntegersSaturateAndNegativesBecomeZero) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"4", 4},         {"  10", 10},     {"+12px", 12},         {"-3", 0},         {"abc", 0},
      {"", 0},          {nullptr, 0},     {"16384", 16384},      {"16385", 16384},  {"99999999999999999999", 16384},
      {"-99999999999", 0}, {"7 8", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_style_int(c.text), c.want) << (c.text ? c.text : "(null)");
}

TEST(StyleValues, AlignWordsApplyInOrder) {
  // A later word overrides an earlier one on the same axis: "left center" sets 0x01 and then
  // clears it, giving 0, while "right bottom" joins 0x02 and 0x20 to 0x22. In "stretch left" the
  // side takes the 0x100 away again. Unknown words are passed over, and case does not count.
  const struct {
    const char* text;
    uint32_t want;
  } cases[] = {
      {"right bottom", 0x22}, {"left center", 0},   {"left centre", 0},   {"Stretch", 0x100}, {" TILE ", 0x200},
      {"top middle", 0},      {"LEFT Top", 0x11},   {"left nowhere top", 0x11}, {"bottom\tright", 0x22},
      {"stretch left", 0x1},
  };
  for (const auto& c : cases) {
    // Starts with stray bits, so a parser that merged its flags into the old word instead of
    // replacing it would fail.
    uint32_t word = 0xDEAD;
    EXPECT_TRUE(parse_style_align(c.text, &word)) << c.text;
    EXPECT_EQ(word, c.want) << c.text;
  }
  // A text without words answers false and leaves the caller's value alone, so an earlier setting
  // survives.
  uint32_t kept = 0x11;
  EXPECT_FALSE(parse_style_align("   ", &kept));
  EXPECT_FALSE(parse_style_align(nullptr, &kept));
  EXPECT_EQ(kept, 0x11u);
}

// A leading '*' makes the number a factor of the given height: "*2" with 14 gives 28. The result
// is truncated and held within 4 to 512, so "*40" with 14 is 560 and ends at 512, and "*abc"
// counts as factor 0 and ends at 4.
TEST(StyleValues, FontSizesClampAndNonFiniteValuesAreIgnored) {
  // "*1e308" is a finite number by itself; it overflows once multiplied by 14. Checking the factor
  // alone would therefore miss it, and the product has to be checked before it becomes an integer.
  const struct {
    const char* text;
    int32_t height;
    bool ok;
    int32_t want;
  } cases[] = {
      {"*2", 14, true, 28},    {"1000", 14, true, 512}, {"20.9", 14, true, 20}, {"2", 14, true, 4},
      {"* 0.5", 40, true, 20}, {"*abc", 14, true, 4},   {"-30", 14, true, 4},   {"*40", 14, true, 512},
      {"inf", 14, false, 0},   {"nan", 14, false, 0},   {"*INF", 14, false, 0}, {"1e999", 14, false, 0},
      {"*1e308", 14, false, 0}, {"", 14, false, 0},
  };
  for (const auto& c : cases) {
    // -1 lies outside the range of 4 to 512, so finding it afterwards proves that a refused text
    // wrote nothing.
    int32_t size = -1;
    EXPECT_EQ(parse_style_font_size(c.text, c.height, &size), c.ok) << c.text;
    EXPECT_EQ(size, c.ok ? c.want : -1) << c.text;
  }
}

// Backslashes in the value count as separators and come out as '/'. A '/' is put after the folder
// unless that already ends in either kind. Refusal goes by whole path parts: "..x.png" is an
// ordinary name, while "img/.." is refused although it would not leave the folder.
TEST(StyleValues, ImagesResolveInsideTheSheetsFolder) {
  const struct {
    const char* folder;
    const char* value;
    const char* want;  // null: skipped
  } cases[] = {
      {"/skins/blue", "b.png", "/skins/blue/b.png"},
      {"/skins/blue/", "img\\b.png", "/skins/blue/img/b.png"},
      {"/skins/blue\\", "b.png", "/skins/blue\\b.png"},
      {"/skins/blue", "..x.png", "/skins/blue/..x.png"},
      {"/skins/blue", "/etc/passwd", nullptr},
      {"/skins/blue", "\\etc\\passwd", nullptr},
      {"/skins/blue", "..\\x.png", nullptr},
      {"/skins/blue", "img/../../x.png", nullptr},
      {"/skins/blue", "img/..", nullptr},
      {"/skins/blue", "c:\\x.png", nullptr},
      {"/skins/blue", "", nullptr},
  };
  for (const auto& c : cases) {
    // The seed text shows that a refused value leaves the output as it was.
    kstring out("unchanged");
    EXPECT_EQ(style_image_path(c.folder, c.value, &out), c.want != nullptr) << c.value;
    EXPECT_STREQ(out.GetText(), c.want ? c.want : "unchanged") << c.value;
  }
}

TEST(StyleValues, HelpListsEveryKeyInOrder) {
  // The seed must survive, as the help is appended to what the string already holds. Every entry
  // ends with a blank, the last one included, and a new or reordered key needs the same change in
  // the text below.
  kstring out("before: ");
  ASSERT_EQ(append_style_help(&out), K_OK);
  EXPECT_STREQ(out.GetText(),
               "before: color<i>=rrggbbaa</i> background-color<i>=rrggbbaa</i> color-highlight<i>=rrggbbaa</i> "
               "background-highlight<i>=rrggbbaa</i> align<i>=left top right bottom center middle</i> "
               "image<i>=image.png</i> image-highlight<i>=image.png</i> background-image<i>=image.png</i> "
               "background-image-highlight<i>=image.png</i> "
               "background-image-align<i>=left top right bottom stretch tile</i> mouse-pointer<i>=image.png</i> "
               "width<i>=int</i> height<i>=int</i> margin<i>=int</i> margin-left<i>=int</i> margin-top<i>=int</i> "
               "margin-right<i>=int</i> margin-bottom<i>=int</i> font-size<i>=int</i> font-face<i>=string</i> ");
  EXPECT_EQ(append_style_help(nullptr), K_BADARG);
}

// The visit gives the states in an order that differs from their numbers: GAD_STATE_PRESSED=2
// comes before GAD_STATE_HOVER=1.
TEST(StyleClasses, GadgetStateValuesInTheirOrder) {
  gtest_grafix::setup();
  a_class* c = find_class("gadgetstate");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetParent(), nullptr);
  EXPECT_STREQ(c->GetParent()->GetName(), "gfxenum");
  std::vector<std::string> seen;
  visit_constants(c, "enumid", [&](const char* name, num* v) {
    seen.push_back(std::string(name) + "=" + std::to_string(v->GetInt()));
    return false;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"GAD_STATE_NORMAL=0", "GAD_STATE_PRESSED=2", "GAD_STATE_HOVER=1",
                                            "GAD_STATE_FOCUS=3"}));
  for (const char* name : {"styleclass", "stylesheet"}) {
    a_class* s = find_class(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_STREQ(s->GetParent()->GetName(), "gfxobject");
  }
  a_class* sheet = find_class("stylesheet");
  for (const char* m : {"Name", "StyleResources", "StyleClasses", "StyleDefault", "StyleSheets"})
    EXPECT_NE(sheet->FindDeclaration(m, true), nullptr) << m;
  a_classmember* d = sheet->FindDeclaration("StyleDefault", true);
  // Being static, the default sheet belongs to the class and not to its instances; the next test
  // reads it from the class itself.
  EXPECT_TRUE(d->is_static && d->is_const && d->is_volatile);
}

// The application's defaults, declared the way its class does.
TEST(StyleClasses, AddStyleClassFillsTheClassesOwnDefaultSheet) {
  gtest_grafix::setup();
  // The second class derives from the first, so a style added to the subclass could wrongly land
  // in the sheet it inherits. The count further down tells the two cases apart.
  a_class* base = register_class("t_styled", "gfxobject", nullptr);
  a_class* sub = register_class("t_styled_sub", "t_styled", nullptr);
  ASSERT_NE(sub, nullptr);
  styleclass* normal = add_style_class(base, GAD_STATE_NORMAL);
  styleclass* hover = add_style_class(base, GAD_STATE_HOVER);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(hover, nullptr);
  ASSERT_NE(add_style_class(sub, GAD_STATE_FOCUS), nullptr);
  EXPECT_EQ(add_style_class(nullptr, 0), nullptr);

  a_ref* sheet = base->FindMember("StyleDefault");
  ASSERT_NE(sheet, nullptr);
  auto* classes = dynamic_cast<array*>(sheet->member->GetMember("StyleClasses"));
  ASSERT_NE(classes, nullptr);
  // Normal and hover make 2; a third element would be the focus style added to the subclass.
  EXPECT_EQ(classes->Elements().GetCount(), 2);  // the subclass has a sheet of its own
  EXPECT_EQ(gtest_grafix::int_of(hover->GetMember("GadgetState")), GAD_STATE_HOVER);

  ASSERT_NE(normal->SetColorKey("fg", 0xFF000000), nullptr);
  ASSERT_NE(normal->SetColorKey("bg", 0x00FFFFFF), nullptr);
  ASSERT_NE(normal->SetStringKey("fontface", "internal"), nullptr);
  ASSERT_NE(normal->SetSizeKey("fontsize", 14), nullptr);
  ASSERT_NE(normal->SetBoolKey("bold", false), nullptr);
  ASSERT_NE(hover->SetColorKey("bg", 0x00FFFF00), nullptr);

  // GetKey delivers the value twice, as the returned pointer and through this reference; both are
  // checked.
  a_ref got(A_REF_HERE);
  auto* bg = dynamic_cast<color*>(hover->GetKey("bg", &got));
  ASSERT_NE(bg, nullptr);
  uint8_t bgra[4];
  bg->GetBGRA(bgra);
  // The bytes come as blue, green, red, alpha and are put back into red, green, blue, alpha here:
  // 0x00FFFF00 gives 255, 255, 0 and alpha 0.
  EXPECT_EQ((std::vector<int>{bgra[2], bgra[1], bgra[0], bgra[3]}), (std::vector<int>{255, 255, 0, 0}));
  EXPECT_TRUE(got.member->IsType("color"));
  a_ref size(A_REF_HERE);
  object* fs = normal->GetKey("fontsize", &size);
  ASSERT_NE(fs, nullptr);
  EXPECT_TRUE(fs->IsType("gfxintsize"));
  EXPECT_EQ(gtest_grafix::int_of(fs), 14);
  EXPECT_EQ(normal->GetKey("nokey", &size), nullptr);
  // Setting a key also enters its name in the text table of the style's class, with the name
  // itself as the text.
  knamedvalue* text = normal->GetClass()->TextTable().Find("fontsize");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetValue()->GetText(), "fontsize");

  // Setting a key again reuses its value; another class of value replaces it.
  EXPECT_EQ(normal->SetSizeKey("fontsize", 20), fs);
  EXPECT_EQ(gtest_grafix::int_of(fs), 20);
  // A bool cannot live in the size object, so the key gets a new one. fs still means the old value
  // and is not read after this.
  object* now_bool = normal->SetBoolKey("fontsize", true);
  ASSERT_NE(now_bool, nullptr);
  a_ref again(A_REF_HERE);
  EXPECT_EQ(normal->GetKey("fontsize", &again), now_bool);
  EXPECT_TRUE(now_bool->GetBool());
}

}  // namespace
