// The status bar's proportional layout, the clock, and the image gadget's fitted picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <tuple>
#include <string>
#include <vector>

#include "kernel/kresult.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_image.h"
#include "plugin/grafix/widgets/i_statusbar.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

// "left-right" of each child along the bar's axis, "-" for an empty one.
std::string spans(statusbar* bar, bool vertical) {
  klist kids;
  (void)bar->ListChildGadgets(&kids);
  std::string out;
  for (gadget* c : kitems<gadget>(kids)) {
    gfxrect r;
    gfxpoint p;
    (void)c->GetRect(&r);
    (void)c->GetPosition(&p);
    if (!out.empty()) out += " ";
    // A child without a valid, non-empty rectangle still prints "-", so the child count and order
    // stay visible in the result.
    if (!r.IsValid() || r.Width() == 0 || r.Height() == 0) {
      out += "-";
      continue;
    }
    // The position gives the start and the rectangle only the extent: a child at x 20 that is 60
    // wide prints as "20-80".
    const int32_t from = vertical ? p.y : p.x, length = vertical ? r.Height() : r.Width();
    out += std::to_string(from) + "-" + std::to_string(from + length);
  }
  return out;
}

// A test screen whose root holds one status bar; each test adds its own children and sets the
// bar's size.
struct bar_screen : tscreen {
  statusbar* bar = nullptr;
  bar_screen() {
    bar = dynamic_cast<statusbar*>(root->CreateChild(g, "statusbar", "bar"));
    EXPECT_NE(bar, nullptr);
  }
  // The same need is set on both axes, so a child asks for as much whichever way the bar runs.
  gadget* child(const char* name, int32_t needed) {
    gadget* c = bar->CreateChild(g, "gadget", name);
    c->FixedSize() = intpoint(needed, needed);
    return c;
  }
};

