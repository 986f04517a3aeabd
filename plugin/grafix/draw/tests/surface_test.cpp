// Surfaces: geometry, children, the pixel-target search and the parent links.
#include <gtest/gtest.h>

#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "plugin/grafix/core/gfxcolors.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/tests/grafix_fixture.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {
// A 100 × 100 bitmap with a child surface at (10, 20) of 30 × 30.
struct tree {
  // The screen bitmap is the object that holds pixels here, so drawing on the child has to end up
  // in it. Being declared first, it exists before the constructor body asks it for a child.
  made_bitmap screen{100, 100};
  surface* child = nullptr;
  tree() {
    child = dynamic_cast<surface*>(screen.get()->NewChild("surface"));
    // A constructor cannot use the ASSERT macros, which need a function returning void. The
    // failure is recorded here, child stays null, and each test checks it again before using it.
    EXPECT_NE(child, nullptr);
    if (!child) return;
    (void)child->MoveTo(10, 20);
    (void)child->SetSize(30, 30);
  }
};
}  // namespace

// The out-variables start with values that differ from the defaults (1, and a rectangle of ones),
// so a getter that wrote nothing would not pass by luck.
TEST(Surface, NewSurfacesTakeTheDefaults) {
  made s("surface");
  surface* sf = s.as<surface>();
  ASSERT_NE(sf, nullptr);
  argb c = 1;
  EXPECT_EQ(*sf->GetColor(&c), default_fg_color);
  EXPECT_EQ(*sf->GetBackgroundColor(&c), default_bg_color);
  EXPECT_EQ(*sf->GetHighlightColor(&c), default_fg_highlight_color);
  EXPECT_EQ(*sf->GetBackgroundHighlightColor(&c), default_bg_highlight_color);
  EXPECT_EQ(*sf->GetDefaultBackgroundHighlightColor(&c), default_bg_highlight_color);
  EXPECT_EQ(sf->GetDrawMode(), 0);
  EXPECT_EQ(sf->GetFont(), get_default_font());
  gfxrect r(1, 1, 1, 1);
  EXPECT_TRUE(*sf->GetRect(&r) == gfxrect());
  // SetRect takes parent coordinates and splits them into position and size: (5, 6, 25, 16) gives
  // position x 5 and size 20 × 10. GetRect then answers in the surface's own coordinates, starting
  // at 0, 0.
  const gfxrect placed(5, 6, 25, 16);
  EXPECT_EQ(sf->SetRect(&placed), K_OK);
  gfxpoint p;
  EXPECT_EQ(sf->GetPosition(&p)->x, 5);
  EXPECT_TRUE(*sf->GetRect(&r) == gfxrect(0, 0, 20, 10));
  EXPECT_EQ(sf->RectDiffers(gfxrect(0, 0, 20, 10)), 0);
  // One row more in height is enough to count as different; the answer is 1 or 0, not a distance.
  EXPECT_EQ(sf->RectDiffers(gfxrect(0, 0, 20, 11)), 1);
  EXPECT_EQ(sf->SetPositionPoint(nullptr), K_BADARG);
  EXPECT_EQ(sf->SetDrawMode(7), K_OK);
  EXPECT_EQ(sf->GetDrawMode(), 7);
}

