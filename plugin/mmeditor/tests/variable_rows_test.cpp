// The list page of timed properties: one row per property, made on demand and kept; the rows' equal
// shares of the height; the value bar with its default mark; a click on the bar keys the value there.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_ref.h"
#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtravars.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

using tptest::kSecond;
using tptest::panel_app;

// A property of range 0..2 with its default at the minimum, and one with its default in the middle.
constexpr const char* kTwo = "t_rows_two";
constexpr const char* kMid = "t_rows_mid";
constexpr const char* kThird = "t_rows_third";

// An item that lists only the tests' properties as its timed ones.
class t_few : public timevanda {
 public:
  kresult ListTimedProperties(klist* out, object*** items, int32_t* count) override {
    klist all;
    object** every = nullptr;
    int32_t n = 0;
    if (!out || timevanda::ListTimedProperties(&all, &every, &n) != K_OK) return K_FAIL;
    for (int32_t i = 0; i < n; i++) {
      const std::string name = every[i] && every[i]->GetClass() ? every[i]->GetClass()->GetName() : "";
      if (name.rfind("t_rows_", 0) == 0) out->AddLast(kslot(every[i]));
    }
    out->GetItems(reinterpret_cast<void***>(items), count);
    return K_OK;
  }
};

void register_properties() {
  static const bool done = register_ranged_float_class(kTwo, 0, 2, 0, "qx7_TimeVariables") != nullptr &&
                           register_ranged_float_class(kMid, 0, 2, 1, "qx7_TimeVariables") != nullptr &&
                           register_ranged_float_class(kThird, -1, 1, 0, "qx7_TimeVariables") != nullptr &&
                           register_class("t_few", "timevanda", [] { return static_cast<object*>(new t_few()); });
  ASSERT_TRUE(done);
}

TEST(VariableRows, SharesAndBarValues) {
  const struct {
    int32_t shared, n, j, need, top, height;
  } shares[] = {{100, 3, 0, 20, 6, 20}, {100, 3, 1, 20, 39, 20}, {100, 3, 2, 40, 66, 33}, {100, 0, 0, 20, 0, 0},
                {7, 2, 1, 1, 4, 1}};
  for (const auto& c : shares) {
    const row_share s = share_of_row(c.shared, c.n, c.j, c.need);
    EXPECT_EQ(s.top, c.top) << c.shared << " " << c.n << " " << c.j;
    EXPECT_EQ(s.height, c.height) << c.shared << " " << c.n << " " << c.j;
  }
  const struct {
    int32_t x, w;
    double m, M;
    bool ok;
    double v;
  } columns[] = {{50, 100, 0, 2, true, 1.0}, {-5, 100, 0, 2, true, 0}, {150, 100, 0, 2, true, 2},
                 {10, 0, 0, 2, false, 0},    {10, 100, 1, 1, false, 0}, {10, 100, 2, 1, false, 0}};
  for (const auto& c : columns) {
    double v = -1;
    EXPECT_EQ(mmtvlentry::ValueAtColumn(c.x, c.w, c.m, c.M, &v), c.ok) << c.x << " " << c.w;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.v);
    }
  }
}

struct rows_app : panel_app {
  mmtravars* page = nullptr;
  rows_app() {
    register_properties();
    page = dynamic_cast<mmtravars*>(editor()->GetKeyVars());
    EXPECT_NE(page, nullptr);
    scopedlock lock(&g->GuiLock());
    editor()->GetListPages()->SelectView(g, page);
  }
  editoritem* Item(std::initializer_list<const char*> properties) {
    editoritem* entry = Add(top, 0, 5 * kSecond, "t_few");
    for (const char* p : properties) EXPECT_NE(tltest::timeline_app::Item(entry)->GetOrCreateTimedProperty(p), nullptr);
    return entry;
  }
  int32_t ShownRows() {
    int32_t n = 0;
    for (int32_t i = 0; i < page->RowCount(); i++) n += page->RowAt(i)->IsShown() ? 1 : 0;
    return n;
  }
  int32_t Properties(editoritem* entry) {
    klist list;
    object** props = nullptr;
    int32_t n = 0;
    EXPECT_EQ(tltest::timeline_app::Item(entry)->ListTimedProperties(&list, &props, &n), K_OK);
    return n;
  }
};

