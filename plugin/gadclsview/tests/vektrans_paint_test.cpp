// The paint path's promise on the class browser and translator: after every step of a session that
// touches each gadget (pointer, presses, keys, wheel, ticks), what the window was given equals a full
// repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin/gadclsview/i_vektrans.h"
#include "plugin/gadclsview/tests/classview_fixture.h"

namespace {

const std::vector<std::string> kAvoid = {"Exit", "exit", "Quit", "CheckVersion", "Web", "Upgrade"};

struct translator_run : gtest_testgui::running_app<vektrans> {
  translator_run() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    gtest_classview::setup();
    Start("vektrans", 800, 600);
  }
};

TEST(VektransPaint, TheTranslatorShowsAFullRepaintAfterEveryStep) {
  translator_run t;
  ASSERT_TRUE(t.app && t.g);
  size_t steps = 0;
  EXPECT_EQ(t.g->PlaySessions(t.app, kAvoid, 2, "vektrans_paint", "vektrans", &steps), "");
  EXPECT_GT(steps, 40u);
}

}  // namespace
