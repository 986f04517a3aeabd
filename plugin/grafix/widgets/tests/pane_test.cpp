// pane: the parts built on attach (and again after a detach), content placement with its sliders, the
// extent pulled back into view, the row or column of the content's children, wheel and paging.
#include <string>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "plugin/grafix/widgets/i_slider.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::tscreen;

using gtest_testgui::placed;

std::string str(const gfxrect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string hrange(slider* s) {
  return std::to_string(s->GetHorizontalTotal()) + "/" + std::to_string(s->GetHorizontalPage()) + "@" +
         std::to_string(s->GetHorizontalPosition());
}

std::string vrange(slider* s) {
  return std::to_string(s->GetVerticalTotal()) + "/" + std::to_string(s->GetVerticalPage()) + "@" +
         std::to_string(s->GetVerticalPosition());
}

// A screen with a 100 × 100 pane at (0, 0) without margins.
struct pane_screen {
  tscreen s{200, 150};
  pane* p = nullptr;
  pane_screen() {
    p = dynamic_cast<pane*>(s.root->CreateChild(s.g, "pane", "p"));
    EXPECT_NE(p, nullptr);
    if (!p) return;
    (void)p->SetSize(100, 100);
    (void)p->MoveTo(0, 0);
  }
  // A child of the content with a fixed size.
  gadget* add(const char* name, int32_t w, int32_t h) {
    gadget* c = p->CreateChild(s.g, "gadget", name);
    EXPECT_NE(c, nullptr) << name;
    if (c) c->FixedSize() = intpoint(w, h);
    return c;
  }
};

TEST(Pane, AttachBuildsTheSlidersAndTheContent) {
  pane_screen t;
  pane* p = t.p;
  ASSERT_TRUE(p->IsBuilt());
  slider* hs = p->GetHorizontalSlider();
  slider* vs = p->GetVerticalSlider();
  EXPECT_TRUE(hs->IsHorizontal());
  EXPECT_FALSE(hs->IsVertical());
  EXPECT_TRUE(vs->IsVertical());
  EXPECT_FALSE(vs->IsHorizontal());
  for (slider* s : {hs, vs}) {
    EXPECT_TRUE(s->TestFlags(FBIT_NOANDPARENTRECT | FBIT_NONEEDWIDTH | FBIT_NONEEDHEIGHT));
    EXPECT_EQ(s->GetRedrawRoot(t.s.g), p);
    ASSERT_NE(s->GetKnob(), nullptr);
    EXPECT_EQ(s->GetKnob()->GetRedrawRoot(t.s.g), p);
  }
  EXPECT_STREQ(hs->GetStyleName(), "pane_HorizontalSlider");
  EXPECT_STREQ(p->GetContent()->GetStyleName(), "pane_Content");
  // Children added to the pane land in its content.
  gadget* c = t.add("c", 10, 10);
  EXPECT_EQ(c->GetParent(), p->GetContent());
  EXPECT_TRUE(p->TestFlags(FBIT_COLUMN | FBIT_AUTOHSCROLL | FBIT_AUTOVSCROLL | FBIT_BG_SUNKEN));
  EXPECT_FALSE(p->IsDraggable());
}

std::string size(gadget* g) {
  gfxrect r;
  (void)g->GetRect(&r);
  return std::to_string(r.Width()) + "x" + std::to_string(r.Height());
}

TEST(Pane, WideContentTakesAHorizontalSliderAlongTheBottom) {
  pane_screen t;
  pane* p = t.p;
  ASSERT_EQ(p->PlaceContent(t.s.g, 300, 50), K_OK);
  EXPECT_TRUE(p->IsHorizontalShown());
  EXPECT_FALSE(p->IsVerticalShown());
  EXPECT_EQ(placed(p->GetHorizontalSlider()), "0,90,100,100");
  EXPECT_EQ(size(p->GetVerticalSlider()), "0x0");
  EXPECT_EQ(placed(p->GetContent()), "0,0,100,90");
  // The content's height counts as 40 beside the slider.
  EXPECT_EQ(str(p->GetExtent()), "0,0,300,40");
  EXPECT_EQ(hrange(p->GetHorizontalSlider()), "300/100@0");
  // Both sliders: the horizontal one stops short of the vertical one.
  ASSERT_EQ(p->PlaceContent(t.s.g, 300, 500), K_OK);
  EXPECT_EQ(placed(p->GetHorizontalSlider()), "0,90,90,100");
  EXPECT_EQ(placed(p->GetVerticalSlider()), "90,0,100,90");
  EXPECT_EQ(placed(p->GetContent()), "0,0,90,90");
  EXPECT_EQ(str(p->GetExtent()), "0,0,290,490");
  EXPECT_EQ(vrange(p->GetVerticalSlider()), "490/90@0");
}

TEST(Pane, ContentThatFitsShowsNoSlidersAndStartsAtTheCorner) {
  pane_screen t;
  pane* p = t.p;
  (void)p->GetHorizontalSlider()->SetHorizontalRange(1000, 10, 500);
  (void)p->GetVerticalSlider()->SetVerticalRange(1000, 10, 700);
  ASSERT_EQ(p->PlaceContent(t.s.g, 60, 70), K_OK);
  EXPECT_FALSE(p->IsHorizontalShown());
  EXPECT_FALSE(p->IsVerticalShown());
  EXPECT_EQ(size(p->GetHorizontalSlider()), "0x0");
  EXPECT_EQ(size(p->GetVerticalSlider()), "0x0");
  EXPECT_EQ(str(p->GetExtent()), "0,0,60,70");
  EXPECT_EQ(hrange(p->GetHorizontalSlider()), "60/60@0");
  EXPECT_EQ(vrange(p->GetVerticalSlider()), "70/70@0");
  // Without the automatic flags the sliders show even so.
  p->SetFlags(FBIT_AUTOHSCROLL | FBIT_AUTOVSCROLL, false);
  ASSERT_EQ(p->PlaceContent(t.s.g, 60, 70), K_OK);
  EXPECT_TRUE(p->IsHorizontalShown());
  EXPECT_TRUE(p->IsVerticalShown());
}

TEST(Pane, ContentScrolledToItsEndThatShrinksIsPulledBack) {
  pane_screen t;
  pane* p = t.p;
  slider* hs = p->GetHorizontalSlider();
  slider* vs = p->GetVerticalSlider();
  ASSERT_EQ(p->PlaceContent(t.s.g, 300, 400), K_OK);  // visible 90 × 90
  (void)hs->SetHorizontalRange(hs->GetHorizontalTotal(), hs->GetHorizontalPage(), 1 << 20);
  (void)vs->SetVerticalRange(vs->GetVerticalTotal(), vs->GetVerticalPage(), 1 << 20);
  ASSERT_EQ(p->PlaceContent(t.s.g, 300, 400), K_OK);
  EXPECT_EQ(str(p->GetExtent()), "-200,-300,90,90");
  // Narrower and shorter: the far edges meet the visible area's far edges again.
  ASSERT_EQ(p->PlaceContent(t.s.g, 250, 200), K_OK);
  EXPECT_EQ(str(p->GetExtent()), "-150,-100,90,90");
  EXPECT_EQ(hrange(hs), "240/90@150");
  EXPECT_EQ(vrange(vs), "190/90@100");
  // Small enough to fit: back at the corner.
  ASSERT_EQ(p->PlaceContent(t.s.g, 80, 60), K_OK);
  EXPECT_EQ(str(p->GetExtent()), "0,0,80,60");
}

TEST(Pane, ChildrenFormAColumnOrARowFromTheExtentsCorner) {
  pane_screen t;
  pane* p = t.p;
  p->SetBackgroundStyle(0);  // no border allowance in the needed height
  gadget* a = t.add("a", 60, 30);
  gadget* b = t.add("b", 80, 40);
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  EXPECT_EQ(placed(a), "0,0,100,30");
  EXPECT_EQ(placed(b), "0,30,100,70");
  // A row: the needed widths side by side, the pane's inner height each.
  p->SetSizeFlags(FBIT_ROW);
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  EXPECT_EQ(placed(a), "0,0,60,100");
  EXPECT_EQ(placed(b), "60,0,140,100");  // the inner height, not the visible one
  // A single child gets the needed size at the extent's corner, scrolled.
  (void)p->RemoveChild(b);
  p->SetSizeFlags(FBIT_COLUMN);
  a->FixedSize() = intpoint(300, 250);
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  (void)p->GetVerticalSlider()->SetVerticalRange(240, 90, 60);
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  EXPECT_EQ(placed(a), "0,-60,300,190");
}

TEST(Pane, AnEmptyOrUnbuiltPaneLaysOutNothing) {
  pane_screen t;
  EXPECT_EQ(t.p->Layout(t.s.g), K_FAIL);  // no child: no needed size
  gtest_grafix::made loose("pane");
  auto* p = loose.as<pane>();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->IsBuilt());
  EXPECT_EQ(p->GetChildContainer(), p);
  EXPECT_EQ(p->Layout(t.s.g), K_BADARG);
  EXPECT_EQ(p->PlaceContent(t.s.g, 10, 10), K_FAIL);
  guievent_record e(GE_MOUSEWHEEL, 0, 0, 120);
  EXPECT_EQ(p->OnEvent(t.s.g, &e), K_BADARG);
}

