// Buttons, toggles and knobs: presses and shortcuts through the test back-end, needed sizes, caption
// placement, the toggle's exchanges and the knob's drag arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "kernel/knamedlist.h"
#include "kernel/kprofile.h"
#include "kernel/kresult.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_knob.h"
#include "tests/support/testsupport.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

// A panel that counts what its children send it through Input.
class t_peer : public gadget {
 public:
  object* Input(object* input) override {
    inputs++;
    last = input;
    return nullptr;
  }
  int inputs = 0;
  object* last = nullptr;
};

// A slider as the knob sees it: two axes with a total and a page each.
class t_slider : public gadget, public knob_slider {
 public:
  bool IsHorizontal() override { return h; }
  bool IsVertical() override { return v; }
  int32_t GetHorizontalTotal() override { return htotal; }
  int32_t GetHorizontalPage() override { return hpage; }
  int32_t GetVerticalTotal() override { return vtotal; }
  int32_t GetVerticalPage() override { return vpage; }
  void SetKnobPositions(int32_t hp, int32_t vp) override {
    hpos = hp;
    vpos = vp;
  }
  gfxrect& DragRect() override { return drag; }
  // The knob stays where the drag put it (a real slider places it by its positions).
  int32_t Layout(gui*) override { return K_OK; }
  int32_t Scroll(gui*, int32_t delta) override {
    scrolled += delta;
    return K_OK;
  }
  int32_t ShowStatus(gui*) override {
    statuses++;
    return K_OK;
  }
  bool h = true, v = false;
  int32_t htotal = 0, hpage = 0, vtotal = 0, vpage = 0, hpos = -1, vpos = -1, scrolled = 0, statuses = 0;
  gfxrect drag;
};

void register_test_classes() {
  static bool done = [] {
    gtest_testgui::register_classes();
    bool ok = register_class("t_peer", "gadget", [] { return static_cast<object*>(new t_peer()); }) != nullptr;
    // The real slider, once it is registered, is the base; before that a stand-in takes its name.
    if (!find_class("slider"))
      ok &= register_class("slider", "gadget", [] { return static_cast<object*>(new t_slider()); }) != nullptr;
    ok &= register_class("t_slider", "slider", [] { return static_cast<object*>(new t_slider()); }) != nullptr;
    return ok;
  }();
  EXPECT_TRUE(done);
}

// A screen with a counting panel at (0, 0) 200 × 100 and a button "ok" in it at (10, 10) 60 × 20.
struct button_screen : tscreen {
  t_peer* panel = nullptr;
  button* b = nullptr;
  button_screen(const char* cls = "button") {
    register_test_classes();
    panel = dynamic_cast<t_peer*>(root->CreateChild(g, "t_peer", "panel"));
    EXPECT_NE(panel, nullptr);
    (void)panel->SetSize(200, 100);
    b = dynamic_cast<button*>(panel->CreateChild(g, cls, "ok"));
    EXPECT_NE(b, nullptr);
    (void)b->SetSize(60, 20);
    (void)b->MoveTo(10, 10);
    (void)b->SetCaption("OK");
  }
};

TEST(Button, ConstructionAndRegistration) {
  register_test_classes();
  for (const char* c : {"button", "toggle", "knob"}) ASSERT_NE(find_class(c), nullptr) << c;
  EXPECT_TRUE(find_class("toggle")->DerivesFrom("button"));
  EXPECT_TRUE(find_class("knob")->DerivesFrom("button"));
  gtest_grafix::made b("button"), t("toggle");
  EXPECT_TRUE(b.as<button>()->TestFlags(FBIT_BG_RAISED));
  EXPECT_EQ(b.as<button>()->GetAlign(), 0u);
  EXPECT_FALSE(b.as<button>()->IsToggle());
  EXPECT_TRUE(t.as<toggle>()->IsToggle());
  EXPECT_FALSE(t.as<toggle>()->GetState());
  EXPECT_TRUE(b.as<button>()->IsHighlightable());
  (void)b.as<button>()->SetDisabled(true);
  EXPECT_FALSE(b.as<button>()->IsHighlightable());
}

