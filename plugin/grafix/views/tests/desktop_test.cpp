// The plain desktop on the test back-end: the task strip (start button, clock) at the bottom, the
// divider, the side bar with the Buddies view and the browser showing the views of itself; a click on
// the gadget view's toggle switches the browser's view and remembers it; the picture is kept as a PNG.
#include <string>
#include <thread>

#include "kernel/i_buddy.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "sos/ktext/kpoll.h"

namespace {

using gtest_testgui::ev;
using gtest_testgui::placed;
using namespace std::chrono_literals;

struct desktop : gtest_testgui::running_app<guiapp> {
  desktop(int32_t w, int32_t h) {
    gtest_testgui::register_classes();
    Start("guiapp", w, h);
  }
  objectview* browser() { return dynamic_cast<objectview*>(app->GetChildGadget("Browser")); }
  viewselect* browser_views() {
    objectview* b = browser();
    return b ? dynamic_cast<viewselect*>(b->FindChild("viewselect")) : nullptr;
  }
  viewselect* side_bar() { return dynamic_cast<viewselect*>(app->GetChildGadget("SideBar")); }
};

TEST(Desktop, ThePlainDesktopHasItsTaskStripDividerSideBarAndBrowser) {
  desktop d(960, 768);
  ASSERT_TRUE(d.app && d.g);
  ASSERT_TRUE(d.app->FindStandardParts());
  font* f = d.app->GetFont();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->GetHeight(), 14);
  // The task strip: font height + 8 at the bottom; Start on its left, the clock on its right.
  gadget* start = d.app->GetChildGadget("Start");
  gadget* clock = d.app->GetChildGadget("Systime");
  gadget* task = d.app->GetChildGadget("TaskBar");
  EXPECT_EQ(placed(start).substr(0, 6), "0,746,");
  EXPECT_EQ(placed(start).substr(placed(start).rfind(',') + 1), "768");
  gfxrect r;
  (void)clock->GetRect(&r);
  EXPECT_EQ(clock->X() + r.Width(), 960);
  EXPECT_EQ(clock->Y(), 746);
  EXPECT_EQ(r.Height(), 22);
  (void)task->GetRect(&r);
  EXPECT_EQ(r.Height(), 22);
  gadget* panes = d.app->GetChildGadget("Panes");
  (void)panes->GetRect(&r);
  EXPECT_EQ(r.Width(), 960);
  EXPECT_EQ(r.Height(), 746);
  // The side bar holds the side-bar views in their list's order, the first one shown; the Buddies
  // view's peer is the browser.
  viewselect* side = d.side_bar();
  ASSERT_NE(side, nullptr);
  kobjlist listed;
  ASSERT_GT(list_sidebar_views(&listed), 0);
  ASSERT_NE(side->GetCurrentView(), nullptr);
  EXPECT_STREQ(side->GetCurrentView()->GetClass()->GetName(), kitem<kstring>(listed.Items()[0])->GetText());
  gadget* buddies = side->GetViews()->FindChild("buddyview");
  ASSERT_NE(buddies, nullptr);
  EXPECT_STREQ(buddies->GetClass()->GetName(), "buddyview");
  EXPECT_EQ(buddies->GetMember("Peer"), d.browser());
  gadget* buddies_toggle = side->GetTabs()->FindChild("buddyview");
  ASSERT_NE(buddies_toggle, nullptr);
  EXPECT_STREQ(buddies_toggle->GetCaption(), "Buddies");
  // The browser shows the views of itself, the object view first.
  ASSERT_NE(d.browser(), nullptr);
  EXPECT_EQ(d.browser()->GetShownObject(), d.browser());
  ASSERT_NE(d.browser_views(), nullptr);
  EXPECT_STREQ(d.browser_views()->GetCurrentView()->GetText(), "viewobject");
  EXPECT_NE(d.g->WriteShownPng("grafix", "desktop_plain.png"), "");
  EXPECT_TRUE(d.g->ShownEqualsScreen());
}

TEST(Desktop, AClickOnTheGadgetViewsToggleSwitchesTheBrowserAndIsRemembered) {
  desktop d(960, 768);
  ASSERT_TRUE(d.app && d.g);
  viewselect* vs = d.browser_views();
  ASSERT_NE(vs, nullptr);
  gadget* t = vs->GetTabs()->FindChild("viewgadget");
  ASSERT_NE(t, nullptr);
  gfxrect r;
  ASSERT_EQ(t->GetScreenRect(&r), K_OK);
  ASSERT_GT(r.Width(), 0);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  d.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_UP, x, y)});
  vs = d.browser_views();
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(vs->GetCurrentView(), nullptr);
  EXPECT_STREQ(vs->GetCurrentView()->GetText(), "viewgadget");
  kstring pref;
  ASSERT_EQ(vs->ReadPreference("defaultview", &pref), K_OK);
  EXPECT_STREQ(pref.GetText(), "viewgadget");
  EXPECT_NE(d.g->WriteShownPng("grafix", "desktop_gadget_view.png"), "");
  // Parent in the gadget view: the browser shows the browser's parent, the frame of the divider.
  auto* gv = dynamic_cast<viewgadget*>(vs->GetCurrentView());
  ASSERT_NE(gv, nullptr);
  ASSERT_NE(gv->GetParentButton(), nullptr);
  ASSERT_EQ(gv->GetParentButton()->GetScreenRect(&r), K_OK);
  const int32_t px = (r.left + r.right) / 2, py = (r.top + r.bottom) / 2;
  d.g->Play({ev(GE_MOUSE_MOVE, px, py), ev(GE_MOUSE_DOWN, px, py), ev(GE_MOUSE_UP, px, py)});
  EXPECT_EQ(d.browser()->GetShownObject(), d.browser()->GetParentGadget());
}

}  // namespace
