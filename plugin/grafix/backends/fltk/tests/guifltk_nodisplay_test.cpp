// Without a display the FLTK layer answers with an error and the process goes on.
#include <gtest/gtest.h>

#include <string>

#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "plugin/grafix/backends/fltk/guifltk_window.h"
#include "tests/support/testsupport.h"

// Covers DISPLAY unset and DISPLAY naming a server that cannot be reached, checking the return
// values of the open, window, chooser and loop calls.
TEST(GuifltkNoDisplay, OpeningFailsWithAMessageInsteadOfExiting) {
  qx7test::env_guard env;
  env.set("DISPLAY", nullptr);
  std::string error;
  EXPECT_EQ(guifltk_open_display(&error), 1);
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
  EXPECT_EQ(guifltk_make_window(nullptr, "t", &error), nullptr);
  // The message must quote the display name tried, so text left in error by the calls above cannot
  // satisfy the check.
  env.set("DISPLAY", ":4097");
  EXPECT_EQ(guifltk_open_display(&error), 1);
  EXPECT_NE(error.find(":4097"), std::string::npos) << error;
  uint8_t out[4] = {};
  EXPECT_EQ(guifltk_choose_colour("c", 0xFF102030u, out), 1);
  std::string path;
  EXPECT_EQ(guifltk_choose_file("f", "", {".avi", ".wav"}, &path), 1);
  EXPECT_EQ(guifltk_loop_step(nullptr), 1);
}
