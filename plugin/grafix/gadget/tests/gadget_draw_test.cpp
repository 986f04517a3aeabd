// gadget: drawing order, backgrounds and background images, the redraw list, ticks, and the update
// rectangles that painting queues.
#include <string>

#include "kernel/a_class.h"
#include "plugin/grafix/tests/gadget_fixture.h"

namespace {

using gtest_gadget::names;
using gtest_gadget::screen;

std::string draw_log;

// A gadget that writes its name to the log when drawn.
class t_logged : public gadget {
 public:
  int32_t Draw(gui* g) override {
    draw_log += GetText();
    return gadget::Draw(g);
  }
};

object* t_logged_factory() { return new t_logged(); }

void register_logged() {
  static bool done = [] {
    gtest_grafix::setup();
    return register_class("t_logged", "gadget", t_logged_factory) != nullptr;
  }();
  EXPECT_TRUE(done);
}

// (c × w + p × (255 − w)) >> 8 on red, green and blue.
uint32_t blend_rgb_of(uint32_t c, uint32_t p, uint32_t w) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const uint32_t cc = (c >> shift) & 0xFF, pc = (p >> shift) & 0xFF;
    out |= (((cc * w + pc * (255 - w)) >> 8) & 0xFF) << shift;
  }
  return out;
}

TEST(GadgetDraw, ChildrenLastToFirstAndUnclippedChildrenAfterTheRest) {
  register_logged();
  screen s;
  for (const char* n : {"A", "B", "C"}) ASSERT_NE(s.add(s.root, n, 0, 0, 10, 10, "t_logged"), nullptr);
  draw_log.clear();
  ASSERT_EQ(s.root->Draw(s.g), K_OK);
  EXPECT_EQ(draw_log, "CBA");
  // An unclipped child goes after its siblings, whatever its place in Children.
  (void)s.root->FindChild("C")->SetFlags(FBIT_NOANDPARENTRECT, true);
  gadget* d = s.add(s.root, "D", 0, 0, 10, 10, "t_logged");
  (void)d->Hide();  // hidden children are not drawn
  draw_log.clear();
  ASSERT_EQ(s.root->Draw(s.g), K_OK);
  EXPECT_EQ(draw_log, "BAC");
}

TEST(GadgetDraw, BackgroundColourAndUnclippedPainting) {
  screen s(60, 40);
  gadget* p = s.add(s.root, "p", 10, 10, 20, 20);
  gadget* c = s.add(p, "c", 15, 15, 10, 10);  // reaches 5 pixels past its parent on both axes
  (void)p->SetBackgroundColor(0xFF0000FFu);
  (void)c->SetBackgroundColor(0xFF00FF00u);
  (void)s.root->SetBackgroundColor(0x00FFFFFFu);  // fully transparent: paints nothing visible
  ASSERT_EQ(s.root->Draw(s.g), K_OK);
  const uint32_t blue = blend_rgb_of(0xFF0000FFu, 0, 255), green = blend_rgb_of(0xFF00FF00u, 0, 255);
  EXPECT_EQ(s.at(5, 5) & 0xFFFFFFu, 0u);
  EXPECT_EQ(s.at(12, 12) & 0xFFFFFFu, blue);
  EXPECT_EQ(s.at(27, 27) & 0xFFFFFFu, green);
  EXPECT_EQ(s.at(32, 32) & 0xFFFFFFu, 0u);  // clipped to the parent
  (void)c->SetFlags(FBIT_NOANDPARENTRECT, true);
  ASSERT_EQ(s.root->Draw(s.g), K_OK);
  EXPECT_EQ(s.at(32, 32) & 0xFFFFFFu, green);
  // No background at all.
  (void)c->SetBackgroundColor(0xFFFF0000u);
  (void)c->SetFlags(FBIT_BG_NONE, true);
  ASSERT_EQ(c->Draw(s.g), K_OK);
  EXPECT_EQ(s.at(32, 32) & 0xFFFFFFu, green);
  gtest_grafix::write_png(s.g->GetImage(), "gadget_unclipped_child.png");
}

