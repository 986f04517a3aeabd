// panes: two frames on either side of the divider knob, held within one eighth to seven eighths after
// the first layout, and its keys over the knob (and none elsewhere).
#include <string>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_frame.h"
#include "plugin/grafix/widgets/i_panes.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

using gtest_testgui::placed;

// A 400 × 100 divider at (0, 0).
struct divider {
  tscreen s{400, 100};
  panes* d = nullptr;
  int32_t kw = 0;  // the knob's needed width: the divider's thickness
  divider() {
    d = dynamic_cast<panes*>(s.root->CreateChild(s.g, "panes", "d"));
    EXPECT_NE(d, nullptr);
    if (!d || !d->GetKnob()) return;
    (void)d->SetSize(400, 100);
    EXPECT_TRUE(d->GetKnob()->GetNeededWidth(s.g, &kw));
  }
  int32_t knob_x() {
    gfxpoint p;
    (void)d->GetKnob()->GetPosition(&p);
    return p.x;
  }
};

TEST(Panes, TwoFramesAroundAKnobThatStartsInTheMiddle) {
  divider t;
  panes* d = t.d;
  ASSERT_NE(d->GetFirstPane(), nullptr);
  ASSERT_NE(d->GetSecondPane(), nullptr);
  EXPECT_STREQ(d->GetFirstPane()->GetClass()->GetName(), "frame");
  EXPECT_STREQ(d->GetSecondPane()->GetText(), "Pane1");
  EXPECT_EQ(d->GetFirstPane()->GetFlagWord() & (FBIT_SIZE_MASK | FBIT_BG_MASK), 0u);
  EXPECT_TRUE(d->IsHorizontal());
  EXPECT_FALSE(d->IsVertical());
  EXPECT_EQ(d->GetAlign(), 0x11u);
  ASSERT_GT(t.kw, 0);
  ASSERT_EQ(d->Layout(t.s.g), K_OK);
  EXPECT_EQ(t.knob_x(), 200);
  EXPECT_EQ(placed(d->GetFirstPane()), "0,0,200,100");
  EXPECT_EQ(placed(d->GetSecondPane()), std::to_string(200 + t.kw) + ",0,400,100");
  // Moved to 10 and laid out again: held at one eighth.
  (void)d->SetHorizontalRange(400, t.kw, 10);
  ASSERT_EQ(d->Layout(t.s.g), K_OK);
  EXPECT_EQ(t.knob_x(), 50);
  EXPECT_EQ(placed(d->GetFirstPane()), "0,0,50,100");
  (void)d->SetHorizontalRange(400, t.kw, 390);
  ASSERT_EQ(d->Layout(t.s.g), K_OK);
  EXPECT_EQ(t.knob_x(), 350);
  // A vertical divider works on the height.
  d->MakeVertical();
  ASSERT_EQ(d->Layout(t.s.g), K_OK);
  gfxpoint p;
  (void)d->GetKnob()->GetPosition(&p);
  EXPECT_GE(p.y, 100 / 8);
  EXPECT_EQ(placed(d->GetFirstPane()), "0,0,400," + std::to_string(p.y));
}

TEST(Panes, KeysOverTheKnobSendTheDividerToTheEndsAndTheMiddle) {
  divider t;
  panes* d = t.d;
  ASSERT_EQ(d->Layout(t.s.g), K_OK);
  const int32_t over = 200 + t.kw / 2;  // a point on the knob
  const int32_t middle = (400 - t.kw) / 2;
  struct row {
    guievent_record e;
    int32_t x;  // after the redraw's layout, which holds it within 50 .. 350
  };
  const row rows[] = {
      {ev(GE_KEYBOARD, over, 50, GE_KB_LEFT), 50},
      {ev(GE_KEYBOARD, 50 + t.kw / 2, 50, GE_KB_RIGHT), 350},
      {ev(GE_ASCII_CHAR, 350 + t.kw / 2, 50, 'a'), middle},
      {ev(GE_KEYBOARD, middle + t.kw / 2, 50, GE_KB_KP4), 50},
      {ev(GE_ASCII_CHAR, 50 + t.kw / 2, 50, '/'), middle},
      // Elsewhere the keys are for what lies in the frames: the divider under them all stays.
      {ev(GE_KEYBOARD, 10, 50, GE_KB_LEFT), middle},
      {ev(GE_KEYBOARD, 10, 50, GE_KB_END), middle},
      {ev(GE_KEYBOARD, 390, 50, GE_KB_HOME), middle},
      {ev(GE_KEYBOARD, 390, 50, GE_KB_PAGEDOWN), middle},
      {ev(GE_KEYBOARD, middle + t.kw / 2, 50, GE_KB_END), 350},  // over the knob: the slider's end
  };
  for (const row& r : rows) {
    t.s.g->Play(r.e);
    EXPECT_EQ(t.knob_x(), r.x) << r.e.type << ":" << r.e.value;
  }
}

}  // namespace
