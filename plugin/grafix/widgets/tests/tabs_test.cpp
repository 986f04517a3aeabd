// tabs: the row in its buttons part, arrows and centring on overflow, scrolling by the arrows, and
// selecting a tab by toggle or by name.
#include <string>

#include "plugin/grafix/tests/gadget_fixture.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_tabs.h"

namespace {

using gtest_gadget::screen;
using gtest_testgui::placed;

bool hidden(gadget* g) {
  gfxrect r;
  (void)g->GetRect(&r);
  return !r.IsValid();
}

// A tabs gadget of the width, 20 high, with n page toggles of 50 × 20.
struct tab_row {
  screen s{400, 100};
  tabs* t = nullptr;
  std::vector<toggle*> pages;
  tab_row(int32_t width, int32_t n, const char* page_class = "toggle") {
    t = dynamic_cast<tabs*>(s.root->CreateChild(s.g, "tabs", "t"));
    EXPECT_NE(t, nullptr);
    if (!t) return;
    (void)t->SetSize(width, 20);
    for (int32_t i = 0; i < n; i++) {
      const std::string name = "p" + std::to_string(i);
      gadget* p = t->CreateChild(s.g, page_class, name.c_str());
      EXPECT_NE(p, nullptr);
      if (!p) continue;
      p->FixedSize() = intpoint(50, 20);
      if (auto* tg = dynamic_cast<toggle*>(p)) pages.push_back(tg);
    }
  }
  // The x of a page's edges in the tabs gadget's coordinates.
  int32_t left_of(int32_t i) { return t->GetButtonsPart()->X() + pages[i]->X(); }
  int32_t right_of(int32_t i) {
    gfxrect r;
    (void)pages[i]->GetRect(&r);
    return left_of(i) + r.Width();
  }
};

TEST(Tabs, AttachBuildsTheArrowsAndTheRowThatTakesTheChildren) {
  tab_row r(300, 2);
  tabs* t = r.t;
  ASSERT_NE(t->GetButtonsPart(), nullptr);
  ASSERT_NE(t->GetLeftPart(), nullptr);
  ASSERT_NE(t->GetRightPart(), nullptr);
  EXPECT_EQ(t->GetAlign(), 0x11u);
  EXPECT_TRUE(t->TestFlags(FBIT_ROW));
  EXPECT_TRUE(t->GetButtonsPart()->TestFlags(FBIT_ROW));
  EXPECT_EQ(r.pages[0]->GetParent(), t->GetButtonsPart());
  EXPECT_EQ(dynamic_cast<button*>(t->GetLeftPart())->GetPattern(), 4);
  EXPECT_EQ(dynamic_cast<button*>(t->GetRightPart())->GetPattern(), 5);
  EXPECT_EQ(t->GetLeftPart()->GetMember("Peer"), t);
  EXPECT_STREQ(t->GetRightPart()->GetText(), "Right");
  EXPECT_STREQ(t->GetLeftPart()->GetStyleName(), "tabs_Left");
  EXPECT_EQ(t->SetStyleName("nav"), K_OK);
  EXPECT_STREQ(t->GetLeftPart()->GetStyleName(), "nav_nav_tabs_left");
  EXPECT_STREQ(t->GetRightPart()->GetStyleName(), "nav_nav_tabs_rite");
  EXPECT_STREQ(t->GetButtonsPart()->GetStyleName(), "nav_tabs_buttons");
}

TEST(Tabs, ARowThatFitsShowsNoArrows) {
  tab_row r(300, 5);
  tabs* t = r.t;
  ASSERT_EQ(t->Layout(r.s.g), K_OK);
  EXPECT_TRUE(hidden(t->GetLeftPart()));
  EXPECT_TRUE(hidden(t->GetRightPart()));
  EXPECT_EQ(placed(t->GetButtonsPart()), "0,0,300,20");
  EXPECT_EQ(t->GetButtonsPart()->GetAlign(), 0x11u);
  EXPECT_EQ(r.left_of(0), 0);
  EXPECT_EQ(r.right_of(4), 250);
}

TEST(Tabs, TenButtonsInThreeHundredPixelsScrollToCentreTheFirstVisible) {
  tab_row r(300, 10);
  tabs* t = r.t;
  ASSERT_EQ(t->Layout(r.s.g), K_OK);
  EXPECT_EQ(placed(t->GetLeftPart()), "0,0,20,20");
  EXPECT_EQ(placed(t->GetRightPart()), "280,0,300,20");
  EXPECT_EQ(placed(t->GetButtonsPart()), "20,0,280,20");
  EXPECT_EQ(t->GetButtonCount(), 10);
  EXPECT_STREQ(t->GetLeftPart()->GetHelpText(), "show more tabs to the left");
  EXPECT_STREQ(t->GetRightPart()->GetHelpText(), "click for more tabs on right");
  // Index 0: shift 130 - 25 > 0, the row starts at its first button.
  EXPECT_EQ(r.left_of(0), 20);
  // Index 9: shift 130 - 475 raised to -240, the last button ends at the visible area's right edge.
  t->SetFirstVisible(9);
  ASSERT_EQ(t->Layout(r.s.g), K_OK);
  EXPECT_EQ(r.right_of(9), 280);
  EXPECT_EQ(r.left_of(0), 20 - 240);
  // Index 5: centred (130 - 275 = -145).
  t->SetFirstVisible(5);
  ASSERT_EQ(t->Layout(r.s.g), K_OK);
  EXPECT_EQ((r.left_of(5) + r.right_of(5)) / 2, 20 + 130);
}

TEST(Tabs, TheArrowsMoveTheFirstVisibleWithinTheRow) {
  tab_row r(300, 10);
  tabs* t = r.t;
  ASSERT_EQ(t->Layout(r.s.g), K_OK);
  t->SetFirstVisible(9);
  EXPECT_EQ(t->Input(t->GetRightPart()), t->GetRightPart());
  EXPECT_EQ(t->GetFirstVisible(), 9);  // past the end: back at the last button after the layout
  EXPECT_EQ(t->Input(t->GetLeftPart()), t->GetLeftPart());
  EXPECT_EQ(t->GetFirstVisible(), 8);
  t->SetFirstVisible(0);
  (void)t->Input(t->GetLeftPart());
  EXPECT_EQ(t->GetFirstVisible(), 0);
  // A page button's press leaves the index and is answered with the button; null with the tabs.
  t->SetFirstVisible(3);
  EXPECT_EQ(t->Input(r.pages[7]), r.pages[7]);
  EXPECT_EQ(t->GetFirstVisible(), 3);
  EXPECT_EQ(t->Input(nullptr), t);
}

TEST(Tabs, AnOverflowingRowWithoutButtonsHidesItsParts) {
  tab_row r(100, 6, "gadget");
  tabs* t = r.t;
  EXPECT_EQ(t->Layout(r.s.g), K_FAIL);
  EXPECT_EQ(t->GetButtonCount(), 0);
  EXPECT_TRUE(hidden(t->GetLeftPart()));
  EXPECT_TRUE(hidden(t->GetRightPart()));
  EXPECT_TRUE(hidden(t->GetButtonsPart()));
  // Nothing in the row at all: no needed size, everything hidden.
  tab_row empty(100, 0);
  EXPECT_EQ(empty.t->Layout(empty.s.g), K_FAIL);
  EXPECT_TRUE(hidden(empty.t->GetButtonsPart()));
}

TEST(Tabs, SelectingATabSwitchesTheOthersOff) {
  tab_row r(300, 4);
  tabs* t = r.t;
  auto states = [&] {
    std::string s;
    for (toggle* p : r.pages) s += p->GetState() ? "1" : "0";
    return s;
  };
  EXPECT_EQ(t->SelectTab(r.s.g, r.pages[2]), K_OK);
  EXPECT_EQ(states(), "0010");
  EXPECT_EQ(t->SelectTabByName(r.s.g, "P1"), K_OK);
  EXPECT_EQ(states(), "0100");
  EXPECT_EQ(t->SelectTabByName(r.s.g, "nothing"), K_OK);
  EXPECT_EQ(states(), "0000");
  EXPECT_EQ(t->SelectTab(r.s.g, nullptr), K_OK);
  EXPECT_EQ(states(), "0000");
}

TEST(Tabs, DetachingForgetsTheRow) {
  tab_row r(300, 3);
  tabs* t = r.t;
  a_ref hold(A_REF_HERE);
  ASSERT_EQ(hold.Attach(t, "held"), K_OK);
  ASSERT_EQ(r.s.root->RemoveChild(t), K_OK);
  EXPECT_EQ(t->GetButtonsPart(), nullptr);
  EXPECT_EQ(t->GetChildContainer(), t);
  EXPECT_EQ(t->Layout(r.s.g), K_FAIL);
  ASSERT_EQ(r.s.root->AddChild(r.s.g, t, "t"), K_OK);
  ASSERT_NE(t->GetButtonsPart(), nullptr);
  gadget* p = t->CreateChild(r.s.g, "toggle", "again");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetParent(), t->GetButtonsPart());
}

}  // namespace