TEST(Pane, HomeEndAndPagesGoByTheEventsValue) {
  pane_screen t;
  pane* p = t.p;
  t.add("tall", 400, 1000);
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  slider* hs = p->GetHorizontalSlider();
  slider* vs = p->GetVerticalSlider();
  EXPECT_EQ(hrange(hs), "390/90@0");
  EXPECT_EQ(vrange(vs), "998/90@0");  // 1000 and the sunken border's 8, less the slider's 10
  struct row {
    int32_t type, value;
    bool shift;
    int32_t result;
    const char* h;
    const char* v;
  };
  const row rows[] = {
      {GE_KEYBOARD_DOWN, GE_KB_PAGEDOWN, false, K_OK, "390/90@0", "998/90@90"},
      {GE_KEYBOARD_DOWN, GE_KB_END, false, K_OK, "390/90@300", "998/90@90"},
      {GE_KEYBOARD_DOWN, GE_KB_END, true, K_OK, "390/90@300", "998/90@908"},
      {GE_KEYBOARD_DOWN, GE_KB_PAGEDOWN, false, K_OK, "390/90@300", "998/90@908"},
      {GE_ASCII_CHAR, GE_KB_PAGEUP, false, K_OK, "390/90@300", "998/90@818"},
      {GE_KEYBOARD_DOWN, GE_KB_HOME, false, K_OK, "390/90@0", "998/90@818"},
      {GE_KEYBOARD_DOWN, GE_KB_HOME, true, K_OK, "390/90@0", "998/90@0"},
      {GE_KEYBOARD, GE_KB_PAGEDOWN, false, K_FAIL, "390/90@0", "998/90@0"},  // the slider's key
      {GE_MOUSE_MOVE, 0, false, K_FAIL, "390/90@0", "998/90@0"},
      {GE_KEYBOARD_DOWN, GE_KB_UP, false, K_FAIL, "390/90@0", "998/90@0"},
  };
  for (const row& r : rows) {
    t.s.g->SetKeyDown(GE_KB_SHIFT, r.shift);
    guievent_record e(r.type, 5, 5, r.value);
    EXPECT_EQ(p->OnEvent(t.s.g, &e), r.result) << r.type << ":" << r.value;
    EXPECT_EQ(hrange(hs), r.h) << r.type << ":" << r.value;
    EXPECT_EQ(vrange(vs), r.v) << r.type << ":" << r.value;
  }
}

