// When the display server goes away, FLTK's loop ends instead of the process, and a chooser that is up
// then is cancelled instead of turning for ever.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "plugin/grafix/backends/fltk/guifltk_window.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbserver.h"

namespace {

struct quiet_gui : guifltk_client {
  void Present(const guifltk_event*) override { ++presents; }
  void DrawAll() override {}
  void CloseRequested() override {}
  int presents = 0;
};

TEST(GuifltkLostServer, TheLoopEndsAndTheProcessGoesOn) {
  if (!qx7test::have_tool("Xvfb")) GTEST_SKIP() << "no Xvfb";
  qx7test::xvfb_server server;
  std::string error;
  ASSERT_TRUE(server.Start(640, 480, &error)) << error;
  qx7test::env_guard env;
  env.set("DISPLAY", server.display().c_str());
  quiet_gui gui;
  guifltk_window* win = guifltk_make_window(&gui, "t", &error);
  ASSERT_NE(win, nullptr) << error;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(guifltk_loop_step(win), K_OK);
  server.Stop();
  int turns = 0;
  EXPECT_EQ(guifltk_run_loop(win, [&] { return ++turns < 1000; }), K_FAIL);
  EXPECT_TRUE(guifltk_connection_lost());
  EXPECT_FALSE(guifltk_last_fatal().empty());
}

// A chooser up when the server goes answers as cancelled within seconds. (Run in one process after
// another test that lost its display, it finds the display lost at once and answers at once as well.)
class GuifltkLostChooser : public ::testing::TestWithParam<const char*> {};

TEST_P(GuifltkLostChooser, AChooserUpWhenTheServerGoesIsCancelled) {
  if (!qx7test::have_tool("Xvfb") || !qx7test::have_tool("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  qx7test::xvfb_server server;
  std::string error;
  ASSERT_TRUE(server.Start(640, 480, &error)) << error;
  qx7test::env_guard env;
  env.set("DISPLAY", server.display().c_str());
  const bool file = std::string(GetParam()) == "file";
  std::atomic<bool> answered{false};
  std::atomic<int> answer{-1};
  std::thread asking([&] {
    std::string path;
    uint8_t colour[4] = {};
    answer = file ? guifltk_choose_file("lost chooser", "", {".avi"}, &path)
                  : guifltk_choose_colour("lost chooser", 0xFF102030u, colour);
    answered = true;
  });
  // The chooser is up (or has answered already), then the server goes.
  const bool up = poll_until(
      [&] {
        return answered.load() ||
               qx7test::run_x_tool(server.display(), {"xdotool", "search", "--name", "^lost chooser$"}) == 0;
      },
      std::chrono::milliseconds(100), std::chrono::seconds(30));
  EXPECT_TRUE(up);
  server.Stop();
  const bool ended = poll_until([&] { return answered.load(); }, std::chrono::milliseconds(20), std::chrono::seconds(30));
  EXPECT_TRUE(ended) << "the chooser still turns";
  if (!ended) {
    asking.detach();  // it turns on; the process ends with the test
    return;
  }
  asking.join();
  EXPECT_EQ(answer.load(), K_FAIL);
  EXPECT_TRUE(guifltk_connection_lost());
}

INSTANTIATE_TEST_SUITE_P(Choosers, GuifltkLostChooser, ::testing::Values("file", "colour"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
