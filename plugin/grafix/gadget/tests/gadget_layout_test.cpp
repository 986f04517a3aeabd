// gadget: needed sizes and row and column layout.
#include <vector>

#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/gadget_fixture.h"

namespace {

using gtest_gadget::screen;
using gtest_grafix::made;

// What one child asks for before the layout. A fixed size of 0 on an axis means none is set there,
// so the child's flags and rectangle then decide.
struct child_spec {
  int32_t fixed_w, fixed_h;
  uint32_t flags;
};

// Where a child ends up: its position and size, or empty (left one past right).
struct placed {
  // When set, only the relation of left to right is checked and the four numbers below are
  // ignored.
  bool empty;
  int32_t x, y, w, h;
};

// One run of Layout on a parent of w × h with the same margin on all four sides. children and
// expect run in parallel: expect needs an entry for each child, as the test reads it by the
// child's index.
struct layout_case {
  const char* name;
  uint32_t parent_flags;
  uint32_t align;
  int32_t margin;
  int32_t w, h;
  std::vector<child_spec> children;
  // The code Layout must return. The positions are compared on K_FAIL too, which shows that a
  // refused layout moves nothing.
  int32_t result;
  std::vector<placed> expect;
};

constexpr placed kEmpty{true, 0, 0, 0, 0};

// Without an align value the children are centred along the row or column, and across it they
// share the largest size. In the centred row 30 + 50 = 80 of 100 is used, so the first starts at
// (100 − 80) / 2 = 10, the second at 10 + 30 = 40, and both are 15 high. With margins of 4 the row
// needs 88, which gives (100 − 88) / 2 = 6, and the height becomes 15 + 8 = 23.
const layout_case layout_cases[] = {
    {"centred row", FBIT_ROW, 0, 0, 100, 40, {{30, 10, 0}, {50, 15, 0}}, K_OK,
     {{false, 10, 0, 30, 15}, {false, 40, 0, 50, 15}}},
    {"aligned row", FBIT_ROW, 17, 0, 100, 40, {{30, 10, 0}, {50, 15, 0}}, K_OK,
     {{false, 0, 0, 30, 15}, {false, 30, 0, 50, 15}}},
    // W and H include the margins, so the centring offset is taken against the larger size.
    {"row in margins", FBIT_ROW, 0, 4, 100, 40, {{30, 10, 0}, {50, 15, 0}}, K_OK,
     {{false, 6, 4, 30, 23}, {false, 36, 4, 50, 23}}},
    {"child without needed width", FBIT_ROW, 17, 0, 100, 40, {{30, 10, 0}, {0, 10, FBIT_NONEEDWIDTH}, {20, 10, 0}},
     K_OK, {{false, 0, 0, 30, 10}, kEmpty, {false, 30, 0, 20, 10}}},
    {"hidden child in a row", FBIT_ROW, 17, 0, 100, 40, {{30, 10, FBIT_HIDDEN}, {20, 10, 0}}, K_OK,
     {kEmpty, {false, 0, 0, 20, 10}}},
    {"centred column", FBIT_COLUMN, 0, 0, 60, 100, {{30, 20, 0}, {40, 30, 0}}, K_OK,
     {{false, 0, 25, 40, 20}, {false, 0, 45, 40, 30}}},
    {"aligned column", FBIT_COLUMN, 0x10, 0, 60, 100, {{30, 20, 0}, {40, 30, 0}}, K_OK,
     {{false, 0, 0, 40, 20}, {false, 0, 20, 40, 30}}},
    {"one child inside margins", 0, 0, 5, 80, 50, {{10, 10, 0}}, K_OK, {{false, 0, 0, 70, 40}}},
    {"hidden only child", 0, 0, 0, 80, 50, {{10, 10, FBIT_HIDDEN}}, K_OK, {kEmpty}},
    // The parent asks for no width: two children cannot be laid out and stay as they were.
    {"no needed width", FBIT_ROW | FBIT_NONEEDWIDTH, 0, 0, 100, 40, {{30, 10, 0}, {50, 15, 0}}, K_FAIL,
     {{false, 1, 2, 3, 4}, {false, 1, 2, 3, 4}}},
    // A fixed size beats every flag.
    {"fixed child in a row", FBIT_ROW, 17, 0, 100, 40, {{25, 12, FBIT_NONEEDWIDTH | FBIT_NONEEDHEIGHT}, {5, 5, 0}},
     K_OK, {{false, 0, 0, 25, 12}, {false, 25, 0, 5, 12}}},
};

// Builds a fresh screen for each case, so no flags or rectangles carry over from the one before.
TEST(GadgetLayout, RowsColumnsAndTheirEdgeCases) {
  for (const layout_case& lc : layout_cases) {
    SCOPED_TRACE(lc.name);
    screen s(300, 200);
    gadget* parent = s.add(s.root, "p", 0, 0, lc.w, lc.h);
    ASSERT_NE(parent, nullptr);
    parent->SetFlags(lc.parent_flags, true);
    parent->SetAlign(lc.align);
    parent->Margins() = intrect(lc.margin, lc.margin, lc.margin, lc.margin);
    std::vector<gadget*> kids;
    for (size_t i = 0; i < lc.children.size(); i++) {
      const child_spec& c = lc.children[i];
      // The odd start rectangle 1, 2, 3, 4 marks a child the layout has not touched; the failing
      // case expects exactly these values back.
      gadget* k = s.add(parent, ("k" + std::to_string(i)).c_str(), 1, 2, 3, 4);
      ASSERT_NE(k, nullptr);
      k->FixedSize() = intpoint(c.fixed_w, c.fixed_h);
      k->SetFlags(c.flags, true);
      kids.push_back(k);
    }
    EXPECT_EQ(parent->Layout(s.g), lc.result);
    for (size_t i = 0; i < kids.size(); i++) {
      gfxrect r;
      (void)kids[i]->GetRect(&r);
      const placed& want = lc.expect[i];
      // A child left out of the layout has right = left − 1. Its position and height are not
      // specified, so the remaining checks are skipped.
      if (want.empty) {
        EXPECT_EQ(r.left, r.right + 1) << "child " << i;
        continue;
      }
      EXPECT_EQ(kids[i]->X(), want.x) << "child " << i;
      EXPECT_EQ(kids[i]->Y(), want.y) << "child " << i;
      EXPECT_EQ(r.Width(), want.w) << "child " << i;
      EXPECT_EQ(r.Height(), want.h) << "child " << i;
    }
  }
}

// Style values reach 16384: the layout takes a margin as at most an eighth of the window's side, so that
// no sheet lays the gadgets (the way out among them) off it.
TEST(GadgetLayout, HugeStyleValuesStayWithinTheWindow) {
  screen s(320, 240);
  gadget* outer = s.add(s.root, "outer", 0, 0, 320, 240);
  ASSERT_NE(outer, nullptr);
  outer->SetFlags(FBIT_COLUMN, true);
  gadget* bar = s.add(outer, "bar", 1, 2, 3, 4);
  ASSERT_NE(bar, nullptr);
  bar->SetFlags(FBIT_ROW | FBIT_NEEDHIGHESTCHILD, true);
  gadget* exit = s.add(bar, "exit", 1, 2, 3, 4);
  ASSERT_NE(exit, nullptr);
  for (gadget* g : {outer, bar, exit}) g->Margins() = intrect(16384, 16384, 16384, 16384);
  exit->FixedSize() = intpoint(30, 20);
  // The bound is taken per axis: 320 / 8 = 40 for the left and right margins, 240 / 8 = 30 for the
  // top and bottom ones.
  EXPECT_EQ(outer->LaidMargins(s.g).x1, 40);
  EXPECT_EQ(outer->LaidMargins(s.g).y2, 30);
  EXPECT_EQ(outer->Margins().x1, 16384);  // the stored value stays
  int32_t needed = 0;
  ASSERT_TRUE(bar->GetNeededHeight(s.g, &needed));
  // The needed height uses the bounded margins as well: exit's fixed 20 plus 30 above and 30
  // below, not 2 × 16384.
  EXPECT_EQ(needed, 20 + 60);
  // The outer gadget goes first, because it gives bar a real rectangle in place of 3 × 4; bar then
  // places exit within it.
  EXPECT_EQ(outer->Layout(s.g), K_OK);
  EXPECT_EQ(bar->Layout(s.g), K_OK);
  gfxrect on_screen;
  ASSERT_EQ(exit->GetScreenRect(&on_screen), K_OK);
  EXPECT_GE(on_screen.left, 0);
  EXPECT_GE(on_screen.top, 0);
  EXPECT_LT(on_screen.left, 320);
  EXPECT_LT(on_screen.top, 240);
  EXPECT_GT(on_screen.Width(), 0);
  EXPECT_GT(on_screen.Height(), 0);
  // Without a window nothing is bounded.
  made lone("gadget");
  // This gadget has no parent and no gui is passed, so there is no window side to take an eighth
  // of.
  lone.as<gadget>()->Margins() = intrect(16384, 0, 0, 0);
  EXPECT_EQ(lone.as<gadget>()->LaidMargins().x1, 16384);
}

// The steps build on each other: flags, margins and border set on p stay in force until a later
// line changes them.
TEST(GadgetLayout, NeededSizesFollowTheFlagRules) {
  screen s;
  gadget* p = s.add(s.root, "p", 0, 0, 70, 30);
  gadget* a = s.add(p, "a", 0, 0, 10, 10);
  gadget* b = s.add(p, "b", 0, 0, 20, 0);  // no valid rectangle: asks for nothing
  int32_t v = 0;
  EXPECT_TRUE(p->GetNeededWidth(s.g, &v));
  EXPECT_EQ(v, 70);  // the rectangle's width
  p->SetFlags(FBIT_NONEEDWIDTH, true);
  EXPECT_FALSE(p->GetNeededWidth(s.g, &v));
  // A fixed width overrides FBIT_NONEEDWIDTH, but hiding the gadget overrides even the fixed
  // width.
  p->FixedSize() = intpoint(120, 0);
  EXPECT_TRUE(p->GetNeededWidth(s.g, &v));
  EXPECT_EQ(v, 120);
  (void)p->Hide();
  EXPECT_FALSE(p->GetNeededWidth(s.g, &v));
  (void)p->Show();
  p->FixedSize() = intpoint(0, 0);
  p->SetFlags(FBIT_NONEEDWIDTH, false);
  p->Margins() = intrect(1, 2, 3, 4);
  // The margins are x1, y1, x2, y2, so heights gain 2 + 4 and widths gain 1 + 3. Each axis has its
  // own rule: the highest child for the height, the sum of the children for the width.
  p->SetSizeFlags(FBIT_NEEDHIGHESTCHILD | FBIT_NEEDCHILDWIDTHSADDED);
  EXPECT_TRUE(p->GetNeededHeight(s.g, &v));
  EXPECT_EQ(v, 10 + 2 + 4);
  EXPECT_TRUE(p->GetNeededWidth(s.g, &v));
  EXPECT_EQ(v, 10 + 1 + 3);  // b reports no width
  p->SetSizeFlags(FBIT_NEEDCHILDHEIGHTSADDED | FBIT_NEEDWIDESTCHILD);
  p->SetBorderStyle(FBIT_BG_SUNKEN);
  EXPECT_TRUE(p->GetNeededHeight(s.g, &v));
  EXPECT_EQ(v, 10 + 8 + 2 + 4);  // the border adds 8 to the heights' sum
  EXPECT_TRUE(p->GetNeededWidth(s.g, &v));
  // The widest-child width leaves the border out, unlike the summed height above.
  EXPECT_EQ(v, 10 + 1 + 3);
  // A child that takes its sizes from its parent.
  a->SetFlags(FBIT_NEEDLIKEPARENT, true);
  p->SetSizeFlags(0);
  EXPECT_TRUE(a->GetNeededHeight(s.g, &v));
  // This is the height of p's rectangle alone; neither its margins nor its border are added.
  EXPECT_EQ(v, 30);
  // Children reporting 0 only: no highest child.
  a->SetFlags(FBIT_NEEDLIKEPARENT, false);
  a->FixedSize() = intpoint(0, 0);
  (void)a->SetSize(0, 0);
  EXPECT_FALSE(p->GetHighestChildHeight(s.g, &v));
  (void)b;
}

TEST(GadgetLayout, TextWidthsAndChildrenExtents) {
  screen s;
  gadget* p = s.add(s.root, "p", 0, 0, 70, 30);
  font* f = p->GetFont();
  ASSERT_NE(f, nullptr);
  int32_t v = 0;
  p->Margins() = intrect(2, 3, 4, 5);
  ASSERT_TRUE(p->GetTextWidth(s.g, &v, ""));
  // An empty text still takes the width of one space, plus the side margins 2 + 4.
  EXPECT_EQ(v, f->TextWidth(" ") + 6);
  p->SetBorderStyle(FBIT_BG_RAISED);
  ASSERT_TRUE(p->GetTextWidth(s.g, &v, "abc"));
  EXPECT_EQ(v, f->TextWidth("abc") + f->TextWidth(" ") + 8 + 6);
  EXPECT_FALSE(p->GetTextWidth(s.g, &v, nullptr));
  ASSERT_TRUE(p->GetTextHeight(s.g, &v));
  // Only one 8 is added, although the vertical margins 3 + 5 and the border each come to 8.
  EXPECT_EQ(v, f->GetHeight() + 8);
  EXPECT_FALSE(p->GetChildrenRight(s.g, &v));  // no children
  (void)s.add(p, "a", 5, 6, 10, 10);
  (void)s.add(p, "b", 20, 1, 10, 4);
  ASSERT_TRUE(p->GetChildrenRight(s.g, &v));
  // The furthest right edge is b's, 20 + 10 = 30, and the side margins add 6 with nothing for the
  // border.
  EXPECT_EQ(v, 30 + 6);
  ASSERT_TRUE(p->GetChildrenBottom(s.g, &v));
  // The lowest edge is a's, 6 + 10 = 16; here the margins 3 + 5 and the border's 8 both count.
  EXPECT_EQ(v, 16 + 8 + 8);
}

TEST(GadgetLayout, RowsColumnsGeometryHelpers) {
  screen s;
  gadget* r = s.root->AddRow(s.g, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->GetText(), "r3");
  EXPECT_EQ(r->GetAlign(), 17u);
  EXPECT_EQ(r->GetFlagWord() & FBIT_SIZE_MASK, static_cast<uint32_t>(FBIT_ROW));
  // Spoils the row's layout bits and adds two others, so that the second AddRow has something to
  // reset.
  r->SetSizeFlags(0);
  r->SetFlags(FBIT_READONLY | FBIT_BG_RAISED, true);
  EXPECT_EQ(s.root->AddRow(s.g, 3), r);  // reused and reconfigured
  EXPECT_EQ(r->GetFlagWord() & FBIT_SIZE_MASK, static_cast<uint32_t>(FBIT_ROW));
  EXPECT_FALSE(r->TestFlags(FBIT_READONLY));
  EXPECT_FALSE(r->HasBorder());
  gadget* c = r->AddColumn(s.g, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetText(), "c0");
  EXPECT_EQ(c->GetFlagWord() & FBIT_SIZE_MASK, static_cast<uint32_t>(FBIT_COLUMN));
  (void)r->MoveTo(10, 20);
  (void)c->MoveTo(3, 4);
  (void)c->SetSize(30, 40);
  gfxrect sr;
  ASSERT_EQ(c->GetScreenRect(&sr), K_OK);
  // Positions add up along the parents: 10 + 3 and 20 + 4, then the size of 30 × 40.
  EXPECT_EQ(sr, gfxrect(13, 24, 43, 64));
  gfxrect placed;
  c->SetAlign(GALIGN_RIGHT | GALIGN_BOTTOM);
  // The result is in the column's own coordinates: 30 − 10 = 20 and 40 − 5 = 35, without its
  // position (3, 4).
  EXPECT_EQ(*c->AlignRect(&placed, 10, 5), gfxrect(20, 35, 30, 40));
  gfxrect in(0, 0, 10, 10);
  // Side margins of 5 + 5 use up the whole width of 10.
  c->Margins() = intrect(5, 0, 5, 0);
  EXPECT_EQ(c->ShrinkByMargins(&in), K_FAIL);  // nothing left
  (void)c->Resize(7, 8);
  EXPECT_EQ(c->X(), 0);  // a resize sets the whole rectangle to (0, 0, w, h)
  gfxrect b;
  EXPECT_EQ(*c->GetBounds(&b), gfxrect(0, 0, 7, 8));
}

}  // namespace