// Through the screen, as a user's keys come: the press of a paging key reaches the pane under the
// pointer (other presses are only noted), and not a pane the pointer is away from.
TEST(Pane, APagingKeyPressReachesThePaneUnderThePointer) {
  pane_screen t;
  t.add("tall", 400, 1000);
  ASSERT_EQ(t.p->Layout(t.s.g), K_OK);
  slider* vs = t.p->GetVerticalSlider();
  const struct {
    int32_t x, y, type, value;
    const char* v;
  } rows[] = {
      {20, 20, GE_KEYBOARD_DOWN, GE_KB_PAGEDOWN, "998/90@90"},
      {20, 20, GE_KEYBOARD, GE_KB_PAGEDOWN, "998/90@90"},  // the release: for the slider, not the pane
      {20, 20, GE_KEYBOARD_DOWN, GE_KB_UP, "998/90@90"},
      {150, 20, GE_KEYBOARD_DOWN, GE_KB_PAGEDOWN, "998/90@90"},  // the pointer beside the pane
      {20, 20, GE_KEYBOARD_DOWN, GE_KB_PAGEUP, "998/90@0"},
  };
  for (const auto& r : rows) {
    t.s.g->Play({ev(GE_MOUSE_MOVE, r.x, r.y), ev(r.type, r.x, r.y, r.value)});
    EXPECT_EQ(vrange(vs), r.v) << r.x << " " << r.type << ":" << r.value;
  }
}

