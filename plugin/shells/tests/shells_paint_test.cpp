// The paint path's promise on the picture browser and the wave player: after every step of a session
// that touches each gadget (pointer, presses, keys, wheel, ticks), what the window was given equals a
// full repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <string>
#include <vector>

#include "plugin/shells/tests/shells_fixture.h"

namespace {

// Buttons that end the program or fetch from the network are not pressed.
const std::vector<std::string> kAvoid = {"Exit", "exit", "Quit", "CheckVersion", "Web", "Upgrade"};

struct shell_run : gtest_testgui::running_app<shellapp> {
  explicit shell_run(const char* cls) {
    shelltest::setup();
    Start(cls, 800, 600);
  }
};

TEST(ShellsPaint, TheKelvanoBrowserShowsAFullRepaintAfterEveryStep) {
  shell_run k("kelvano");
  ASSERT_TRUE(k.app && k.g);
  size_t steps = 0;
  EXPECT_EQ(k.g->PlaySessions(k.app, kAvoid, 2, "shells_paint", "kelvano", &steps), "");
  EXPECT_GT(steps, 40u);
}

TEST(ShellsPaint, TheDurmelaPlayerShowsAFullRepaintAfterEveryStep) {
  shell_run d("durmela");
  ASSERT_TRUE(d.app && d.g);
  size_t steps = 0;
  EXPECT_EQ(d.g->PlaySessions(d.app, kAvoid, 2, "shells_paint", "durmela", &steps), "");
  EXPECT_GT(steps, 40u);
}

}  // namespace