TEST(VariableRows, OneRowPerPropertyMadeOnDemandAndKept) {
  rows_app a;
  editoritem* three = a.Item({kTwo, kMid, kThird});
  editoritem* one = a.Item({kMid});
  a.MakeCurrent(three);
  a.Refresh();
  ASSERT_EQ(a.Properties(three), 3);
  // The project item shown first made rows for its own properties: they are kept.
  const int32_t made = a.page->RowCount();
  EXPECT_GE(made, 3);
  EXPECT_EQ(a.ShownRows(), 3);
  EXPECT_STREQ(a.page->RowAt(0)->GetVariable()->GetClass()->GetName(), kTwo);
  // The shown rows share the room equally, in list order.
  gfxrect r0 = tltest::timeline_app::Screen(a.page->RowAt(0)), r1 = tltest::timeline_app::Screen(a.page->RowAt(1));
  EXPECT_GT(r1.top, r0.top);
  EXPECT_EQ(r0.Height(), r1.Height());
  a.MakeCurrent(one);
  a.Refresh();
  EXPECT_EQ(a.page->RowCount(), made);  // kept
  EXPECT_EQ(a.ShownRows(), 1);
  EXPECT_STREQ(a.page->RowAt(0)->GetVariable()->GetClass()->GetName(), kMid);
  EXPECT_FALSE(a.page->RowAt(1)->IsShown());
  EXPECT_TRUE(a.page->RowAt(1)->IsReadOnly());
}

// A page too low for its rows squeezes none below its height (their names would print over each
// other): the rows stand at their own height from the top, and those without room are left out.
TEST(VariableRows, RowsWithoutRoomAreLeftOutNotPrintedOverEachOther) {
  rows_app a;
  editoritem* three = a.Item({kTwo, kMid, kThird});
  a.MakeCurrent(three);
  a.Refresh();
  ASSERT_EQ(a.ShownRows(), 3);
  int32_t need = 0;
  ASSERT_TRUE(a.page->RowAt(0)->GetNeededHeight(a.g, &need));
  ASSERT_GT(need, 2);
  gfxrect room;
  a.page->GetRect(&room);
  for (int32_t rows_room : {3 * need, 2 * need + need / 2, need + 1, 2}) {
    SCOPED_TRACE(rows_room);
    int32_t tools = 0;
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_TRUE(a.page->GetToolRow()->GetNeededHeight(a.g, &tools));
      a.page->SetSize(room.Width(), rows_room + tools);
      ASSERT_EQ(a.page->Layout(a.g), K_OK);
    }
    int32_t placed = 0, bottom = -1;
    for (int32_t i = 0; i < 3; i++) {
      const gfxrect r = tltest::timeline_app::Screen(a.page->RowAt(i));
      if (!r.IsValid()) continue;
      placed++;
      EXPECT_GE(r.Height(), need) << i;
      EXPECT_GE(r.top, bottom) << i;  // below the row before
      bottom = r.bottom;
    }
    EXPECT_EQ(placed, std::min(3, rows_room / need));
  }
}

// Binding the page to an item lists the item's children with a reference each (its effect arguments
// show their properties); those references go with the listing, so a child is held no longer than
// before.
TEST(VariableRows, ShowingAnItemLeavesItsChildrenHeldAsBefore) {
  rows_app a;
  editoritem* entry = a.Item({kTwo});
  a_ref child(A_REF_HERE);
  ASSERT_EQ(child.Construct("timevanda", "child", 0, A_REF_HERE), K_OK);
  auto* kid = dynamic_cast<timevanda*>(child.member);
  ASSERT_NE(kid, nullptr);
  ASSERT_EQ(tltest::timeline_app::Item(entry)->AddChild(kid), K_OK);
  const int32_t held = kid->GetRefCount();
  a.MakeCurrent(entry);
  a.Refresh();
  a.Refresh();
  EXPECT_EQ(a.ShownRows(), 1);
  EXPECT_EQ(kid->GetRefCount(), held);
}