TEST(Button, ReleaseOverTheButtonCallsThePeer) {
  button_screen s;
  // Press and release over the button: the peer hears of it once, with the button.
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 15), ev(GE_MOUSE_UP, 20, 15)});
  EXPECT_EQ(s.panel->inputs, 1);
  EXPECT_EQ(s.panel->last, s.b);
  // Press and release away from it: nothing.
  s.g->Play({ev(GE_MOUSE_DOWN, 150, 80), ev(GE_MOUSE_UP, 150, 80)});
  EXPECT_EQ(s.panel->inputs, 1);
  // Asked directly while the pointer is elsewhere: 1; under the pointer without a peer: 7.
  guievent_record up(GE_MOUSE_UP, 20, 15, 0);
  EXPECT_EQ(s.b->OnEvent(s.g, &up), K_FAIL);
  // Disabled: the release is swallowed (0) and the peer hears nothing.
  (void)s.b->SetDisabled(true);
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 15), ev(GE_MOUSE_UP, 20, 15)});
  EXPECT_EQ(s.panel->inputs, 1);
  EXPECT_EQ(s.b->OnEvent(s.g, &up), K_OK);
  (void)s.b->SetDisabled(false);
  ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(20, 15)), K_OK);
  a_ref* peer = s.b->FindMember("Peer");
  ASSERT_NE(peer, nullptr);
  (void)peer->Release();
  EXPECT_EQ(s.b->OnEvent(s.g, &up), K_NOTFOUND);
}

// The press keeps the hover list it found; the release counts only over the button it began on.
TEST(Button, ReleaseAwayFromWhereThePressBeganPressesNothing) {
  button_screen s;
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 15), ev(GE_MOUSE_MOVE, 150, 80), ev(GE_MOUSE_UP, 150, 80)});
  EXPECT_EQ(s.panel->inputs, 0) << "released away from the button";
  s.g->Play({ev(GE_MOUSE_DOWN, 150, 80), ev(GE_MOUSE_MOVE, 20, 15), ev(GE_MOUSE_UP, 20, 15)});
  EXPECT_EQ(s.panel->inputs, 0) << "released over a button the press did not begin on";
  s.g->Play({ev(GE_MOUSE_DOWN, 20, 15), ev(GE_MOUSE_MOVE, 150, 80), ev(GE_MOUSE_MOVE, 25, 12),
             ev(GE_MOUSE_UP, 25, 12)});
  EXPECT_EQ(s.panel->inputs, 1) << "away and back again before the release";
  EXPECT_EQ(s.g->GetGadgetUnderMouse(), s.b);
}

