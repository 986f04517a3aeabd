// Text box: measuring and drawing of wrapped words (pixels against hand-made maps, with a block font),
// typing through the test back-end, and the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/kresult.h"
#include "plugin/grafix/tests/blockfont.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_textbox.h"

namespace {

using gtest_blockfont::made_font;
using gtest_testgui::ev;
using gtest_testgui::tscreen;

constexpr argb kPaper = 0xFFFFFFFFu;
constexpr argb kInk = 0xFF000000u;

// A screen with a text box at (0, 0) whose font has 2 × 3 pixel cells; w wide, so that measuring wraps
// at w − 15.
struct box_screen : tscreen {
  made_font font{2, 3};
  textbox* box = nullptr;
  box_screen(int32_t w, int32_t h, bool border) : tscreen(200, 120) {
    box = dynamic_cast<textbox*>(root->CreateChild(g, "textbox", "box"));
    EXPECT_NE(box, nullptr);
    if (!box) return;
    (void)box->SetSize(w, h);
    (void)box->MoveTo(0, 0);
    if (!border) (void)box->SetBorderStyle(0);
    for (surface* s : {static_cast<surface*>(box), static_cast<surface*>(box->GetContent())}) {
      EXPECT_EQ(s->SetFont(font.get()), K_OK);
    }
    (void)box->SetBackgroundColor(kPaper);
    (void)box->GetContent()->SetColor(kInk);
  }
  // The box's text as the edit state holds it, cursor at the start.
  void set_text(const char* text) {
    (void)box->Edit().edit_text.SetText(text);
    box->Edit().cursor = 0;
  }
  int32_t measured_height() { return box->GetExtent().Height(); }
  // The content's top-left w × h pixels: '#' for ink, '.' for anything light.
  std::vector<std::string> map(int32_t w, int32_t h) {
    std::vector<std::string> rows;
    gfxpoint at = get_gui_position(box->GetContent());
    for (int32_t y = 0; y < h; y++) {
      std::string row;
      for (int32_t x = 0; x < w; x++) {
        const argb p = g->GetImage()->Row(at.y + y)[at.x + x];
        row += ((p >> 16) & 0xFF) < 128 ? '#' : '.';
      }
      rows.push_back(row);
    }
    return rows;
  }
};

// Each line of a map drawn in 2 × 3 cells: "ab.c" → two cells of ink, one empty, one ink, each 3 rows.
std::vector<std::string> cells(const std::vector<std::string>& lines, int32_t width_cells) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    std::string row;
    for (int32_t i = 0; i < width_cells; i++) {
      const char c = i < static_cast<int32_t>(line.size()) ? line[i] : '.';
      row += c == '.' ? ".." : "##";
    }
    for (int k = 0; k < 3; k++) rows.push_back(row);
  }
  return rows;
}

