// slider: the range repair, knob placement (64-bit), wheel, keys, the status text, the marked band, the
// pointer shapes, and its knob dragged through the test back-end.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kernel/kresult.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"

namespace {

using gtest_grafix::made;
using gtest_testgui::ev;

struct range {
  int32_t total, page, position;
};

std::string str(const range& r) {
  return std::to_string(r.total) + "," + std::to_string(r.page) + "," + std::to_string(r.position);
}

TEST(Slider, RangeSettersRepairAnyInputIntoTheInvariants) {
  struct row {
    range in, out;
  };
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
    EXPECT_EQ(k.length, static_cast<int32_t>(static_cast<int64_t>(page) * 1000 / total)) << position;
    EXPECT_GE(k.offset, 0) << position;
    EXPECT_LE(k.offset + k.length, 1000) << position;
    // Monotonic and in proportion: within a pixel of the exact place.
    const double exact = static_cast<double>(position) * (1000 - k.length) / span;
    EXPECT_NEAR(k.offset, exact, 1.0) << position;
  }
  EXPECT_EQ(place_knob(1000, true, total, page, span).offset, 1000 - place_knob(1000, true, total, page, 0).length);
}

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
  for (const row& r : {row{120, 490}, row{-119, 490}, row{119, 490}, row{-120, 500}, row{-240, 520}, row{0, 520}}) {
    EXPECT_EQ(s->Scroll(t.screen(), r.delta), K_OK);
    EXPECT_EQ(s->GetVerticalPosition(), r.position) << r.delta;
  }
  // Without the vertical axis the horizontal one scrolls; the result stays inside the range.
  s->MakeHorizontal();
  (void)s->SetHorizontalRange(100, 80, 0);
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
  EXPECT_EQ(s->SetMarkedRange(1LL << 40, 5, 1LL << 39), K_OK);
  EXPECT_EQ(s->GetMarkedEnd(), 1LL << 39);
  s->ClearMarkedRange();
  EXPECT_EQ(s->GetMarkedTotal(), 0);
  EXPECT_EQ(s->GetMarkedEnd(), 0);
  // Without a knob there is nothing to place.
  (void)s->SetSize(100, 10);
  EXPECT_EQ(s->Layout(nullptr), K_FAIL);
}

// A peer that counts the inputs it is given.
class t_peer : public gadget {
 public:
  object* Input(object* input) override {
    inputs++;
    return input;
  }
  int32_t inputs = 0;
};

// A 200 × 10 horizontal slider at (10, 20) on a test screen, with a counting peer: total 1000, page 100.
struct drag_screen {
  gtest_testgui::tscreen s{300, 100};
  slider* sl = nullptr;
  a_ref peer_ref{A_REF_HERE};
  t_peer* peer = nullptr;
  drag_screen() {
    static const bool registered = register_class("t_peer", "gadget", [] { return static_cast<object*>(new t_peer()); });
    EXPECT_TRUE(registered);
    sl = dynamic_cast<slider*>(s.root->CreateChild(s.g, "slider", "s"));
    EXPECT_NE(sl, nullptr);
    EXPECT_EQ(peer_ref.Construct("t_peer", "peer", 0, A_REF_HERE), K_OK);
    peer = dynamic_cast<t_peer*>(peer_ref.member);
    if (!sl || !peer) return;
    (void)sl->SetPeer(peer);
    (void)sl->SetSize(200, 10);
    (void)sl->MoveTo(10, 20);
    sl->MakeHorizontal();
    (void)sl->SetHorizontalRange(1000, 100, 0);
    (void)sl->Layout(s.g);
  }
  std::string knob_at() {
    gfxrect r;
    gfxpoint p;
    (void)sl->GetKnob()->GetRect(&r);
    (void)sl->GetKnob()->GetPosition(&p);
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.x + r.Width()) + "," +
           std::to_string(p.y + r.Height());
  }
};