TEST(Button, NeededSizes) {
  button_screen s;
  int32_t w = 0, h = 0, text_w = 0, text_h = 0;
  ASSERT_TRUE(s.b->GetTextWidth(s.g, &text_w, "OK"));
  ASSERT_TRUE(s.b->GetTextHeight(s.g, &text_h));
  ASSERT_TRUE(s.b->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.b->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, text_w);
  EXPECT_EQ(h, text_h);
  // A pattern makes it square.
  s.b->SetPattern(3);
  ASSERT_TRUE(s.b->GetNeededWidth(s.g, &w));
  EXPECT_EQ(w, h);
  // A foreground bitmap with pixels gives its size; a fixed size wins over everything.
  gtest_grafix::made_bitmap pic(17, 9);
  ASSERT_EQ(s.b->SetMember("BMForground", pic.get()), K_OK);
  ASSERT_TRUE(s.b->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.b->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, 17);
  EXPECT_EQ(h, 9);
  s.b->FixedSize() = intpoint(40, 12);
  ASSERT_TRUE(s.b->GetNeededWidth(s.g, &w));
  ASSERT_TRUE(s.b->GetNeededHeight(s.g, &h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 12);
}

// The first row and column with ink in the button's area, on a black screen.
gfxpoint first_ink(button_screen& s) {
  pixelimage* img = s.g->GetImage();
  const argb black = 0xFF000000u;
  img->Fill(&black);
  (void)s.b->Draw(s.g);
  int32_t top = -1, left = 1 << 30;
  for (int32_t y = 10; y < 30; y++)
    for (int32_t x = 10; x < 70; x++)
      if ((img->Row(y)[x] & 0xFFFFFFu) != 0) {
        if (top < 0) top = y;
        left = std::min(left, x);
      }
  return gfxpoint(left, top);
}

TEST(Button, CaptionPlacementWithMargins) {
  button_screen s;
  (void)s.b->SetBackgroundColor(0x00000000u);  // a background that leaves the screen black
  (void)s.b->SetColor(0xFFFFFFFFu);
  s.b->SetAlign(GALIGN_LEFT | GALIGN_TOP);
  const gfxpoint plain = first_ink(s);
  ASSERT_GE(plain.y, 0);
  // A top margin counts twice for a top-aligned caption; a left margin once.
  s.b->Margins() = intrect(3, 3, 0, 0);
  const gfxpoint shifted = first_ink(s);
  EXPECT_EQ(shifted.y - plain.y, 6);
  EXPECT_EQ(shifted.x - plain.x, 3);
}

TEST(Button, DisabledCaptionMovesTowardsTheBackground) {
  button_screen s;
  (void)s.b->SetBackgroundColor(0x00000000u);
  (void)s.b->SetColor(0xFFFFFFFFu);
  (void)s.b->SetDisabled(true);
  pixelimage* img = s.g->GetImage();
  const argb black = 0xFF000000u;
  img->Fill(&black);
  (void)s.b->Draw(s.g);
  // The ink is (0 × 196 + 255 × 59) >> 8 = 58 at full coverage, never brighter.
  uint32_t brightest = 0;
  for (int32_t y = 10; y < 30; y++)
    for (int32_t x = 10; x < 70; x++) brightest = std::max(brightest, img->Row(y)[x] >> 16 & 0xFF);
  EXPECT_GT(brightest, 0u);
  EXPECT_LE(brightest, 58u);
}

// ---- shortcuts ----------------------------------------------------------------------------------------

std::string preference_file() {
  kstring folder;
  EXPECT_EQ(find_class("button")->GetStaticFolder(&folder), K_OK);
  std::string path = folder.GetText();
  if (path.empty() || path.back() != '/') path += "/";
  return path + "__auto_preferences__";
}

void record_ctrl_f5(button_screen& s) {
  s.g->Play({ev(GE_KEYBOARD_DOWN, 20, 15, GE_KB_CONTROL), ev(GE_KEYBOARD, 20, 15, GE_KB_F5),
             ev(GE_KEYBOARD, 20, 15, GE_KB_CONTROL)});
}

TEST(Button, CtrlF5RecordsTheShortcutAndF5PressesIt) {
  button_screen s;
  (void)std::remove(preference_file().c_str());
  record_ctrl_f5(s);
  EXPECT_EQ(s.b->Shortcut().type, GE_KEYBOARD);
  EXPECT_EQ(s.b->Shortcut().value, GE_KB_F5);
  EXPECT_EQ(s.panel->inputs, 0);  // recording does not press
  int32_t type = 0, value = 0;
  EXPECT_EQ(s.b->ReadPreferenceInt("etyp", &type), K_OK);
  EXPECT_EQ(s.b->ReadPreferenceInt("eval", &value), K_OK);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(value, 22);
  // F5 alone presses the button, also with the pointer elsewhere on the panel.
  s.g->Play(ev(GE_KEYBOARD, 20, 15, GE_KB_F5));
  EXPECT_EQ(s.panel->inputs, 1);
  // Alt with a letter records an ASCII shortcut.
  s.g->Play({ev(GE_KEYBOARD_DOWN, 20, 15, GE_KB_MENU), ev(GE_ASCII_CHAR, 20, 15, 'a'),
             ev(GE_KEYBOARD, 20, 15, GE_KB_MENU)});
  EXPECT_EQ(s.b->Shortcut().type, GE_ASCII_CHAR);
  EXPECT_EQ(s.b->Shortcut().value, 'a');
  s.g->Play(ev(GE_ASCII_CHAR, 20, 15, 'a'));
  EXPECT_EQ(s.panel->inputs, 2);
}

TEST(Button, CtrlWithKeysOutsideTheNamedRangeRecordsNothing) {
  button_screen s;
  s.b->Shortcut() = guievent_record(GE_KEYBOARD, 0, 0, GE_KB_F2);
  s.g->SetKeyDown(GE_KB_CONTROL, true);
  struct row {
    int32_t type, value;
  };
  for (const row& r : {row{GE_KEYBOARD, GE_KB_RETURN}, row{GE_KEYBOARD, GE_KB_ESC}, row{GE_ASCII_CHAR, '+'}}) {
    ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(20, 15)), K_OK);
    guievent_record e(r.type, 20, 15, r.value);
    EXPECT_EQ(s.b->OnEvent(s.g, &e), K_FAIL) << r.value;  // on to the gadget's handling, not taken
    EXPECT_EQ(s.b->Shortcut().type, GE_KEYBOARD);
    EXPECT_EQ(s.b->Shortcut().value, GE_KB_F2);
  }
  EXPECT_EQ(s.panel->inputs, 0);
}

// Run only by the test below, as a separate program run.
TEST(Button, DISABLED_RecordCtrlF5ForTheNextRun) {
  button_screen s;
  record_ctrl_f5(s);
  ASSERT_EQ(s.b->Shortcut().value, GE_KB_F5);
}