TEST(TextBox, WrapsMeasuresAndDrawsWords) {
  // The box is 45 wide: measuring wraps at 30 pixels, 15 cells; drawing at the extent's width, which
  // is 30 as well while no vertical slider shows.
  struct row {
    const char* name;
    const char* text;
    int32_t height;                   // measured, in pixels
    std::vector<std::string> lines;   // cells drawn per line ('x' ink, '.' none), 15 cells wide
  };
  const std::string wide = "a " + std::string(20, 'x') + " b";
  const row rows[] = {
      {"two words and a newline", "aaaa bb\ncc", 6, {"xxxx.xx", "xx"}},
      {"leading newline: one line", "\nab", 3, {"xx", "."}},
      {"two newlines leave an empty line", "ab\n\ncd", 9, {"xx", ".", "xx"}},
      {"blanks never open a line", "aaaaaaaaaaaaaa         b", 6, {"xxxxxxxxxxxxxx", "x"}},
      {"a word wider than the wrap stands alone", wide.c_str(), 9,
       {"x", "xxxxxxxxxxxxxxx", "x"}},
      {"words fill a line up to the wrap", "aaaaaa bbbbbb cc", 6, {"xxxxxx.xxxxxx", "xx"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    box_screen s(45, 60, false);
    ASSERT_NE(s.box, nullptr);
    s.set_text(r.text);
    ASSERT_EQ(s.box->Layout(s.g), K_OK);
    EXPECT_EQ(s.measured_height(), r.height);
    EXPECT_FALSE(s.box->IsVerticalShown());
    ASSERT_EQ(s.box->Draw(s.g), K_OK);
    const int32_t lines = static_cast<int32_t>(r.lines.size());
    EXPECT_EQ(s.map(30, 3 * lines), cells(r.lines, 15));
  }
}

TEST(TextBox, EmptyBoxMeasuresFourLinesOrItsBorder) {
  {
    box_screen s(45, 60, false);
    ASSERT_EQ(s.box->Layout(s.g), K_OK);
    EXPECT_EQ(s.measured_height(), 12);  // the placement's needed height: four lines of 3
  }
  {
    box_screen s(45, 60, true);
    ASSERT_EQ(s.box->Layout(s.g), K_OK);
    EXPECT_EQ(s.measured_height(), 8);   // the border's 8 stays
  }
}

TEST(TextBox, UnbuiltOrWithoutFontFails) {
  gtest_grafix::made loose("textbox");
  auto* box = loose.as<textbox>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Layout(nullptr), K_BADARG);
  EXPECT_EQ(box->Draw(nullptr), K_BADARG);
  box_screen s(45, 60, false);
  int32_t h = 0, w = 0;
  ASSERT_TRUE(s.box->GetNeededHeight(s.g, &h));
  ASSERT_TRUE(s.box->GetNeededWidth(s.g, &w));
  EXPECT_EQ(h, 12);
  EXPECT_EQ(w, 60);
}

std::vector<guievent_record> typed(const std::string& text) {
  std::vector<guievent_record> out;
  for (char c : text) {
    if (c == '\r')
      out.push_back(ev(GE_KEYBOARD, 20, 10, GE_KB_RETURN));
    else
      out.push_back(ev(GE_ASCII_CHAR, 20, 10, static_cast<unsigned char>(c)));
  }
  return out;
}

TEST(TextBox, TypingTwoWordsReturnAndAThirdGivesTwoLines) {
  box_screen s(45, 60, false);
  ASSERT_NE(s.box, nullptr);
  ASSERT_EQ(s.box->Layout(s.g), K_OK);
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 10), ev(GE_MOUSE_UP, 20, 10)});
  ASSERT_EQ(s.g->GetInputFocus(s.box), s.box);
  s.g->Play(typed("ab cd\ref"));
  object* peer = s.box->GetMember("Peer");
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer->GetText(), "ab cd\nef");
  kstring shown;
  ASSERT_EQ(s.box->GetText(&shown), K_OK);
  EXPECT_STREQ(shown.GetText(), "ab cd\nef");
  // The dispatch laid the box out and drew it again after each key.
  EXPECT_EQ(s.measured_height(), 6);
  EXPECT_EQ(s.map(30, 6), cells({"xx.xx", "xx"}, 15));
  EXPECT_TRUE(s.g->ShownEqualsScreen());
}

TEST(TextBox, WheelOverTheTextDoesNotScrollIt) {
  box_screen s(45, 30, false);
  ASSERT_NE(s.box, nullptr);
  std::string tall;
  for (int i = 0; i < 30; i++) tall += "ab\n";
  s.set_text(tall.c_str());
  ASSERT_EQ(s.box->Layout(s.g), K_OK);
  ASSERT_TRUE(s.box->IsVerticalShown());
  slider* v = s.box->GetVerticalSlider();
  s.g->Play(ev(GE_MOUSEWHEEL, 10, 10, -120));
  EXPECT_EQ(v->GetVerticalPosition(), 0);
  // Over the slider, with the box not holding the input focus, the slider scrolls.
  gfxpoint at = get_gui_position(v);
  s.g->Play(ev(GE_MOUSEWHEEL, at.x + 2, at.y + 2, -120));
  EXPECT_GT(v->GetVerticalPosition(), 0);
}

}  // namespace

namespace {

TEST(TextBox, WordPicturesDrawTheSamePixelsAsTheFont) {
  // The default stroke font, a text with repeated words, a translucent ink: drawn by the font for each
  // word, and drawn from the pictures (made on the first draw, copied on the second).
  std::string bytes[3];
  for (int pass = 0; pass < 3; pass++) {
    tscreen s(200, 120);
    auto* box = dynamic_cast<textbox*>(s.root->CreateChild(s.g, "textbox", "box"));
    ASSERT_NE(box, nullptr);
    (void)box->SetSize(180, 100);
    (void)box->MoveTo(5, 5);
    (void)box->SetBackgroundColor(0xFF203040u);
    (void)box->GetContent()->SetColor(0xC0F0E0D0u);
    (void)box->GetContent()->SetBackgroundColor(0x80102030u);
    box->SetWordPictures(pass > 0);
    ASSERT_EQ(box->SetBoxText("the quick brown fox\njumps over the lazy dog, the end of the quick fox"), K_OK);
    ASSERT_EQ(box->Layout(s.g), K_OK);
    ASSERT_EQ(box->Draw(s.g), K_OK);
    if (pass == 2) ASSERT_EQ(box->Draw(s.g), K_OK);
    bytes[pass] = s.bytes();
  }
  EXPECT_TRUE(bytes[0] == bytes[1]);
  EXPECT_TRUE(bytes[0] == bytes[2]);
}

}  // namespace
