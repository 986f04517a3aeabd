// The effect strip: a rectangle dragged on its body selects the times under its left and right edges,
// a click sets the current time; the mixer strip takes the project root (see the strip class test).
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "kernel/knamedlist.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "plugin/mmeditor/timeline/i_vee_strips.h"

namespace {

using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;

TEST(EffectStrip, ARectangleSelectsTheTimesUnderItsEdgesAndAClickSetsTheTime) {
  timeline_app a;
  ASSERT_NE(a.line, nullptr);
  // Its strip class only for an item of exactly the named class: one is made by name here.
  ASSERT_EQ(strip_class_table().Set("timevanda", "vee_effect"), K_OK);
  editoritem* item = a.Add(a.top, 0, 10 * kSecond);
  strip_class_table().RemoveName("timevanda");
  ASSERT_NE(item, nullptr);
  a.MakeCurrent(item);
  a.Refresh();
  auto* strip = dynamic_cast<vee_effect*>(timeline_app::Strip(item));
  ASSERT_NE(strip, nullptr);
  const gfxrect body = timeline_app::Screen(strip->GetMoveGrip());
  const gfxrect line = timeline_app::Screen(a.line);
  ASSERT_GT(body.Width(), 300);
  const int32_t y1 = (body.top + body.bottom) / 2 - 4, y2 = y1 + 8, x1 = body.left + 100, x2 = body.left + 300;
  const ticks from = a.line->XToTime(x1 - line.left), to = a.line->XToTime(x2 - line.left);
  ASSERT_LT(from, to);
  a.g->Play({ev(GE_MOUSE_MOVE, x1, y1), ev(GE_MOUSE_DOWN, x1, y1), ev(GE_MOUSE_MOVE, (x1 + x2) / 2, y2),
             ev(GE_MOUSE_MOVE, x2, y2), ev(GE_MOUSE_UP, x2, y2)});
  EXPECT_EQ(a.line->GetSelectionStart(), from);
  EXPECT_EQ(a.line->GetSelectionEnd(), to);
  EXPECT_EQ(a.line->GetCurrentTime(), from);
  // A click without movement: the time under the pointer, the selection kept.
  const int32_t x3 = body.left + 200;
  a.g->Play({ev(GE_MOUSE_MOVE, x3, y1), ev(GE_MOUSE_DOWN, x3, y1), ev(GE_MOUSE_UP, x3, y1)});
  EXPECT_EQ(a.line->GetCurrentTime(), a.line->XToTime(x3 - line.left));
  EXPECT_EQ(a.line->GetSelectionStart(), from);
  EXPECT_EQ(a.line->GetSelectionEnd(), to);
}

}  // namespace