// The wheel over the content of a laid-out pane scrolls it (through the vertical slider, whose redraw
// root is the pane).
int32_t wheel_and_read(pane_screen& t, gadget* child, int32_t delta) {
  t.s.g->Play(ev(GE_MOUSEWHEEL, 20, 20, delta));
  gfxpoint at;
  (void)child->GetPosition(&at);
  return at.y;
}

TEST(Pane, TheWheelScrollsTheContent) {
  pane_screen t;
  gadget* tall = t.add("tall", 50, 1000);
  ASSERT_EQ(t.p->Layout(t.s.g), K_OK);
  EXPECT_EQ(wheel_and_read(t, tall, -120), -12);  // an eighth of the page of 100
  EXPECT_EQ(wheel_and_read(t, tall, -119), -12);
  EXPECT_EQ(wheel_and_read(t, tall, 120), 0);
  EXPECT_EQ(wheel_and_read(t, tall, -120 * 1000), -(1008 - 100));
}

TEST(Pane, ADetachedPaneIsBuiltAgainOnItsNextAttach) {
  pane_screen t;
  pane* p = t.p;
  a_ref hold(A_REF_HERE);
  ASSERT_EQ(hold.Attach(p, "held"), K_OK);
  ASSERT_EQ(t.s.root->RemoveChild(p), K_OK);
  EXPECT_FALSE(p->IsBuilt());
  EXPECT_EQ(p->GetChildContainer(), p);
  ASSERT_EQ(t.s.root->AddChild(t.s.g, p, "p"), K_OK);
  ASSERT_TRUE(p->IsBuilt());
  (void)p->SetSize(100, 100);
  (void)p->MoveTo(0, 0);
  gadget* tall = t.add("tall", 50, 1000);
  EXPECT_EQ(tall->GetParent(), p->GetContent());
  ASSERT_EQ(p->Layout(t.s.g), K_OK);
  EXPECT_TRUE(p->IsVerticalShown());
  EXPECT_EQ(placed(p->GetVerticalSlider()), "90,0,100,100");
  ASSERT_NE(p->GetVerticalSlider()->GetKnob(), nullptr);
  EXPECT_EQ(p->GetVerticalSlider()->GetKnob()->GetRedrawRoot(t.s.g), p);
  EXPECT_EQ(wheel_and_read(t, tall, -120), -12);  // an eighth of the page of 100
}

TEST(Pane, DrawsOverOpaqueBackgroundsAndHandsItsOwnColoursToLaterChildren) {
  pane_screen t;
  pane* p = t.p;
  p->SetBorderStyle(0);
  // See-through colours, as a program's design may give them.
  p->SetBackgroundColor(0x00102030u);
  p->SetBackgroundHighlightColor(0x00A0C154u);
  gadget* before = t.add("before", 20, 10);
  t.s.g->DamageAll();
  (void)t.s.g->PaintPass();
  // The pane's area outside its child is painted opaque in its background's colour.
  const argb px = t.s.g->Shown().Row(90)[50];
  EXPECT_EQ(px >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x10, 1);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x30, 1);
  // The colours stay the pane's own: a child made after the paint gets what one made before got.
  argb c = 0;
  EXPECT_EQ(*p->GetBackgroundColor(&c), 0x00102030u);
  EXPECT_EQ(*p->GetBackgroundHighlightColor(&c), 0x00A0C154u);
  gadget* after = t.add("after", 20, 10);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  argb b = 0;
  EXPECT_EQ(*after->GetBackgroundColor(&c), *before->GetBackgroundColor(&b));
  EXPECT_EQ(*after->GetBackgroundHighlightColor(&c), *before->GetBackgroundHighlightColor(&b));
  EXPECT_EQ(c, 0x00A0C154u);
}

}  // namespace