// The placements of a 200 × 100 image in a 100 × 100 gadget: fitted to 100 × 50 at the corner the
// align word names over the blended background colour, or stretched over everything without it.
TEST(GadgetDraw, BackgroundImagePlacements) {
  const uint32_t red = blend_rgb_of(0xFFFF0000u, 0, 255);
  const uint32_t blue = blend_rgb_of(0xFF0000FFu, 0, 255);
  struct placement {
    const char* name;
    uint32_t align;
    uint32_t flags;
    uint32_t top_half, bottom_half;
  } cases[] = {
      {"top_left", 0x11, 0, red, blue},
      {"bottom_right", 0x22, 0, blue, red},
      {"stretch", 0x100, 0, red, red},
      {"tile", 0x200, 0, red, red},
      {"none", 0x11, FBIT_BG_NONE, 0, 0},
  };
  for (const placement& pc : cases) {
    SCOPED_TRACE(pc.name);
    screen s(100, 100);
    gadget* g = s.add(s.root, "g", 0, 0, 100, 100);
    bitmap* image = g->GetBackgroundBitmap();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->AllocatePixels(200, 100), K_OK);
    const argb opaque_red = 0xFFFF0000u;
    image->GetImage()->Fill(&opaque_red);
    (void)g->SetBackgroundColor(0xFF0000FFu);
    g->SetBackgroundAlign(pc.align);
    (void)g->SetFlags(pc.flags, true);
    ASSERT_EQ(g->Draw(s.g), K_OK);
    int bad = 0;
    for (int32_t y = 0; y < 100; y++)
      for (int32_t x = 0; x < 100; x++) {
        const uint32_t want = y < 50 ? pc.top_half : pc.bottom_half;
        if ((s.at(x, y) & 0xFFFFFFu) != want && bad++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << s.at(x, y) << " want " << want;
      }
    EXPECT_EQ(bad, 0);
    EXPECT_FALSE(gtest_grafix::write_png(s.g->GetImage(), std::string("gadget_bgimage_") + pc.name + ".png").empty());
  }
}

TEST(GadgetDraw, FocusHighlightOnlyForItsOwnRedrawRoot) {
  screen s(40, 20);
  gadget* pane = s.add(s.root, "pane", 0, 0, 40, 20);
  gadget* a = s.add(pane, "a", 0, 0, 20, 20);
  (void)a->SetBackgroundColor(0xFF0000FFu);
  (void)a->SetBackgroundHighlightColor(0xFF00FF00u);
  a->SetHighlightable(true);
  ASSERT_EQ(s.g->SetFocus(a), K_OK);  // the pass draws it highlighted
  ASSERT_EQ(s.g->RedrawPass(), K_OK);
  EXPECT_EQ(s.at(5, 5) & 0xFFFFFFu, blend_rgb_of(0xFF00FF00u, 0, 255));
  a->SetRedrawRoot(pane);
  ASSERT_EQ(a->Draw(s.g), K_OK);
  EXPECT_EQ(s.at(5, 5) & 0xFFFFFFu, blend_rgb_of(0xFF0000FFu, blend_rgb_of(0xFF00FF00u, 0, 255), 255));
  // Drawing with the foreground colour standing in for the background.
  (void)a->SetColor(0xFFFF0000u);
  a->SetRedrawRoot(nullptr);
  (void)s.g->ClearFocus();
  ASSERT_EQ(a->DrawBackgroundInverted(s.g), K_OK);
  EXPECT_EQ(s.at(5, 5) & 0xFF0000u, 0xFE0000u);
  argb bg = 0;
  EXPECT_EQ(*a->GetBackgroundColor(&bg), 0xFF0000FFu);  // restored
}