TEST(Button, TheShortcutSurvivesARestart) {
  register_test_classes();
  (void)std::remove(preference_file().c_str());
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=Button.DISABLED_RecordCtrlF5ForTheNextRun"},
                              &out, &err),
            0)
      << out << err;
  std::string ini;
  ASSERT_TRUE(qx7test::read_file(preference_file(), &ini));
  EXPECT_NE(ini.find("etyp=8"), std::string::npos) << ini;
  // A new button of the same place reads it on attach; F5 presses it.
  button_screen s;
  EXPECT_EQ(s.b->Shortcut().type, GE_KEYBOARD);
  EXPECT_EQ(s.b->Shortcut().value, GE_KB_F5);
  s.g->Play(ev(GE_KEYBOARD, 20, 15, GE_KB_F5));
  EXPECT_EQ(s.panel->inputs, 1);
}

TEST(Button, TooltipOnlyWithSomethingToShow) {
  register_test_classes();
  gtest_grafix::made b("button"), tip("sprite");
  auto* btn = b.as<button>();
  (void)btn->SetText("");
  EXPECT_FALSE(btn->UpdateTooltip(nullptr, tip.as<sprite>()));
}

// ---- toggle -------------------------------------------------------------------------------------------

TEST(Toggle, SetStateExchangesBitmapsOnlyWhenBothAreSet) {
  button_screen s("toggle");
  auto* t = dynamic_cast<toggle*>(s.b);
  ASSERT_NE(t, nullptr);
  gtest_grafix::made_bitmap first(4, 4), second(6, 6);
  ASSERT_EQ(t->SetMember("BMForground", first.get()), K_OK);
  t->SetState(true);
  EXPECT_EQ(t->GetMember("BMForground"), first.get());  // one bitmap: nothing changes
  t->SetState(false);
  ASSERT_EQ(t->SetMember("BMForground1", second.get()), K_OK);
  t->SetState(true);
  EXPECT_EQ(t->GetMember("BMForground"), second.get());
  EXPECT_EQ(t->GetMember("BMForground1"), first.get());
  t->SetState(false);
  EXPECT_EQ(t->GetMember("BMForground"), first.get());
  EXPECT_EQ(t->GetMember("BMForground1"), second.get());
  // A bitmap without pixels is set as a member but not remembered.
  gtest_grafix::made empty("bitmap");
  ASSERT_EQ(t->SetMember("BMBackground", empty.ref.member), K_OK);
  ASSERT_EQ(t->SetMember("BMBackground1", second.get()), K_OK);
  t->SetState(true);
  EXPECT_EQ(t->GetMember("BMBackground"), empty.ref.member);
}

TEST(Toggle, DrawsTheBitmapOfItsState) {
  button_screen s("toggle");
  auto* t = dynamic_cast<toggle*>(s.b);
  ASSERT_NE(t, nullptr);
  gtest_grafix::made_bitmap off(60, 20), on(60, 20);
  const argb red = 0xFFFF0000u, green = 0xFF00FF00u;
  off.get()->GetImage()->Fill(&red);
  on.get()->GetImage()->Fill(&green);
  ASSERT_EQ(t->SetMember("BMForground", off.get()), K_OK);
  ASSERT_EQ(t->SetMember("BMForground1", on.get()), K_OK);
  auto middle = [&] {
    (void)t->Draw(s.g);
    return s.g->GetImage()->Row(20)[40] & 0xFFFFFFu;
  };
  // A blend with weight 255 leaves one step of what was there.
  auto reddish = [](argb c) { return (c >> 16 & 0xFF) >= 0xFE && (c >> 8 & 0xFF) <= 1; };
  auto greenish = [](argb c) { return (c >> 8 & 0xFF) >= 0xFE && (c >> 16 & 0xFF) <= 1; };
  const argb first = middle();
  EXPECT_TRUE(reddish(first));
  t->SetState(true);
  EXPECT_TRUE(greenish(middle()));
  t->SetState(false);
  EXPECT_TRUE(reddish(middle()));
  // Disabled: the background colour veils the bitmap with weight 192.
  (void)t->SetBackgroundColor(0xFF0000FFu);
  (void)t->SetDisabled(true);
  EXPECT_EQ(middle(), mix_colour(0xFF0000FFu, 192, first, 63) & 0xFFFFFFu);
}