TEST(StatusBar, ProportionalShares) {
  struct row {
    const char* what;
    bool vertical;
    int32_t length;
    std::vector<int32_t> needs;  // a negative need: a hidden child of that need
    const char* spans;
  };
  // Each visible child gets length * need / sum of needs. With 10, 30 and 10 over 100 the sum is
  // 50, so the shares are 20, 60 and 20. Vertically a child keeps its needed height and is centred
  // in its share: needs 20 and 30 get shares 0-40 and 40-100, which puts them at 10-30 and 55-85.
  const row rows[] = {
      {"horizontal", false, 100, {10, 30, 10}, "0-20 20-80 80-100"},
      {"vertical: centred in each share", true, 100, {10, 10}, "20-30 70-80"},
      {"too short", false, 9, {10, 30}, "- -"},
      {"a hidden child takes no share", false, 100, {10, -50, 30}, "0-25 - 25-100"},
      {"vertical, hidden child", true, 100, {20, -50, 30}, "10-30 - 55-85"},
      {"nobody asks", false, 100, {0, 0}, "- -"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    bar_screen s;
    s.bar->SetVertical(r.vertical);
    int n = 0;
    for (int32_t need : r.needs) {
      gadget* c = s.child(("c" + std::to_string(n++)).c_str(), need < 0 ? -need : need);
      // The hidden child keeps its fixed size of 50, so the row shows that hiding alone takes it
      // out of the sum.
      if (need < 0) (void)c->Hide();
      if (need == 0) (void)c->SetFlags(FBIT_NONEEDWIDTH | FBIT_NONEEDHEIGHT, true);
    }
    // Margins shift only the cross axis: positions along the bar count from 0.
    s.bar->Margins() = intrect(3, 4, 3, 4);
    // The margins are added to the row's length, 4 + 4 down or 3 + 3 across, so the children share
    // exactly r.length. The cross side is 50 and leaves 50 - 6 = 44 of width or 50 - 8 = 42 of
    // height, the values checked below.
    if (r.vertical)
      (void)s.bar->SetSize(50, r.length + 8);
    else
      (void)s.bar->SetSize(r.length + 6, 50);
    ASSERT_EQ(s.bar->Layout(s.g), K_OK);
    EXPECT_EQ(spans(s.bar, r.vertical), r.spans);
    // Rows in which both children come out empty have no rectangle to check on the cross axis.
    if (std::string(r.spans) != "- -") {
      gadget* first = s.bar->FindChild("c0");
      gfxpoint p;
      gfxrect rect;
      (void)first->GetPosition(&p);
      (void)first->GetRect(&rect);
      if (r.vertical)
        EXPECT_EQ(std::vector<int32_t>({p.x, rect.Width()}), std::vector<int32_t>({3, 44}));
      else
        EXPECT_EQ(std::vector<int32_t>({p.y, rect.Height()}), std::vector<int32_t>({4, 42}));
    }
  }
}

// Along its axis the bar needs the sum of its children, 10 + 30 = 40, and across it the largest,
// 30. Turning the bar swaps the two and changes its size flags as well.
TEST(StatusBar, NeededSizesOrientationAndItemNumbers) {
  bar_screen s;
  (void)s.child("a", 10);
  (void)s.child("b", 30);
  int32_t w = 0, h = 0;
  EXPECT_EQ(s.bar->GetFlagWord() & FBIT_SIZE_MASK, 0x140u);
  ASSERT_TRUE(s.bar->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.bar->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  s.bar->SetVertical(true);
  EXPECT_EQ(s.bar->GetFlagWord() & FBIT_SIZE_MASK, 0x280u);
  ASSERT_TRUE(s.bar->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.bar->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
  EXPECT_FALSE(s.bar->TestFlags(FBIT_DRAGGABLE));
  // Each call advances the bar's counter, so these three checks depend on their order and on
  // nothing having taken a number before.
  EXPECT_EQ(s.bar->NextItemNumber(), 1);
  EXPECT_EQ(s.bar->NextItemNumber(), 2);
  EXPECT_EQ(s.bar->NextItemNumber(), 3);
}

// ---- the clock ----------------------------------------------------------------------------------------

std::time_t five_past_nine() {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 14;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  // A negative value lets mktime work out daylight saving itself. The fields are read as local
  // time, so converting back to local time gives 9:05:07 in whatever zone the test runs.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

struct clock_screen : tscreen {
  systime* clock = nullptr;
  clock_screen() {
    clock = dynamic_cast<systime*>(root->CreateChild(g, "systime", "Systime"));
    EXPECT_NE(clock, nullptr);
    (void)clock->SetSize(100, 20);
    (void)clock->MoveTo(10, 10);
    systime::SetClockSource(five_past_nine);
  }
  // The source is set on the class, not on one clock, so it would outlast this screen and reach
  // later tests if it were not reset here.
  ~clock_screen() { systime::SetClockSource(nullptr); }
};

TEST(SysTime, TheTickShowsTheLocalTimeWithTheHourPadded) {
  std::tm t{};
  char text[16];
  // Only the hour is padded with a blank; minutes and seconds are padded with zeros. Every text is
  // thus 8 characters long, which with its terminator fits the 16 of the buffer.
  for (auto [h, m, sec, expected] : std::vector<std::tuple<int, int, int, std::string>>{
           {9, 5, 7, " 9:05:07"}, {0, 0, 0, " 0:00:00"}, {23, 59, 59, "23:59:59"}}) {
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = sec;
    format_clock_text(t, text);
    EXPECT_EQ(std::string(text), expected);
  }
  clock_screen s;
  // The tick reads the fixed source and writes the text to both the edit and the peer, so both are
  // checked.
  ASSERT_EQ(s.clock->OnTick(s.g, nullptr), K_OK);
  EXPECT_STREQ(s.clock->Edit().edit_text.GetText(), " 9:05:07");
  EXPECT_STREQ(s.clock->GetMember("Peer")->GetText(), " 9:05:07");
  // Drawing keeps it as it is, and only the tick sets the text.
  (void)s.clock->Draw(s.g);
  EXPECT_STREQ(s.clock->Edit().edit_text.GetText(), " 9:05:07");
  EXPECT_EQ(s.clock->SetBoxText("12:00:00"), K_FAIL);
  EXPECT_STREQ(s.clock->GetMember("Peer")->GetText(), " 9:05:07");
  gtest_grafix::made lone("systime");
  EXPECT_EQ(lone.as<systime>()->OnTick(nullptr, nullptr), K_FAIL);  // no gui
}

TEST(SysTime, AttachAddsTheVendorName) {
  clock_screen s;
  EXPECT_EQ(s.clock->GetFlagWord() & FBIT_SIZE_MASK, 0x280u);
  // Nothing here builds the row: creating the clock as a child of the root has already added "r0"
  // and the vendor box in it.
  gadget* row = s.clock->FindChild("r0");
  ASSERT_NE(row, nullptr);
  gadget* vendor = row->FindChild("vendorname");
  ASSERT_NE(vendor, nullptr);
  EXPECT_TRUE(vendor->IsType("stringbox"));
  EXPECT_TRUE(vendor->TestFlags(FBIT_READONLY));
  object* peer = vendor->GetMember("Peer");
  ASSERT_NE(peer, nullptr);
  EXPECT_STREQ(peer->GetClass()->GetName(), "vendorname");
  EXPECT_STREQ(peer->GetText(), "vek");
  ASSERT_EQ(s.clock->Layout(s.g), K_OK);
  EXPECT_TRUE(s.clock->TestFlags(FBIT_READONLY));
  EXPECT_FALSE(s.clock->IsHighlightable());
}

TEST(SysTime, ClicksAndArrowReleasesAreTaken) {
  clock_screen s;
  (void)s.clock->Layout(s.g);
  // Through the back-end: the root (which logs what reaches it) hears nothing of them.
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 15), ev(GE_MOUSE_UP, 20, 15), ev(GE_KEYBOARD, 20, 15, GE_KB_LEFT),
             ev(GE_KEYBOARD, 20, 15, GE_KB_PAGEDOWN)});
  EXPECT_EQ(s.joined(), "");
  // Other keys go on to the read-only box, which does not take them.
  s.g->Play({ev(GE_KEYBOARD, 20, 15, GE_KB_F2), ev(GE_ASCII_CHAR, 20, 15, 'a')});
  // Both events reach the root's log with their code and position; 97 is the character code of
  // 'a'.
  EXPECT_EQ(s.joined(), "root:E8:19@20,15 root:E4:97@20,15");
}

// ---- the image gadget ---------------------------------------------------------------------------------

struct image_screen : tscreen {
  image* pic = nullptr;
  image_screen() {
    pic = dynamic_cast<image*>(root->CreateChild(g, "image", "pic"));
    EXPECT_NE(pic, nullptr);
    (void)pic->SetSize(100, 100);
    (void)pic->MoveTo(0, 0);
    (void)pic->SetBackgroundColor(0xFF0000FFu);
  }
  // Pixels must be allocated before the fill. A failed ASSERT in a helper returns only from the
  // helper, so the calling test would go on.
  void picture(int32_t w, int32_t h, argb c) {
    ASSERT_EQ(pic->Picture().AllocatePixels(w, h), K_OK);
    pic->Picture().GetImage()->Fill(&c);
  }
  argb at(int32_t x, int32_t y) { return g->GetImage()->Row(y)[x]; }
  // Each channel within one step (a blend with weight 255 leaves one step of what was there).
  static bool close(argb a, argb b) {
    // The channels are compared one byte at a time, as ints, so that a difference can be negative
    // before abs.
    for (int shift : {0, 8, 16, 24})
      if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 1) return false;
    return true;
  }
  // The bounds of the pixels of the screen's first 100 × 100 close to the colour: "x1,y1-x2,y2".
  std::string box_of(argb c) {
    // The start values lie outside the scanned area, so a colour that is not found gives
    // "1000,1000--1,-1", which matches no expected box. The right and bottom bounds are exclusive:
    // a match at x 99 gives 100.
    int32_t x1 = 1000, y1 = 1000, x2 = -1, y2 = -1;
    for (int32_t y = 0; y < 100; y++)
      for (int32_t x = 0; x < 100; x++)
        if (close(at(x, y), c)) {
          x1 = std::min(x1, x);
          y1 = std::min(y1, y);
          x2 = std::max(x2, x + 1);
          y2 = std::max(y2, y + 1);
        }
    return std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," + std::to_string(y2);
  }
};