// Follows the coordinates both ways between child and screen: rectangles and pixels go out by
// adding the child's position (10, 20), and points come back by subtracting it.
TEST(Surface, PixelTargetSearchClipsAndTranslates) {
  tree t;
  ASSERT_NE(t.child, nullptr);
  struct row {
    gfxrect rect;
    bool found;
    gfxrect result;
  };
  // The third row shows the order of steps: (-5, -5, 5, 5) is first cut to (0, 0, 5, 5) by the
  // child and then moved by (10, 20) to (10, 20, 15, 25). In the fourth row the left edge equals
  // the width of 30, and since right and bottom edges are exclusive nothing is left.
  const row rows[] = {
      {{0, 0, 30, 30}, true, {10, 20, 40, 50}},
      {{0, 0, 200, 200}, true, {10, 20, 40, 50}},  // clipped by the child's own rectangle
      {{-5, -5, 5, 5}, true, {10, 20, 15, 25}},
      {{30, 0, 40, 10}, false, {}},                // outside the child
  };
  for (const row& r : rows) {
    // Both rectangles are changed in place by the search, so each row works on copies of the
    // table's values.
    gfxrect rect(r.rect), other(r.rect);
    surface* target = nullptr;
    EXPECT_EQ(t.child->FindPixelTarget(&target, &rect, &other), r.found);
    // For a refused rectangle only the answer is checked; what the search leaves in the out-values
    // is not part of the test.
    if (!r.found) continue;
    EXPECT_EQ(target, t.screen.get());
    EXPECT_TRUE(rect == r.result) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    // For the second row other runs from 10 to 210 while rect ends at 40, so a caller can still
    // work out how much was cut off.
    EXPECT_EQ(other.left, r.rect.left + 10);  // translated, never clipped
    EXPECT_EQ(other.right, r.rect.right + 10);
  }
  // The way back from the target: (15, 25) less the child's position (10, 20) is (5, 5).
  gfxpoint p(15, 25);
  EXPECT_TRUE(t.child->FromPixelTargetPoint(&p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);

  // PutPixel on the child lands at child position + point; outside the child nothing is written.
  (void)t.child->PutPixel(5, 7, 0xFF112233u, t.child);
  EXPECT_EQ(t.screen.at(15, 27), 0xFF112233u);
  argb c = 0;
  EXPECT_EQ(*t.child->GetPixel(&c, 5, 7), 0xFF112233u);
  (void)t.child->PutPixel(31, 7, 0xFF445566u, t.child);
  // Column 31 is beyond the child's width of 30 but its place on the screen, 10 + 31 = 41, is well
  // inside the bitmap. Only the child's own clipping keeps this pixel at 0.
  EXPECT_EQ(t.screen.at(41, 27), 0u);
  // The dirty rectangle covers exactly the one written pixel, with exclusive right and bottom
  // edges. The refused write must not have widened it.
  EXPECT_TRUE(t.screen.get()->Dirty() == gfxrect(15, 27, 16, 28));
}

// Both surfaces in this chain are plain ones without pixels, so the search climbs to the top and
// comes back empty. Reading then gives a fixed colour, and drawing quietly succeeds.
TEST(Surface, WithoutAPixelTargetNothingIsFound) {
  made parent("surface"), lone("surface");
  surface* p = parent.as<surface>();
  (void)p->SetSize(50, 50);
  auto* child = dynamic_cast<surface*>(p->NewChild("surface"));
  ASSERT_NE(child, nullptr);
  (void)child->SetSize(10, 10);
  gfxrect r(0, 0, 5, 5);
  surface* target = nullptr;
  EXPECT_FALSE(child->FindPixelTarget(&target, &r, nullptr));
  argb c = 0;
  // Without a target GetPixel answers white with alpha 0, not the 0 that c held before.
  EXPECT_EQ(*child->GetPixel(&c, 1, 1), 0x00FFFFFFu);
  gfxpoint pt(3, 3);
  EXPECT_FALSE(child->FromPixelTargetPoint(&pt));
  EXPECT_FALSE(child->HasPixelTarget());
  EXPECT_EQ(child->FillRectWith(0xFFFFFFFFu, nullptr), K_OK);
  EXPECT_EQ(child->DrawLine(3, 3, 3, 3), K_OK);  // no target: 0, not 9
  // The failed search must leave the caller's pointer null, as it was set before the call.
  EXPECT_FALSE(target);
}

// Checks the two ways to list children, their order, and the calls that must be refused.
// ListChildren adds to the caller's list, while FindChildrenOfClass starts it afresh.
TEST(Surface, ChildrenListsAndRefusals) {
  tree t;
  surface* screen = t.screen.get();
  auto* second = dynamic_cast<surface*>(screen->NewChild("bitmap"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetParent(), screen);
  EXPECT_EQ(screen->NewChild("int"), nullptr);  // not a surface class
  EXPECT_EQ(screen->NewChild(""), nullptr);

  klist out;
  void** items = nullptr;
  int32_t count = 0;
  EXPECT_EQ(screen->ListChildren(&out, &items, &count, ""), K_OK);
  EXPECT_EQ(count, 2);
  // ListChildren hands out the a_ref entries that hold the children, so the child is reached
  // through member. The order is that of creation: the fixture's child comes first.
  EXPECT_EQ(kitem<a_ref>(items[0])->member, t.child);
  // A null class name means the same as an empty one: children of every class. The list still
  // holds the two entries from before, so the count becomes 2 + 2 = 4.
  EXPECT_EQ(screen->ListChildren(&out, &items, &count, nullptr), K_OK);
  EXPECT_EQ(count, 4);  // appended, not cleared
  out.Clear();
  EXPECT_EQ(screen->ListChildren(&out, &items, &count, "bitmap"), K_OK);
  EXPECT_EQ(count, 1);
  // The list already holds one entry from the call before, yet the count is 1 again and not 2.
  EXPECT_EQ(screen->FindChildrenOfClass(&out, &items, &count, "bitmap"), K_OK);
  ASSERT_EQ(count, 1);
  // Here the items are the objects themselves, stored as kcounted pointers. The inner cast
  // matters: with several bases, the address of the kcounted part may differ from that of the
  // surface, and a void pointer compares the bare address.
  EXPECT_EQ(items[0], static_cast<void*>(static_cast<kcounted*>(second)));
  // Unlike ListChildren, this call does not take an empty name for every class.
  EXPECT_EQ(screen->FindChildrenOfClass(&out, &items, &count, ""), K_EMPTY);
  EXPECT_EQ(screen->ListChildren(nullptr, &items, &count, ""), K_BADARG);

  // The front is index 0 of the children, so the surface that was created last is now listed
  // first.
  second->MoveToFront();
  out.Clear();
  ASSERT_EQ(screen->ListChildren(&out, &items, &count, ""), K_OK);
  EXPECT_EQ(kitem<a_ref>(items[0])->member, second);

  // A non-surface child, and a surface without a Children member, are refused with 9.
  made number("int");
  EXPECT_EQ(screen->AppendChild(reinterpret_cast<surface*>(number.ref.member)), K_BADARG);
  EXPECT_EQ(screen->AppendChild(nullptr), K_BADARG);
  surface bare;  // made without its class: no members
  made other("surface");
  EXPECT_EQ(bare.AppendChild(other.as<surface>()), K_BADARG);
  // A refused AppendChild must not leave a parent link behind in the child.
  EXPECT_EQ(other.as<surface>()->GetParent(), nullptr);
  EXPECT_EQ(bare.SetFontSpec("internal 12"), 19);
  kobjlist* list = nullptr;
  a_ref* ref = nullptr;
  EXPECT_EQ(other.as<surface>()->FindChildRef(&list, &ref), K_BADARG);  // no parent
}

// The child is held by keep throughout, so it survives both partings below: the parent being
// destroyed, and the child being taken out of the parent's Children. In both cases GetParent must
// answer null and not an old address.
TEST(Surface, AParentLinkNeverOutlivesTheParent) {
  made keep("surface");
  surface* child = keep.as<surface>();
  {
    made parent("surface");
    ASSERT_EQ(parent.as<surface>()->AppendChild(child), K_OK);
    EXPECT_EQ(child->GetParent(), parent.as<surface>());
    kobjlist* list = nullptr;
    a_ref* ref = nullptr;
    EXPECT_EQ(child->FindChildRef(&list, &ref), K_OK);
    // The reference found is the parent's own entry for the child, the one that sits in its
    // Children list.
    EXPECT_EQ(ref->member, child);
  }  // the parent goes; the child lives on its own reference
  EXPECT_EQ(child->GetParent(), nullptr);
  gfxpoint p(1, 1);
  EXPECT_FALSE(child->FromPixelTargetPoint(&p));

  // A child that leaves its parent's Children has no parent any more.
  made parent("surface");
  ASSERT_EQ(parent.as<surface>()->AppendChild(child), K_OK);
  // Removing goes straight through the array and not through a method of the surface, so the
  // parent link must follow the list itself.
  ASSERT_EQ(parent.as<surface>()->ChildrenArray()->Remove(child), K_OK);
  EXPECT_EQ(child->GetParent(), nullptr);
  kobjlist* list = nullptr;
  a_ref* ref = nullptr;
  EXPECT_EQ(child->FindChildRef(&list, &ref), K_BADARG);
}

// The first half checks that a font change either takes effect whole or leaves the present font
// alone; the second half calls the Draw method by name, with objects as argument and result.
TEST(Surface, FontsAndTheDrawMethod) {
  made_bitmap b(64, 20);
  bitmap* bm = b.get();
  made number("int");
  // An object that is no font is refused in the same way as null.
  EXPECT_EQ(bm->SetFont(number.ref.member), K_FAIL);
  EXPECT_EQ(bm->SetFont(nullptr), K_FAIL);
  EXPECT_EQ(bm->SetFontSpec("internal 12"), K_OK);
  ASSERT_NE(bm->GetFont(), nullptr);
  EXPECT_EQ(bm->GetFont()->size, 12);
  EXPECT_EQ(bm->SetFontSize(16), K_OK);
  EXPECT_EQ(bm->GetFont()->size, 16);
  // Scaling works on the present size: 16 × 0.5 = 8.
  EXPECT_EQ(bm->ScaleFont(0.5), K_OK);
  EXPECT_EQ(bm->GetFont()->size, 8);
  EXPECT_EQ(bm->SetFontSpec("internal 3"), K_FAIL);
  // The refused specification has not disturbed the font set before it.
  EXPECT_EQ(bm->GetFont()->size, 8);
  EXPECT_EQ(bm->SetFontSpec("   "), K_FAIL);

  a_classmember draw;
  draw.SetName("Draw");
  made text("string"), result("result");
  (void)text.ref.member->SetText("Hi");
  (void)bm->SetColor(0xFFFFFFFFu);
  (void)bm->MovePen(2, 2);
  // CallMethod returns the result object it was given, and the method's own code is stored inside
  // that object. That is why the next check reads the 0 from result.
  EXPECT_EQ(bm->CallMethod(nullptr, &draw, text.ref.member, result.ref.member), result.ref.member);
  EXPECT_EQ(gtest_grafix::int_of(result.ref.member), 0);
  EXPECT_TRUE(bm->Dirty().IsValid());
  made point("point");
  (void)bm->CallMethod(nullptr, &draw, point.ref.member, result.ref.member);
  // The point is no argument Draw can use. The refusal shows in the result object, which held 0
  // from the successful call before.
  EXPECT_EQ(gtest_grafix::int_of(result.ref.member), K_BADARG);
}

// Each saver sets a new value at once and restores the old one when its scope ends. The background
// was never set here, so the value to come back is the default one.
TEST(Surface, SaversPutTheValuesBack) {
  made s("surface");
  surface* sf = s.as<surface>();
  (void)sf->SetDrawMode(3);
  (void)sf->SetColor(0xFF010203u);
  {
    surface_mode_saver m(sf, 2);
    surface_color_saver c(sf, 0xFFFFFFFFu);
    surface_bgcolor_saver b(sf, 0x12345678u);
    EXPECT_EQ(sf->GetDrawMode(), 2);
    argb v = 0;
    EXPECT_EQ(*sf->GetBackgroundColor(&v), 0x12345678u);
  }
  EXPECT_EQ(sf->GetDrawMode(), 3);
  argb v = 0;
  EXPECT_EQ(*sf->GetColor(&v), 0xFF010203u);
  EXPECT_EQ(*sf->GetBackgroundColor(&v), default_bg_color);
}

// The flag surface_locking_enabled is global to the process, so the test must set it back to 0 or
// later tests would run with locking on.
TEST(Surface, BitmapMemberAndLocking) {
  made s("surface");
  surface* sf = s.as<surface>();
  bitmap* b = sf->GetBitmapMember();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(sf->GetBitmapMember(), b);
  // Declared after s, so it is destroyed first and gives up the surface's lock while the surface
  // still exists.
  scopedlock lock;
  sf->AttachLock(&lock);
  EXPECT_EQ(lock.Held(), nullptr);  // locking is off in the running system
  surface_locking_enabled = 1;
  // The same scopedlock is used again; that works because the first AttachLock left it holding
  // nothing.
  sf->AttachLock(&lock);
  EXPECT_EQ(lock.Held(), &sf->Lock());
  EXPECT_EQ(sf->SetSize(4, 4), K_OK);  // re-entrant
  surface_locking_enabled = 0;
}
