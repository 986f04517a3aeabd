// Tree view and tree items through the test back-end: the row's parts, expanding and collapsing,
// selection marks with Escape and the modifier keys, fonts too small for parts, the drag picture, item
// creation, styles; and the child-order operations of gadgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/tests/blockfont.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_treeitem.h"
#include "kernel/kprofile.h"
#include "tests/support/testsupport.h"
#include "sos/ktext/kresult.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::placed;
using gtest_testgui::tscreen;

// A screen with a borderless tree view filling it and one top-level item "top".
struct tree_screen : tscreen {
  treeview* tv = nullptr;
  treeitem* top = nullptr;
  explicit tree_screen(int32_t w = 200, int32_t h = 200) : tscreen(w, h) {
    tv = dynamic_cast<treeview*>(root->CreateChild(g, "treeview", "tv"));
    EXPECT_NE(tv, nullptr);
    if (!tv) return;
    (void)tv->SetSize(w, h);
    tv->SetBorderStyle(0);
    top = dynamic_cast<treeitem*>(tv->AddTreeItem(g, "treeitem", "top"));
    EXPECT_NE(top, nullptr);
    (void)tv->Layout(g);
  }
  // Mouse down and up over the centre of a gadget, through the dispatcher.
  void click(gadget* at) {
    gfxrect r;
    (void)at->GetRect(&r);
    const gfxpoint p = get_gui_position(at);
    const int32_t x = p.x + r.Width() / 2, y = p.y + r.Height() / 2;
    g->Play({ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  }
  void hold(int32_t key, bool down) { g->Play(ev(down ? GE_KEYBOARD_DOWN : GE_KEYBOARD, 0, 0, key)); }
};

std::vector<treeitem*> children_of(treeitem* item) {
  std::vector<treeitem*> out;
  if (item->GetChildItems(&out) != K_OK) out.clear();
  return out;
}

std::string info_text(treeitem* item) {
  kstring t;
  auto* box = dynamic_cast<stringbox*>(item->GetInfo());
  if (!box || box->GetText(&t) != K_OK) return "(none)";
  return t.GetText();
}

TEST(TreeView, RowPartsAtTheFontHeight) {
  tree_screen s;
  ASSERT_NE(s.top, nullptr);
  ASSERT_EQ(s.top->GetFont()->GetHeight(), 14);  // the default font
  ASSERT_TRUE(s.top->HasParts());
  EXPECT_EQ(s.top->GetRowHeight(s.g), 14);
  int32_t w = 0;
  ASSERT_TRUE(s.top->GetNeededWidth(s.g, &w));
  EXPECT_EQ(placed(s.top), "0,0," + std::to_string(w) + ",14");
  EXPECT_EQ(placed(s.top->GetPlusMinus()), "0,0,14,14");
  EXPECT_EQ(placed(s.top->GetIcon()), "14,0,28,14");
  EXPECT_EQ(info_text(s.top), "top");
  EXPECT_EQ(s.top->GetPlusMinus()->GetPattern(), 10);
  EXPECT_EQ(s.top->GetIcon()->GetPattern(), 3);
  // The style names come from the tree view's class and name.
  EXPECT_STREQ(s.top->GetStyleName(), "treeview_tv");
  EXPECT_STREQ(s.top->GetInfo()->GetStyleName(), "treeview_tv_info");
  EXPECT_STREQ(s.top->GetMore()->GetStyleName(), "treeview_tv_more");
}

TEST(TreeView, ExpandingShowsSixAndAgainSixNotTwelve) {
  tree_screen s;
  ASSERT_NE(s.top, nullptr);
  s.click(s.top->GetPlusMinus());
  ASSERT_TRUE(s.top->IsExpanded());
  std::vector<treeitem*> kids = children_of(s.top);
  ASSERT_EQ(kids.size(), 6u);
  const char* texts[] = {"Tree Item #1", "Branch 2", "Twig 3", "Green Twig 4", "Rotten Twig 5", "Leaf 6"};
  for (size_t i = 0; i < kids.size(); i++) EXPECT_EQ(info_text(kids[i]), texts[i]);
  EXPECT_EQ(s.tv->GetCurrentItem(), s.top);
  EXPECT_EQ(s.top->GetPlusMinus()->GetPattern(), 11);
  EXPECT_EQ(s.top->GetIcon()->GetPattern(), 2);
  // Laid out below the row, indented by a row height, one under the other.
  EXPECT_EQ(placed(s.top->GetMore()).substr(0, 6), "14,14,");
  EXPECT_EQ(placed(kids[1]).substr(0, 5), "0,14,");
  EXPECT_EQ(s.top->GetGuideStrip().top, 14);
  EXPECT_EQ(s.top->GetGuideStrip().bottom, 14 + 6 * 14);
  int32_t h = 0;
  ASSERT_TRUE(s.top->GetNeededHeight(s.g, &h));
  EXPECT_EQ(h, 7 * 14);

  s.click(s.top->GetPlusMinus());
  EXPECT_FALSE(s.top->IsExpanded());
  EXPECT_TRUE(children_of(s.top).empty());
  EXPECT_FALSE(s.top->GetGuideStrip().IsValid());
  s.click(s.top->GetPlusMinus());
  EXPECT_EQ(children_of(s.top).size(), 6u);
  // A plain release on the Info part of an expanded item expands it again: the same six.
  s.click(s.top->GetInfo());
  EXPECT_EQ(children_of(s.top).size(), 6u);
  EXPECT_TRUE(s.g->ShownEqualsScreen());
}

TEST(TreeView, NonExpandableItemOnlyBecomesCurrent) {
  tree_screen s;
  ASSERT_NE(s.top, nullptr);
  s.top->SetExpandable(false);
  (void)s.tv->Layout(s.g);
  EXPECT_EQ(s.top->GetPlusMinus()->GetPattern(), 1);  // no plus box
  s.click(s.top->GetIcon());
  EXPECT_EQ(s.tv->GetCurrentItem(), s.top);
  EXPECT_FALSE(s.top->IsExpanded());
  EXPECT_TRUE(children_of(s.top).empty());
}

TEST(TreeView, CollapsingAwayTheCurrentItemClearsIt) {
  tree_screen s;
  s.click(s.top->GetPlusMinus());
  std::vector<treeitem*> kids = children_of(s.top);
  ASSERT_EQ(kids.size(), 6u);
  s.click(kids[2]->GetIcon());
  EXPECT_EQ(s.tv->GetCurrentItem(), kids[2]);
  ASSERT_EQ(s.top->Collapse(s.g), K_OK);
  EXPECT_EQ(s.tv->GetCurrentItem(), nullptr);
}

// Marks of the item and its subtree, depth first: "1" marked, "0" not.
std::string marks(treeitem* item) {
  std::string s = item->IsSelected() ? "1" : "0";
  for (treeitem* c : children_of(item)) s += marks(c);
  return s;
}

TEST(TreeView, EscapeAndShiftReleaseMarkWholeSubtrees) {
  tree_screen s;
  s.click(s.top->GetPlusMinus());
  std::vector<treeitem*> kids = children_of(s.top);
  ASSERT_EQ(kids.size(), 6u);
  s.click(kids[0]->GetPlusMinus());  // a second level below the first child
  ASSERT_EQ(children_of(kids[0]).size(), 6u);
  const std::string none(13, '0'), all(13, '1');

  // Shift released over an unmarked item's Info marks the whole subtree; again, unmarks it.
  s.hold(GE_KB_SHIFT, true);
  s.click(s.top->GetInfo());
  EXPECT_EQ(marks(s.top), all);
  s.click(s.top->GetInfo());
  EXPECT_EQ(marks(s.top), none);
  s.hold(GE_KB_SHIFT, false);

  // Ctrl (or Alt) toggles the item's own mark only.
  s.hold(GE_KB_CONTROL, true);
  s.click(kids[0]->GetInfo());
  s.hold(GE_KB_CONTROL, false);
  EXPECT_EQ(marks(s.top), "0" "1000000" "00000");
  // Shift with Ctrl does nothing.
  s.hold(GE_KB_SHIFT, true);
  s.hold(GE_KB_CONTROL, true);
  s.click(s.top->GetInfo());
  s.hold(GE_KB_CONTROL, false);
  s.hold(GE_KB_SHIFT, false);
  EXPECT_EQ(marks(s.top), "0" "1000000" "00000");

  // Escape over an item unmarks it and everything below it, at any depth.
  ASSERT_EQ(s.top->SetSelected(s.g, 1, 999), K_OK);
  EXPECT_EQ(marks(s.top), all);
  gfxpoint at = get_gui_position(s.top->GetInfo());
  s.g->Play(ev(GE_KEYBOARD, at.x + 2, at.y + 2, GE_KB_ESC));
  EXPECT_EQ(marks(s.top), none);
  EXPECT_EQ(s.top->SetSelected(s.g, 3, 1), K_BADARG);
}

TEST(TreeView, MarkedAndCurrentItemsDrawInTheirColours) {
  tree_screen s;
  constexpr argb kBg = 0xFF202020u, kCurrent = 0xFF00C000u, kSelected = 0xFFC00000u;
  s.top->SetBackgroundColor(kBg);
  s.top->SetBackgroundHighlightColor(0xFF0000C0u);
  knamedlist style;
  (void)style.Set("background-color-currentitem", "00c000ff");
  (void)style.Set("background-color-selected", "c00000ff");
  knamedlist keys;
  ASSERT_EQ(s.top->ApplyStyle("", &style, &keys), K_OK);
  EXPECT_EQ(s.top->GetCurrentColor(), kCurrent);
  EXPECT_EQ(s.top->GetSelectedColor(), kSelected);
  knamedlist empty;
  ASSERT_EQ(s.top->ApplyStyle("", &empty, &keys), K_OK);
  EXPECT_EQ(s.top->GetCurrentColor(), 0xFF0000C0u);  // without the keys: the background highlight
  ASSERT_EQ(s.top->ApplyStyle("", &style, &keys), K_OK);

  s.tv->SetCurrentItem(s.top);
  ASSERT_EQ(s.top->SetSelected(s.g, 1, 0), K_OK);
  ASSERT_EQ(s.top->Invalidate(s.g), K_OK);
  (void)s.g->PaintPass();
  gfxpoint icon = get_gui_position(s.top->GetIcon());
  gfxpoint info = get_gui_position(s.top->GetInfo());
  // The backgrounds are blended with their colours' own alpha, opaque here: the current colour under
  // the toggles, the selected colour under the Info part.
  auto tint = [&](gfxpoint p) {
    const argb c = s.g->GetImage()->Row(p.y + 1)[p.x + 1];
    const int r = (c >> 16) & 0xFF, gr = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 0x80 && gr < 0x40 && b < 0x40 ? 'r' : gr > 0x80 && r < 0x40 && b < 0x40 ? 'g' : '?';
  };
  EXPECT_EQ(tint(icon), 'g');
  EXPECT_EQ(tint(info), 'r');
  s.tv->SetCurrentItem(nullptr);
  ASSERT_EQ(s.top->SetSelected(s.g, 2, 0), K_OK);
  ASSERT_EQ(s.top->Invalidate(s.g), K_OK);
  (void)s.g->PaintPass();
  EXPECT_EQ(tint(icon), '?');
  EXPECT_EQ(tint(info), '?');

  kstring help;
  ASSERT_EQ(s.top->AppendStyleHelp(&help), K_OK);
  EXPECT_EQ(std::string(help.GetText()).find("background-color-currentitem<i>=rrggbbaa</i> "), 0u);
}

// Each application's house look marks a tree's current item and its marked items where a user sees
// them (the classes' default colour, the highlight, is see-through and left no mark).
TEST(TreeView, EveryHouseLookShowsTheCurrentAndTheMarkedItem) {
  for (const char* app : {"qx7", "guiapp", "kelvano", "durmela", "vektrans"}) {
    SCOPED_TRACE(app);
    tree_screen s;
    const std::string folder = qx7test::binary_dir() + "/skin/" + app + "/house/";
    kprofile sheet;
    ASSERT_EQ(sheet.LoadFile((folder + "default.ini").c_str()), K_OK);
    knamedlist keys;
    ASSERT_EQ(s.tv->ApplyStyleSheet(folder.c_str(), &sheet, &keys), K_OK);
    (void)s.tv->Layout(s.g);
    const gfxpoint icon = get_gui_position(s.top->GetIcon()), info = get_gui_position(s.top->GetInfo());
    auto at = [&](gfxpoint p) { return s.g->GetImage()->Row(p.y + 1)[p.x + 1] & 0xFFFFFFu; };
    ASSERT_EQ(s.top->Invalidate(s.g), K_OK);
    (void)s.g->PaintPass();
    const argb plain_icon = at(icon), plain_info = at(info);
    s.tv->SetCurrentItem(s.top);
    ASSERT_EQ(s.top->SetSelected(s.g, 1, 0), K_OK);
    ASSERT_EQ(s.top->Invalidate(s.g), K_OK);
    (void)s.g->PaintPass();
    EXPECT_NE(at(icon), plain_icon);
    EXPECT_NE(at(info), plain_info);
  }
}

TEST(TreeView, ThreePixelFontReportsNoPartsAndLaysOutNothing) {
  tree_screen s;
  gtest_blockfont::made_font tiny(2, 3);
  const std::string before = placed(s.top->GetIcon());
  ASSERT_EQ(s.top->SetFont(tiny.get()), K_OK);
  EXPECT_FALSE(s.top->HasParts());
  int32_t h = 0;
  EXPECT_FALSE(s.top->GetNeededHeight(s.g, &h));
  EXPECT_FALSE(s.top->GetNeededWidth(s.g, &h));
  EXPECT_EQ(s.top->Layout(s.g), K_FAIL);
  EXPECT_EQ(placed(s.top->GetIcon()), before);
  EXPECT_EQ(s.top->AddTreeItem(s.g, "treeitem", "x"), nullptr);
  std::vector<treeitem*> items;
  EXPECT_EQ(s.top->GetChildItems(&items), K_FAIL);
}

TEST(TreeView, DraggingShowsTheScaledOpaqueItem) {
  tree_screen s;
  s.click(s.top->GetPlusMinus());  // 7 rows: 98 high, more than four row heights
  gfxrect r;
  (void)s.top->GetRect(&r);
  ASSERT_EQ(r.Height(), 98);
  s.top->SetBackgroundColor(0x40102030u);  // translucent: the picture is made opaque
  ASSERT_EQ(s.top->Invalidate(s.g), K_OK);
  const gfxpoint at = get_gui_position(s.top->GetInfo());
  s.g->Play(ev(GE_MOUSE_DOWN, at.x + 3, at.y + 4));
  ASSERT_TRUE(s.g->IsDragging());
  auto* drag = dynamic_cast<sprite*>(s.g->GetMember("DragObject"));
  ASSERT_NE(drag, nullptr);
  EXPECT_EQ(drag->Width(), r.Width() * 56 / 98);
  EXPECT_EQ(drag->Height(), 56);
  gfxpoint hot;
  ASSERT_EQ(drag->GetHotSpot(&hot), K_OK);
  const gfxpoint item_at = get_gui_position(s.top);
  EXPECT_EQ(hot.x, at.x + 3 - item_at.x);
  EXPECT_EQ(hot.y, at.y + 4 - item_at.y);
  bool opaque = true;
  for (int32_t y = 0; y < drag->Height(); y++)
    for (int32_t x = 0; x < drag->Width(); x++) opaque = opaque && (drag->GetImage()->Row(y)[x] >> 24) == 0xFF;
  EXPECT_TRUE(opaque);
  s.g->Play(ev(GE_MOUSE_UP, at.x + 3, at.y + 4));

  // Only the row, when the item class asks for that.
  s.top->SetDragWholeItem(false);
  gtest_grafix::made other("sprite");
  auto* pic = other.as<sprite>();
  ASSERT_EQ(s.top->MakeDragImage(s.g, pic), K_OK);
  EXPECT_EQ(pic->Width(), r.Width());
  EXPECT_EQ(pic->Height(), 14);
}

TEST(TreeView, CreationRefusesWhatIsNoTreeItem) {
  tree_screen s;
  struct row {
    const char* cls;
    const char* name;
    bool made;
  };
  const row rows[] = {
      {"treeitem", "a", true}, {"gadget", "b", false}, {"nosuchclass", "c", false},
      {"treeitem", "", false}, {"", "e", false},        {"treeview", "f", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.cls) + "/" + r.name);
    EXPECT_EQ(s.tv->CreateChild(s.g, r.cls, r.name) != nullptr, r.made);
    EXPECT_EQ(s.top->CreateChild(s.g, r.cls, r.name) != nullptr, r.made);
  }
  // An empty text names the item after its class; a repeated name finds the existing item.
  gadget* plain = s.tv->AddTreeItem(s.g, "treeitem", "");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetText(), "treeitem");
  EXPECT_EQ(s.tv->AddTreeItem(s.g, "treeitem", "top"), s.top);
  EXPECT_EQ(s.tv->AddTreeItem(nullptr, "treeitem", "x"), nullptr);
  // A child item's style names come from its parent item's style name.
  auto* child = dynamic_cast<treeitem*>(s.top->CreateChild(s.g, "treeitem", "a"));
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->GetStyleName(), "treeview_tv");
  EXPECT_STREQ(child->GetIcon()->GetStyleName(), "treeview_tv_icon");
  // Outside a tree view an item cannot be invalidated.
  gtest_grafix::made loose("treeitem");
  EXPECT_EQ(loose.as<treeitem>()->Invalidate(s.g), K_NOTFOUND);
}

