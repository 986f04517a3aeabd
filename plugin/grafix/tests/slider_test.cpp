// slider: the range repair, knob placement (64-bit), wheel, keys and the status text.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/i_slider.h"
#include "plugin/grafix/tests/grafix_fixture.h"

namespace {

using gtest_grafix::made;

// Fields stand in the order of the range setters' arguments, so a table row such as {1000, 100,
// 450} reads as total, page, position.
struct range {
  int32_t total, page, position;
};

// Joining the three numbers into one text lets a single comparison print the whole range when it
// fails, as in "100,1,99".
std::string str(const range& r) {
  return std::to_string(r.total) + "," + std::to_string(r.page) + "," + std::to_string(r.position);
}

TEST(Slider, RangeSettersRepairAnyInputIntoTheInvariants) {
  struct row {
    range in, out;
  };
  // The expected values follow from repairing in a fixed order: total to at least 0, page into
  // 1..total, then position into 0..total - page. For {100, 150, 10} the page drops to 100, which
  // leaves 100 - 100 = 0 as the only position. Repaired input still answers K_OK.
  const row rows[] = {
      {{0, 5, 3}, {0, 0, 0}},          // no total: no page, no position
      {{100, 0, 200}, {100, 1, 99}},    // page at least 1, position at most total - page
      {{100, 150, 10}, {100, 100, 0}},  // page at most the total
      {{-7, -3, -9}, {0, 0, 0}},
      {{100, 20, -5}, {100, 20, 0}},
      {{100, 20, 80}, {100, 20, 80}},
      {{INT32_MAX, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX, 0}},
      {{INT32_MAX, 1, INT32_MAX}, {INT32_MAX, 1, INT32_MAX - 1}},
  };
  made m("slider");
  slider* s = m.as<slider>();
  ASSERT_NE(s, nullptr);
  // One slider takes all rows in turn, so each call must also replace what the row before it left
  // on that axis.
  for (const row& r : rows) {
    EXPECT_EQ(s->SetHorizontalRange(r.in.total, r.in.page, r.in.position), K_OK);
    EXPECT_EQ(str({s->GetHorizontalTotal(), s->GetHorizontalPage(), s->GetHorizontalPosition()}), str(r.out))
        << str(r.in);
    EXPECT_EQ(s->SetVerticalRange(r.in.total, r.in.page, r.in.position), K_OK);
    EXPECT_EQ(str({s->GetVerticalTotal(), s->GetVerticalPage(), s->GetVerticalPosition()}), str(r.out)) << str(r.in);
  }
}

TEST(Slider, KnobPlacementShowsPageAndPosition) {
  struct row {
    int32_t extent;
    bool on;
    range r;
    int32_t offset, length;
  };
  // Length is extent × page / total and offset is (extent - length) × position / (total - page),
  // both truncated. For the second row that is 200 × 100 / 1000 = 20, then 180 × 450 / 900 = 90.
  // An axis that is off, or has a total of 0, gets a knob over the whole extent.
  const row rows[] = {
      {200, true, {1000, 100, 900}, 180, 20},  // the far end: flush right
      {200, true, {1000, 100, 450}, 90, 20},
      {200, true, {1000, 100, 0}, 0, 20},
      {200, true, {1000, 100, 1}, 0, 20},      // 1 × 180 / 900 truncates
      {200, true, {1000, 1000, 0}, 0, 200},    // everything visible: the whole axis
      {200, true, {0, 0, 0}, 0, 200},
      {200, false, {1000, 100, 450}, 0, 200},  // axis off
      {7, true, {3, 1, 1}, 2, 2},               // 1 × 7 / 3 = 2; (7 - 2) × 1 / 2 = 2
  };
  for (const row& r : rows) {
    const knob_span k = place_knob(r.extent, r.on, r.r.total, r.r.page, r.r.position);
    EXPECT_EQ(k.offset, r.offset) << r.extent << " " << str(r.r);
    EXPECT_EQ(k.length, r.length) << r.extent << " " << str(r.r);
  }
}

TEST(Slider, ATotalNearTwoToTheThirtyOneKeepsTheKnobInsideAThousandPixels) {
  const int32_t total = INT32_MAX - 5, page = 48000000;
  const int32_t span = total - page;
  for (const int32_t position : {0, 1, 1000, span / 3, span / 2, span - 1000, span - 1, span}) {
    const knob_span k = place_knob(1000, true, total, page, position);
    // The product 48000000 × 1000 does not fit 32 bits, so the page is widened before it is
    // multiplied. The length comes to 22 pixels at every position.
    EXPECT_EQ(k.length, static_cast<int32_t>(static_cast<int64_t>(page) * 1000 / total)) << position;
    EXPECT_GE(k.offset, 0) << position;
    EXPECT_LE(k.offset + k.length, 1000) << position;
    // Monotonic and in proportion: within a pixel of the exact place.
    const double exact = static_cast<double>(position) * (1000 - k.length) / span;
    EXPECT_NEAR(k.offset, exact, 1.0) << position;
  }
  // At the last position the knob must end exactly on the edge, here at offset 1000 - 22 = 978.
  // The length does not depend on the position, so it can be taken from position 0.
  EXPECT_EQ(place_knob(1000, true, total, page, span).offset, 1000 - place_knob(1000, true, total, page, 0).length);
}

TEST(Slider, DraggedOffsetsBecomePositionsInSixtyFourBits) {
  // A knob of 20 on 200 pixels travels 180 (the capture width is 181).
  EXPECT_EQ(slider_position_at(180, 180, 181, 1000, 100), 900);  // the far end exactly
  // Short of the far end the divisor is the capture width, not the travel: 81000 / 181 gives 447,
  // not 450. The same formula would give 895 at offset 180, so the far end has to be matched
  // separately to reach 900.
  EXPECT_EQ(slider_position_at(90, 180, 181, 1000, 100), 90 * 900 / 181);
  EXPECT_EQ(slider_position_at(0, 180, 181, 1000, 100), 0);
  // A capture width of 0 must not be divided by; the position is 0 instead.
  EXPECT_EQ(slider_position_at(5, 180, 0, 1000, 100), 0);
  const int32_t total = INT32_MAX - 5, page = 1000;
  const int32_t p = slider_position_at(500, 999, 1000, total, page);
  // 500 × (total - page) is about 1.07 × 10^12, so a product kept in 32 bits would give another
  // number.
  EXPECT_EQ(p, static_cast<int32_t>(500LL * (total - page) / 1000));
  EXPECT_GT(p, 0);
}

// A slider of 200 × 10 attached to a gui with pixels, for the calls that need a screen. Members
// are destroyed in reverse order, so the slider's reference goes before that of the screen.
struct screen_slider {
  made g{"gui"};
  made s{"slider"};
  screen_slider() {
    EXPECT_EQ(screen()->AllocatePixels(200, 100), K_OK);
    EXPECT_EQ(screen()->AppendChild(get()), K_OK);
    (void)get()->SetSize(200, 10);
  }
  gui* screen() { return g.as<gui>(); }
  slider* get() { return s.as<slider>(); }
};

TEST(Slider, OneWheelNotchMovesAnEighthOfAPageBack) {
  screen_slider t;
  slider* s = t.get();
  s->SetVertical(true);
  (void)s->SetVerticalRange(1000, 80, 500);
  struct row {
    int32_t delta, position;
  };
  // The rows build on each other. A notch is 120 and moves 80 / 8 = 10, so 120 takes 500 to 490
  // and -240 takes 500 to 520. Deltas of 119 either way are less than a whole notch and move
  // nothing.
  for (const row& r : {row{120, 490}, row{-119, 490}, row{119, 490}, row{-120, 500}, row{-240, 520}, row{0, 520}}) {
    EXPECT_EQ(s->Scroll(t.screen(), r.delta), K_OK);
    EXPECT_EQ(s->GetVerticalPosition(), r.position) << r.delta;
  }
  // Without the vertical axis the horizontal one scrolls; the result stays inside the range.
  s->MakeHorizontal();
  (void)s->SetHorizontalRange(100, 80, 0);
  // Fifty notches of 10 would reach 500; the position stops at total - page = 100 - 80 = 20.
  EXPECT_EQ(s->Scroll(t.screen(), -120 * 50), K_OK);
  EXPECT_EQ(s->GetHorizontalPosition(), 20);
  EXPECT_EQ(s->GetVerticalPosition(), 520);
}

TEST(Slider, TheStatusTextNamesTheAxesThatAreOn) {
  screen_slider t;
  slider* s = t.get();
  (void)s->SetHorizontalRange(1000, 100, 450);
  (void)s->SetVerticalRange(50, 10, 7);
  struct row {
    bool h, v;
    const char* text;
  };
  // Each part lists the horizontal number before the vertical one: pages, positions, totals. With
  // one axis on, the slash and the other number drop out; with none, just the prefix remains.
  const row rows[] = {
      {true, true, "(slider: 100/10 @ 450/7 of 1000/50"},
      {true, false, "(slider: 100 @ 450 of 1000"},
      {false, true, "(slider: 10 @ 7 of 50"},
      {false, false, "(slider: "},
  };
  for (const row& r : rows) {
    s->SetHorizontal(r.h);
    s->SetVertical(r.v);
    EXPECT_EQ(s->ShowStatus(t.screen()), K_OK);
    EXPECT_STREQ(t.screen()->GetCustomStatusText(), r.text);
    kstring line;
    (void)t.screen()->GetStatusText(&line);
    // The status line may hold more than the custom text, so it is searched for the text and not
    // compared with it.
    EXPECT_NE(std::string(line.GetText()).find(r.text), std::string::npos) << line.GetText();
  }
  made lone("slider");
  EXPECT_EQ(lone.as<slider>()->ShowStatus(nullptr), K_BADARG);
}

TEST(Slider, KeysMoveThePositionsWithinTheRange) {
  screen_slider t;
  slider* s = t.get();
  s->SetHorizontal(true);
  s->SetVertical(true);
  (void)s->SetHorizontalRange(100, 10, 50);
  (void)s->SetVerticalRange(1000, 300, 500);
  struct row {
    int32_t key, h, v;
  };
  // Positions carry over from row to row. Arrows move one unit on their own axis and the page keys
  // move the vertical axis alone: 500 + 300 stops at 1000 - 300 = 700, and page up then gives 400.
  // Home and End act on both axes.
  const row rows[] = {
      {GE_KB_UP, 50, 499},      {GE_KB_DOWN, 50, 500},     {GE_KB_LEFT, 49, 500},  {GE_KB_RIGHT, 50, 500},
      {GE_KB_PAGEDOWN, 50, 700}, {GE_KB_PAGEDOWN, 50, 700}, {GE_KB_PAGEUP, 50, 400}, {GE_KB_HOME, 0, 0},
      {GE_KB_UP, 0, 0},          {GE_KB_LEFT, 0, 0},         {GE_KB_END, 90, 700},   {GE_KB_RIGHT, 90, 700},
      {GE_KB_F5, 90, 700},
  };
  for (const row& r : rows) {
    guievent_record e(GE_KEYBOARD, 0, 0, r.key);
    (void)s->OnEvent(t.screen(), &e);
    EXPECT_EQ(s->GetHorizontalPosition(), r.h) << r.key;
    EXPECT_EQ(s->GetVerticalPosition(), r.v) << r.key;
  }
  // The test does not call ShowStatus here, so this text shows that handling a key updates the
  // status as well.
  EXPECT_STREQ(t.screen()->GetCustomStatusText(), "(slider: 10/300 @ 90/700 of 100/1000");
  // A key press going down is not a key: nothing moves.
  guievent_record down(GE_KEYBOARD_DOWN, 0, 0, GE_KB_HOME);
  (void)s->OnEvent(t.screen(), &down);
  EXPECT_EQ(s->GetHorizontalPosition(), 90);
}

TEST(Slider, NeededSizesFollowTheAxes) {
  screen_slider t;
  slider* s = t.get();
  int32_t text = 0, w = 0, h = 0;
  // The text height is read from the slider itself, so the expected sizes hold for whichever font
  // it uses.
  ASSERT_TRUE(s->GetTextHeight(t.screen(), &text));
  s->MakeHorizontal();
  ASSERT_TRUE(s->GetNeededWidth(t.screen(), &w));
  ASSERT_TRUE(s->GetNeededHeight(t.screen(), &h));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, text);
  s->MakeVertical();
  ASSERT_TRUE(s->GetNeededWidth(t.screen(), &w));
  ASSERT_TRUE(s->GetNeededHeight(t.screen(), &h));
  EXPECT_EQ(w, text);
  EXPECT_EQ(h, 4 * text);
}

TEST(Slider, ConstructionAndMarkedRange) {
  made m("slider");
  slider* s = m.as<slider>();
  argb c = 0;
  EXPECT_EQ(*s->GetColor(&c), 0xFFC0C0C0u);
  EXPECT_FALSE(s->IsDraggable());
  EXPECT_FALSE(s->IsHorizontal());
  EXPECT_FALSE(s->IsVertical());
  // Both 1 << 40 and 1 << 39 lie beyond 32 bits; the end must come back uncut.
  EXPECT_EQ(s->SetMarkedRange(1LL << 40, 5, 1LL << 39), K_OK);
  EXPECT_EQ(s->GetMarkedEnd(), 1LL << 39);
  s->ClearMarkedRange();
  EXPECT_EQ(s->GetMarkedTotal(), 0);
  EXPECT_EQ(s->GetMarkedEnd(), 0);
  // Without a knob there is nothing to place.
  (void)s->SetSize(100, 10);
  EXPECT_EQ(s->Layout(nullptr), K_FAIL);
}

}  // namespace
