// The paint path's promise on the video editor: after every step of a session that touches each
// gadget of its window (pointer, presses, keys, wheel, ticks) on each of its pages, what the window was
// given equals a full repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <string>
#include <vector>

#include "plugin/mmeditor/tests/mmeditor_fixture.h"

namespace {

const std::vector<std::string> kAvoid = {"Exit", "exit", "Quit", "CheckVersion", "Web", "Upgrade", "Donate"};

TEST(EditorPaint, TheEditorShowsAFullRepaintAfterEveryStep) {
  edtest::editor_app e(800, 600);
  ASSERT_TRUE(e.app && e.g);
  size_t steps = 0;
  EXPECT_EQ(e.g->PlaySessions(e.app, kAvoid, 2, "mmeditor_paint", "editor", &steps), "");
  EXPECT_GT(steps, 40u);
}

}  // namespace