TEST(ImageGadget, WithoutAPictureOnlyTheBackground) {
  image_screen s;
  EXPECT_EQ(s.pic->GetFlagWord() & FBIT_BG_MASK, 0u);
  EXPECT_EQ(s.pic->GetAlign(), 0u);
  int32_t n = 0;
  EXPECT_FALSE(s.pic->GetNeededWidth(s.g, &n));
  EXPECT_FALSE(s.pic->GetNeededHeight(s.g, &n));
  // Draw reports failure when there is no picture, yet the background has been painted over the
  // whole gadget by then.
  EXPECT_EQ(s.pic->Draw(s.g), K_FAIL);
  EXPECT_EQ(s.box_of(0xFF0000FFu), "0,0-100,100");
}

TEST(ImageGadget, FittedAndCentred) {
  struct row {
    int32_t w, h;
    const char* box;
  };
  // A small picture is not enlarged: 32 in 100 starts at (100 - 32) / 2 = 34 and ends at 66. A
  // large one shrinks with its proportions kept: 400 x 200 becomes 100 x 50, placed from 25 to 75
  // down.
  for (const row& r : {row{32, 32, "34,34-66,66"}, row{400, 200, "0,25-100,75"}, row{100, 100, "0,0-100,100"}}) {
    image_screen s;
    s.picture(r.w, r.h, 0xFFFF0000u);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(s.pic->GetNeededWidth(s.g, &w));
    ASSERT_TRUE(s.pic->GetNeededHeight(s.g, &h));
    // The need is the picture's own size, 400 x 200 for the large one, not the size it is fitted
    // to.
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
    ASSERT_EQ(s.pic->Draw(s.g), K_OK);
    EXPECT_EQ(s.box_of(0xFFFF0000u), r.box) << r.w << "x" << r.h;
    // The 100 x 100 picture covers the corner, so only the other two leave background there.
    if (r.w != 100) EXPECT_TRUE(image_screen::close(s.at(0, 0), 0xFF0000FFu));
    EXPECT_EQ(s.at(150, 50), s.g->Shown().Row(50)[150]);  // nothing drawn beside the gadget
  }
}

TEST(ImageGadget, TranslucentPixelsShowTheBackground) {
  image_screen s;
  s.picture(10, 10, 0x80FF0000u);  // half-transparent red over the blue background
  ASSERT_EQ(s.pic->Draw(s.g), K_OK);
  // The 10 x 10 picture is centred at 45-55, so (50, 50) lies in it and (10, 10) outside. Alpha
  // 0x80 is 128 of 255, which leaves red near 128 and the blue beneath near 255 - 128 = 127; the
  // tolerance of 3 allows for rounding in the blend.
  const argb c = s.at(50, 50);
  const int red = static_cast<int>(c >> 16 & 0xFF), blue = static_cast<int>(c & 0xFF);
  EXPECT_NEAR(red, 128, 3);
  EXPECT_NEAR(blue, 127, 3);
  EXPECT_TRUE(image_screen::close(s.at(10, 10), 0xFF0000FFu));
}

}  // namespace