TEST(Toggle, OnDrawsWithTheHighlightPair) {
  button_screen s("toggle");
  auto* t = dynamic_cast<toggle*>(s.b);
  ASSERT_NE(t, nullptr);
  (void)t->SetColor(0xFFFFFFFFu);
  (void)t->SetBackgroundColor(0xFF000000u);
  (void)t->SetHighlightColor(0xFFFFFF00u);
  (void)t->SetBackgroundHighlightColor(0xFF00FF00u);
  kprofile sheet;
  knamedlist keys;
  (void)t->ApplyStyleSheet("/nonexistent", &sheet, &keys);  // remembers these four
  auto corner = [&] {
    (void)t->Draw(s.g);
    return s.g->GetImage()->Row(11)[11] & 0xFFFFFFu;  // inside the bevel, away from the caption
  };
  EXPECT_EQ(corner(), 0x000000u);
  t->SetState(true);
  const argb on = corner();
  EXPECT_LE(on >> 16 & 0xFF, 1u);
  EXPECT_GE(on >> 8 & 0xFF, 0xFEu);
  t->SetState(false);
  EXPECT_EQ(corner(), 0x000000u);
}

TEST(Toggle, KeepsTheColoursItInherits) {
  register_test_classes();
  tscreen s;
  gadget* panel = s.root->CreateChild(s.g, "gadget", "panel");
  (void)panel->SetColor(0xFF112233u);
  (void)panel->SetBackgroundColor(0xFF445566u);
  (void)panel->SetHighlightColor(0xFF778899u);
  (void)panel->SetBackgroundHighlightColor(0xFFAABBCCu);
  auto* t = dynamic_cast<toggle*>(panel->CreateChild(s.g, "toggle", "t"));
  ASSERT_NE(t, nullptr);
  argb c = 0;
  t->SetState(true);
  EXPECT_EQ(*t->GetColor(&c), 0xFF778899u);
  EXPECT_EQ(*t->GetBackgroundColor(&c), 0xFFAABBCCu);
  t->SetState(false);
  EXPECT_EQ(*t->GetColor(&c), 0xFF112233u);
  EXPECT_EQ(*t->GetBackgroundColor(&c), 0xFF445566u);
}

TEST(Toggle, OnDrawsTheRememberedHighlightPair) {
  register_test_classes();
  gtest_grafix::made made_t("toggle");
  auto* t = made_t.as<toggle>();
  (void)t->SetColor(0xFF102030u);
  (void)t->SetBackgroundColor(0xFF405060u);
  (void)t->SetHighlightColor(0xFFA0B0C0u);
  (void)t->SetBackgroundHighlightColor(0xFFD0E0F0u);
  // The constructor remembered the surface's colours; a style sheet remembers the new ones. Without a
  // sheet file the remembering is what counts: the same as a sheet that set these four colours.
  kprofile sheet;
  knamedlist keys;
  (void)t->ApplyStyleSheet("/nonexistent", &sheet, &keys);
  t->SetState(true);
  argb c = 0;
  EXPECT_EQ(*t->GetColor(&c), 0xFFA0B0C0u);
  EXPECT_EQ(*t->GetBackgroundColor(&c), 0xFFD0E0F0u);
  EXPECT_EQ(*t->GetHighlightColor(&c), 0xFF102030u);
  EXPECT_EQ(*t->GetBackgroundHighlightColor(&c), 0xFF405060u);
  // Applying a sheet while on remembers the style's normal colours, and the toggle stays on.
  (void)t->ApplyStyleSheet("/nonexistent", &sheet, &keys);
  EXPECT_TRUE(t->GetState());
  EXPECT_EQ(*t->GetColor(&c), 0xFFA0B0C0u);
  t->SetState(false);
  EXPECT_EQ(*t->GetColor(&c), 0xFF102030u);
  EXPECT_EQ(*t->GetBackgroundColor(&c), 0xFF405060u);
}

// ---- knob ---------------------------------------------------------------------------------------------

TEST(Knob, DragPositionIn64Bits) {
  struct row {
    int32_t relative, far_end, range, capture, expected;
  };
  const row rows[] = {
      {0, 180, 900, 181, 0},
      {90, 180, 900, 181, 447},                        // 90 × 900 / 181, truncated
      {180, 180, 900, 181, 900},                       // the far end: the whole range, whatever the division
      {50, 180, 2000000000, 100, 1000000000},          // 50 × 2e9 overflows 32 bits
      {1000, 2000, 2147483000, 2001, 1073204897},      // 1000 × 2147483000 / 2001
      {7, 180, 900, 0, 0},                             // an empty capture
  };
  for (const row& r : rows)
    EXPECT_EQ(knob_drag_position(r.relative, r.far_end, r.range, r.capture), r.expected) << r.relative;
}