TEST(SliderKnob, TheKnobIsBuiltOnAttachAndPlacedByTheRange) {
  drag_screen t;
  slider* s = t.sl;
  gadget* k = s->GetKnob();
  ASSERT_NE(k, nullptr);
  EXPECT_STREQ(k->GetClass()->GetName(), "knob");
  EXPECT_EQ(k->GetFlagWord(), static_cast<uint32_t>(FBIT_DRAGGABLE));
  EXPECT_EQ(dynamic_cast<button*>(k)->GetPattern(), 29);
  argb c = 0, own = 0;
  EXPECT_EQ(*k->GetColor(&c), *s->GetColor(&own));  // the slider's foreground
  EXPECT_STREQ(k->GetStyleName(), "slider_knob");
  EXPECT_EQ(k->GetRedrawRoot(t.s.g), s);
  // The Part's examples: a 20-pixel knob at 180 for position 900, at 90 for 450.
  struct row {
    int32_t position;
    const char* placed;
  };
  for (const row& r : {row{900, "180,0,200,10"}, row{450, "90,0,110,10"}, row{0, "0,0,20,10"}}) {
    (void)s->SetHorizontalRange(1000, 100, r.position);
    EXPECT_EQ(s->Layout(t.s.g), K_OK);
    EXPECT_EQ(t.knob_at(), r.placed) << r.position;
  }
  (void)s->SetHorizontalRange(1000, 1000, 0);
  EXPECT_EQ(s->Layout(t.s.g), K_OK);
  EXPECT_EQ(t.knob_at(), "0,0,200,10");
}

TEST(SliderKnob, APointerShapeForEachPairOfAxes) {
  drag_screen t;
  slider* s = t.sl;
  a_class* g = gadget_class_record();
  struct row {
    bool h, v;
    const char* pointer;
  };
  for (const row& r : {row{true, true, "MousePointerNorthSouthEastWest"}, row{true, false, "MousePointerEastWest"},
                       row{false, true, "MousePointerNorthSouth"}, row{false, false, "MousePointerNormal"}}) {
    s->SetHorizontal(r.h);
    s->SetVertical(r.v);
    EXPECT_EQ(s->GetKnob()->GetMousePointer(), g->GetMember(r.pointer)) << r.pointer;
  }
  gtest_grafix::made loose("slider");
  EXPECT_FALSE(loose.as<slider>()->UpdatePointerShape());  // no gui, no knob
}

TEST(SliderKnob, DraggingToTheFarRightGivesTotalLessPageExactly) {
  drag_screen t;
  slider* s = t.sl;
  // Grab the knob (at x 10..30 on the screen), drag it by 91 pixels, then far past the end.
  t.s.g->Play({ev(GE_MOUSE_MOVE, 15, 25), ev(GE_MOUSE_DOWN, 15, 25), ev(GE_MOUSE_MOVE, 106, 25)});
  EXPECT_TRUE(t.s.g->IsDragging());
  EXPECT_EQ(s->GetHorizontalPosition(), 91 * 900 / 181);
  EXPECT_EQ(t.knob_at(), "90,0,110,10");  // the redraw placed it by the position: 452 × 180 / 900
  EXPECT_STREQ(t.s.g->GetCustomStatusText(), "(slider: 100 @ 452 of 1000");
  t.s.g->Play(ev(GE_MOUSE_MOVE, 5000, 90));
  EXPECT_EQ(s->GetHorizontalPosition(), 900);
  EXPECT_EQ(t.knob_at(), "180,0,200,10");
  EXPECT_EQ(t.peer->inputs, 0);  // not told while dragging
  // Released over the knob (the pointer is held inside the slider): the peer hears of it.
  t.s.g->Play(ev(GE_MOUSE_UP, 5000, 90));
  EXPECT_EQ(t.peer->inputs, 1);
  EXPECT_EQ(s->GetHorizontalPosition(), 900);
  EXPECT_TRUE(t.s.g->ShownEqualsScreen());
}

TEST(SliderKnob, ARangeNearTwoToTheThirtyOneDragsInsideTheSlider) {
  drag_screen t;
  slider* s = t.sl;
  (void)s->SetSize(1000, 10);
  (void)s->SetHorizontalRange(INT32_MAX - 5, 48000000, 0);
  (void)s->Layout(t.s.g);
  gfxrect k;
  (void)s->GetKnob()->GetRect(&k);
  const int32_t free = 1000 - k.Width();
  t.s.g->Play({ev(GE_MOUSE_MOVE, 12, 25), ev(GE_MOUSE_DOWN, 12, 25)});
  for (const int32_t x : {1, free / 3, free / 2, free - 1}) {
    t.s.g->Play(ev(GE_MOUSE_MOVE, 12 + x, 25));
    const int64_t span = static_cast<int64_t>(INT32_MAX - 5) - 48000000;
    EXPECT_EQ(s->GetHorizontalPosition(), static_cast<int32_t>(x * span / (free + 1))) << x;
    (void)s->Layout(t.s.g);
    gfxpoint at;
    (void)s->GetKnob()->GetPosition(&at);
    EXPECT_GE(at.x, 0) << x;
    EXPECT_LE(at.x + k.Width(), 1000) << x;
    EXPECT_NEAR(at.x, x, 1) << x;  // the knob stays where the pointer put it
  }
  t.s.g->Play(ev(GE_MOUSE_UP, 12 + free, 25));
}

