// When the display server goes away, FLTK's loop ends instead of the process.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cstdlib>
#include <string>

#include "plugin/grafix/backends/fltk/guifltk_window.h"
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
  for (int i = 0; i < 5; ++i) ASSERT_EQ(guifltk_loop_step(win), 0);
  server.Stop();
  int turns = 0;
  EXPECT_EQ(guifltk_run_loop(win, [&] { return ++turns < 1000; }), 1);
  EXPECT_TRUE(guifltk_connection_lost());
  EXPECT_FALSE(guifltk_last_fatal().empty());
}

}  // namespace