TEST(ChildOrder, FirstMiddleAndLastChildren) {
  tscreen s;
  gadget* parent = s.root->CreateChild(s.g, "gadget", "p");
  ASSERT_NE(parent, nullptr);
  std::vector<gadget*> kids;
  for (const char* n : {"a", "b", "c"}) kids.push_back(parent->CreateChild(s.g, "gadget", n));
  auto order = [&] {
    klist list;
    (void)parent->ListChildGadgets(&list);
    std::string joined;
    for (gadget* x : kitems<gadget>(list)) joined += (joined.empty() ? "" : ",") + std::string(x->GetText());
    return joined;
  };
  struct row {
    int child;
    kresult (gadget::*op)();
    const char* after;
  };
  const row rows[] = {
      {0, &gadget::MoveToFirst, "a,b,c"}, {0, &gadget::MoveUp, "a,b,c"},   {0, &gadget::MoveDown, "b,a,c"},
      {0, &gadget::MoveDown, "b,c,a"},    {0, &gadget::MoveDown, "b,c,a"}, {0, &gadget::MoveUp, "b,a,c"},
      {2, &gadget::MoveToFirst, "c,b,a"}, {1, &gadget::MoveToLast, "c,a,b"}, {1, &gadget::MoveToLast, "c,a,b"},
      {0, &gadget::MoveToLast, "c,b,a"},
  };
  for (const row& r : rows) {
    EXPECT_EQ((kids[r.child]->*r.op)(), K_OK);
    EXPECT_EQ(order(), r.after);
  }
  gtest_grafix::made alone("gadget");
  for (auto op : {&gadget::MoveToFirst, &gadget::MoveUp, &gadget::MoveDown, &gadget::MoveToLast})
    EXPECT_EQ((alone.as<gadget>()->*op)(), K_FAIL);
}

}  // namespace