TEST(SliderKnob, AReleaseAwayFromTheKnobDoesNotTellThePeer) {
  drag_screen t;
  slider* s = t.sl;
  (void)s->SetHorizontalRange(1000, 100, 900);
  (void)s->Layout(t.s.g);  // the knob at 190..210 on the screen
  // Pressed and released on the track: no drag, no notice.
  t.s.g->Play({ev(GE_MOUSE_MOVE, 50, 25), ev(GE_MOUSE_DOWN, 50, 25), ev(GE_MOUSE_UP, 50, 25)});
  EXPECT_FALSE(t.s.g->IsDragging());
  EXPECT_EQ(t.peer->inputs, 0);
  // A release handed to the knob while something else is under the pointer: not taken, no notice.
  guievent_record up(GE_MOUSE_UP, 40, 5, 0);
  EXPECT_NE(s->GetKnob()->OnEvent(t.s.g, &up), K_OK);
  EXPECT_EQ(t.peer->inputs, 0);
  EXPECT_EQ(s->GetHorizontalPosition(), 900);
}

TEST(SliderKnob, KeysMoveTheKnobAndStillReachTheDefaultHandling) {
  drag_screen t;
  slider* s = t.sl;
  (void)s->SetHorizontalRange(1000, 100, 450);
  (void)s->Layout(t.s.g);
  t.s.log.clear();
  t.s.g->Play(ev(GE_KEYBOARD, 60, 25, GE_KB_RIGHT));
  EXPECT_EQ(s->GetHorizontalPosition(), 451);
  EXPECT_EQ(t.knob_at(), "90,0,110,10");  // 451 × 180 / 900
  t.s.g->Play(ev(GE_KEYBOARD, 60, 25, GE_KB_END));
  EXPECT_EQ(s->GetHorizontalPosition(), 900);
  EXPECT_EQ(t.knob_at(), "180,0,200,10");
  // Not taken by the slider: each key went on to the application's root.
  EXPECT_EQ(t.s.joined(), "root:E8:13@60,25 root:E8:15@60,25");
  EXPECT_STREQ(t.s.g->GetCustomStatusText(), "(slider: 100 @ 900 of 1000");
  // Directly: the slider answers with the gadget's handling (not taken), after moving the knob.
  guievent_record home(GE_KEYBOARD, 0, 0, GE_KB_HOME);
  EXPECT_EQ(s->OnEvent(t.s.g, &home), K_FAIL);
  EXPECT_EQ(t.knob_at(), "0,0,20,10");
}

TEST(SliderKnob, TheMarkedRangeIsABandBehindTheKnob) {
  drag_screen t;
  slider* s = t.sl;
  (void)s->SetBackgroundHighlightColor(0xFFFF0000u);  // alpha above 192: blended at 127
  (void)s->SetBackgroundColor(0x00000000u);
  pixelimage* img = t.s.g->GetImage();
  auto red_at = [&](int32_t x) { return static_cast<int32_t>((img->Row(25)[10 + x] >> 16) & 0xFF); };
  auto clear = [&] {
    for (int32_t x = 0; x < 200; x++) img->Row(25)[10 + x] = 0xFF000000u;
  };
  struct row {
    int64_t total, start, end;
    bool band;  // from 55 to 100 (the track starts 10 in: half the knob)
  };
  const row rows[] = {
      {1000, 250, 500, true},
      {1000, 0, 1000, false},     // the whole: no band
      {1000, 500, 250, false},    // empty
      {0, 250, 500, false},       // no scale
      {1LL << 40, 1LL << 38, 1LL << 39, true},  // 64-bit units: the same band
  };
  for (const row& r : rows) {
    clear();
    (void)s->SetMarkedRange(r.total, r.start, r.end);
    EXPECT_EQ(s->Draw(t.s.g), K_OK);
    const int32_t inside = red_at(70);
    EXPECT_EQ(inside, r.band ? (255 * 127) >> 8 : 0) << r.start << ".." << r.end;
    EXPECT_EQ(red_at(54), 0);
    EXPECT_EQ(red_at(100), 0);
    EXPECT_EQ(red_at(55), r.band ? inside : 0);
    EXPECT_EQ(red_at(99), r.band ? inside : 0);
  }
}

}  // namespace