// The name box's pixel in column x, one pixel below its top, as the window shows it.
argb box_pixel(rows_app& a, mmtvlentry* row, int32_t x) {
  const gfxrect box = tltest::timeline_app::Screen(row->GetNameBox());
  return a.g->Shown().Row(box.top + 1)[box.left + x];
}

TEST(VariableRows, AClickOnTheBarKeysTheValueThereAndOnlyAMiddleDefaultIsMarked) {
  rows_app a;
  editoritem* entry = a.Item({kTwo, kMid});
  a.MakeCurrent(entry);
  a.SetTime(2 * kSecond);
  timevanda* item = tltest::timeline_app::Item(entry);
  ASSERT_EQ(a.ShownRows(), 2);
  mmtvlentry* two = a.page->RowAt(0);
  mmtvlentry* mid = a.page->RowAt(1);
  ASSERT_STREQ(two->GetVariable()->GetClass()->GetName(), kTwo);
  // At value 0 no bar is drawn: only the middle default shows a mark.
  const gfxrect box = tltest::timeline_app::Screen(mid->GetNameBox());
  const int32_t half = box.Width() / 2;
  EXPECT_NE(box_pixel(a, mid, half), box_pixel(a, mid, half + 4));
  EXPECT_EQ(box_pixel(a, two, half), box_pixel(a, two, half + 4));
  // A click at the middle of the bar keys the middle of the range now.
  const gfxrect bar = tltest::timeline_app::Screen(two->GetNameBox());
  const int32_t x = bar.left + bar.Width() / 2, y = (bar.top + bar.bottom) / 2;
  a.g->Play({tptest::ev(GE_MOUSE_MOVE, x, y), tptest::ev(GE_MOUSE_DOWN, x, y), tptest::ev(GE_MOUSE_UP, x, y)});
  auto* v = dynamic_cast<i_float*>(item->FindTimedProperty(kTwo));
  EXPECT_TRUE(dynamic_cast<primitive*>(v)->HasKeyAt(2 * kSecond));
  EXPECT_NEAR(v->GetValueAt(2 * kSecond), 1.0, 0.05);
  EXPECT_STREQ(tltest::timeline_app::Strip(entry)->GetVariableName(), kTwo);
  a.Refresh();
  EXPECT_FALSE(a.g->WriteShownPng("mmeditor_variable_rows", "rows.png").empty());
}

// A row's name over a keyed value stands on the strip's own ground, which may be light: the name's
// colour is kept only where it reads (a contrast of 4.5 or more), else black or white.
TEST(VariableRows, TheNameReadsOnTheKeyGround) {
  const struct {
    argb text, ground, want;
  } cases[] = {
      {0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF000000u},  // light grey on white
      {0xFFC0C0C0u, 0xFF000000u, 0xFFC0C0C0u},  // light grey on black reads
      {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF000000u},  // white on yellow
      {0xFF000000u, 0xFF800000u, 0xFFFFFFFFu},  // black on dark red
      {0xFF000000u, 0xFF008000u, 0xFFFFFFFFu},  // black on green (4.1): white (5.1)
  };
  for (const auto& c : cases) EXPECT_EQ(readable_text_colour(c.text, c.ground), c.want) << std::hex << c.ground;
  // Under the value bar the ground changes: grey reads on black (12.6) but not where the bar has
  // blended the light green into it (3.7); white reads on both.
  const argb grounds[] = {0xFF000000u, 0xFF50602Au};
  EXPECT_EQ(readable_text_colour(0xFFBEBEBEu, grounds), 0xFFFFFFFFu);
}

}  // namespace