TEST(GadgetDraw, InvalidateKeepsTheRedrawListMinimal) {
  screen s;
  gadget* p = s.add(s.root, "p", 0, 0, 50, 50);
  gadget* a = s.add(p, "a", 0, 0, 10, 10);
  gadget* b = s.add(p, "b", 10, 0, 10, 10);
  gadget* a1 = s.add(a, "a1", 0, 0, 5, 5);
  ASSERT_EQ(a1->Invalidate(s.g), K_OK);
  ASSERT_EQ(b->Invalidate(s.g), K_OK);
  EXPECT_EQ(names(s.g->RedrawList()), "a1,b");
  ASSERT_EQ(b->Invalidate(s.g), K_OK);  // already there
  EXPECT_EQ(names(s.g->RedrawList()), "a1,b");
  ASSERT_EQ(p->Invalidate(s.g), K_OK);  // the parent absorbs both
  EXPECT_EQ(names(s.g->RedrawList()), "p");
  ASSERT_EQ(a1->Invalidate(nullptr), K_OK);  // under a queued ancestor: nothing added
  EXPECT_EQ(names(s.g->RedrawList()), "p");
  // A gadget whose redraw root is an ancestor queues that ancestor.
  s.g->ClearRedrawList();
  a1->SetRedrawRoot(a);
  ASSERT_EQ(a1->Invalidate(s.g), K_OK);
  EXPECT_EQ(names(s.g->RedrawList()), "a");
  ASSERT_EQ(s.g->DrawRedrawList(), K_OK);
  EXPECT_EQ(s.g->RedrawList().GetCount(), 0);
}

TEST(GadgetDraw, TicksRedrawTimedGadgets) {
  screen s;
  gadget* a = s.add(s.root, "a", 0, 0, 10, 10);
  gadget* b = s.add(a, "b", 0, 0, 5, 5);
  gadget* c = s.add(s.root, "c", 10, 0, 10, 10);
  guievent_record tick(GE_TICK, 0, 0, 0);
  (void)b->StartTimer(s.g);
  (void)c->StartTimer(s.g);
  EXPECT_TRUE(b->TestFlags(FBIT_TIMED));
  ASSERT_EQ(s.root->OnTick(s.g, &tick), K_OK);
  EXPECT_EQ(names(s.g->RedrawList()), "b,c");
  s.g->ClearRedrawList();
  (void)b->StopTimer(s.g);
  ASSERT_EQ(s.root->OnTick(s.g, &tick), K_OK);
  EXPECT_EQ(names(s.g->RedrawList()), "c");
}

TEST(GadgetDraw, PaintedAreasArriveAsUpdateRectangles) {
  screen s(100, 80);
  gadget* p = s.add(s.root, "p", 10, 20, 50, 40);
  gadget* c = s.add(p, "c", 40, 30, 30, 30);  // clipped by p to 10 × 10
  (void)s.pop_all();
  pixelimage view;
  ASSERT_EQ(c->CopyPixels(&view), K_OK);
  EXPECT_EQ(view.width, 10);
  EXPECT_EQ(view.height, 10);
  EXPECT_EQ(view.pixels, s.g->GetImage()->Row(50) + 50);  // a view, not a copy
  auto rects = s.pop_all();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0], gfxrect(50, 50, 60, 60));
  const gfxrect part(2, 3, 12, 8);
  ASSERT_EQ(c->CopyPixelsRect(&view, &part), K_OK);
  EXPECT_EQ(view.pixels, s.g->GetImage()->Row(53) + 52);
  EXPECT_EQ(view.width, 8);  // the rest lies outside the parent
  EXPECT_EQ(view.height, 5);
  const gfxrect outside(20, 20, 25, 25);
  EXPECT_EQ(c->CopyPixelsRect(&view, &outside), K_FAIL);
  (void)s.pop_all();
  (void)p->SetBackgroundColor(0xFF808080u);
  ASSERT_EQ(p->Draw(s.g), K_OK);
  rects = s.pop_all();
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0], gfxrect(10, 20, 60, 60));
  gfxrect where;
  EXPECT_EQ(c->GetPixelRect(&where), s.g);
  EXPECT_EQ(where, gfxrect(50, 50, 60, 60));
  EXPECT_FALSE(c->IsNotDrawable(s.g));
  (void)c->Hide();
  EXPECT_TRUE(c->IsNotDrawable(s.g));
}

}  // namespace