// A panel holding a horizontal stand-in slider 200 × 10 with a 20 × 10 knob.
struct knob_screen : tscreen {
  t_peer* panel = nullptr;
  t_slider* slider = nullptr;
  knob* k = nullptr;
  knob_screen() {
    register_test_classes();
    panel = dynamic_cast<t_peer*>(root->CreateChild(g, "t_peer", "panel"));
    (void)panel->SetSize(200, 100);
    slider = dynamic_cast<t_slider*>(panel->CreateChild(g, "t_slider", "slider"));
    EXPECT_NE(slider, nullptr);
    (void)slider->SetSize(200, 10);
    (void)slider->MoveTo(0, 40);
    slider->htotal = 1000;
    slider->hpage = 100;
    k = dynamic_cast<knob*>(slider->CreateChild(g, "knob", "knob"));
    EXPECT_NE(k, nullptr);
    (void)k->SetSize(20, 10);
    (void)k->SetFlags(~0u, false);
    (void)k->SetFlags(FBIT_DRAGGABLE, true);
    k->SetPattern(29);
  }
};

TEST(Knob, AttachBoundsAndEvents) {
  knob_screen s;
  EXPECT_EQ(s.k->GetRedrawRoot(s.g), s.slider);
  gfxrect r;
  ASSERT_EQ(s.k->GetDragBounds(&r), K_OK);
  EXPECT_EQ(r, gfxrect(0, 40, 181, 41));
  EXPECT_EQ(s.slider->drag, r);
  s.slider->v = true;
  ASSERT_EQ(s.k->GetDragBounds(&r), K_OK);
  EXPECT_EQ(r, gfxrect(0, 40, 181, 41));
  s.slider->h = false;
  ASSERT_EQ(s.k->GetDragBounds(&r), K_OK);
  EXPECT_EQ(r, gfxrect(0, 40, 1, 41));
  // The wheel scrolls the slider.
  guievent_record wheel(GE_MOUSEWHEEL, 5, 45, -3);
  EXPECT_EQ(s.k->OnEvent(s.g, &wheel), K_OK);
  EXPECT_EQ(s.slider->scrolled, -3);
  // A release outside the knob tells nobody; over it, the slider's peer hears of the slider.
  guievent_record up(GE_MOUSE_UP, 0, 0, 0);
  ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(150, 80)), K_OK);
  EXPECT_EQ(s.k->OnEvent(s.g, &up), K_FAIL);
  EXPECT_EQ(s.panel->inputs, 0);
  ASSERT_EQ(s.g->RebuildHoverList(s.root, gfxpoint(5, 45)), K_OK);
  EXPECT_EQ(s.k->OnEvent(s.g, &up), K_OK);
  EXPECT_EQ(s.panel->inputs, 1);
  EXPECT_EQ(s.panel->last, s.slider);
  // Without a slider parent: no bounds, no drag.
  gtest_grafix::made lone("knob");
  EXPECT_EQ(lone.as<knob>()->GetDragBounds(&r), K_FAIL);
  guievent_record move(GE_MOUSE_MOVE, 0, 0, 0);
  EXPECT_EQ(lone.as<knob>()->OnMouse(s.g, &move), K_OK);
}

TEST(Knob, DraggedToTheFarRightGivesTotalMinusPage) {
  knob_screen s;
  // Grab the knob at its middle and drag well past the right end: the pointer is kept in the capture.
  s.g->Play({ev(GE_MOUSE_DOWN, 10, 45), ev(GE_MOUSE_MOVE, 100, 45)});
  EXPECT_TRUE(s.g->IsDragging());
  EXPECT_EQ(s.slider->hpos, 90 * 900 / 181);
  gfxpoint at;
  (void)s.k->GetPosition(&at);
  EXPECT_EQ(at.x, 90);
  s.g->Play(ev(GE_MOUSE_MOVE, 500, 45));
  EXPECT_EQ(s.slider->hpos, 900);
  EXPECT_EQ(s.slider->vpos, 0);
  (void)s.k->GetPosition(&at);
  EXPECT_EQ(at.x, 180);
  EXPECT_GT(s.slider->statuses, 0);
  s.g->Play(ev(GE_MOUSE_UP, 500, 45));
  EXPECT_FALSE(s.g->IsDragging());
}

}  // namespace
