// The qx7 program with a window, under a private Xvfb at 1280 × 1024 without a window manager: each
// back-end opens one window over the middle three quarters titled with the version text, the window
// manager's close request ends the program in order with the back-end's status, and the print key writes
// the screenshot. Without a display the start ends at once with a message.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sos/ktext/kpoll.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kTitle = "vek gui v0.960";

std::string fresh_home(const std::string& name) {
  const std::string home = qx7test::output_dir("qx7_window") + "/" + name;
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  return home;
}

using qx7test::send_delete_window;

class Qx7Window : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("xwininfo")) GTEST_SKIP() << "xdotool, xwininfo missing";
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  // The plain desktop is drawn in the window over the middle three quarters: the side bar's view (left)
  // and the browser's (right) are (nearly) white panes over the black of an empty screen.
  bool ShowsTheDesktop() {
    auto white_at = [&](int x, int y) {
      std::string rgb;
      if (!qx7test::screenshot_rgb(display_, 160 + x, 128 + y, 1, 1, &rgb) || rgb.size() != 3) return false;
      for (char c : rgb)
        if (static_cast<uint8_t>(c) < 0xF0) return false;
      return true;
    };
    return white_at(100, 400) && white_at(800, 400);
  }
};

TEST_P(Qx7Window, OneWindowWithTheVersionTitleAndTheCloseRequestEndingInOrder) {
  const std::string home = fresh_home(std::string("run_") + GetParam());
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-gui", GetParam(), "-app", "guiapp"});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, window, &info));
  EXPECT_EQ(info.x, 160);
  EXPECT_EQ(info.y, 128);
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  EXPECT_EQ(info.name, kTitle);
  std::string found;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "search", "--name", std::string("^") + kTitle + "$"}, &found), 0);
  EXPECT_EQ(found, std::to_string(window) + "\n");  // one window
  // Pointer moves reach the screen before the close.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "500", "400", "mousemove", "520", "410"}), 0);

  // The start's own work (the gui's Run, waiting for the first event) is over before the close comes.
  std::this_thread::sleep_for(1s);
  // The window manager's close request: the program ends by its orderly path, with guiwin's close
  // event status 0, or guifltk's close-hook status -1 (255).
  ASSERT_TRUE(send_delete_window(display_, window));
  const int status = p.Wait(qx7test::hang_guard());
  EXPECT_EQ(status, IsGuiwin() ? 0 : 255) << "the program did not end in order\n" << p.Output();
  const std::string out = p.Output();
  EXPECT_NE(out.find("Kernel Stopped Running...\n"), std::string::npos) << out;
}

TEST_P(Qx7Window, ThePrintKeyWritesTheScreenAsAJpegInTheDocumentsFolder) {
  const std::string home = fresh_home(std::string("print_") + GetParam());
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-gui", GetParam(), "-app", "guiapp"});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  const std::string shot = home + "/Documents/screenshot.jpg";
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "500", "400"}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "Print"}), 0);
  // The shot is written, or the program has ended without it.
  (void)poll_until([&] { return (fs::exists(shot) && fs::file_size(shot) > 0) || p.Wait(0s) >= 0; }, 20ms,
                   qx7test::hang_guard());
  ASSERT_TRUE(fs::exists(shot) && fs::file_size(shot) > 0) << p.Output();
  if (qx7test::have_tool("identify")) {
    std::string id;
    ASSERT_TRUE(poll_until([&] { return qx7test::run_tool({"identify", "-format", "%m %w %h", shot}, &id) == 0; },
                           50ms, qx7test::hang_guard()));
    EXPECT_EQ(id, "JPEG 960 768");
  }
  // The program ends on the close request (its status: see the test above).
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << "the program did not end in order\n" << p.Output();
}

TEST_P(Qx7Window, TheApplicationGuiappOpensThePlainDesktop) {
  if (!qx7test::have_tool("import")) GTEST_SKIP() << "import missing";
  const std::string home = fresh_home(std::string("plain_") + GetParam());
  // guiwin is the default gui; without "-app" the program is the video editor (its own suite shows it).
  const std::vector<std::string> args = IsGuiwin() ? std::vector<std::string>{"-app", "guiapp"}
                                                   : std::vector<std::string>{"-gui", "guifltk", "-app", "guiapp"};
  qx7test::program p(home, {"DISPLAY=" + display_}, args);
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  EXPECT_TRUE(poll_until([&] { return ShowsTheDesktop() || p.Wait(0s) >= 0; }, 100ms, qx7test::hang_guard()) &&
              ShowsTheDesktop())
      << p.Output();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << "the program did not end in order\n" << p.Output();
}

TEST_P(Qx7Window, ABrokenSkinStillOpensThePlainDesktop) {
  if (!qx7test::have_tool("import")) GTEST_SKIP() << "import missing";
  const std::string home = fresh_home(std::string("skin_") + GetParam());
  // A skin file named as the default one, cut off in the middle of a section and full of bad values.
  const std::string skin = home + "/skin/default.ini";
  fs::create_directories(home + "/skin");
  std::string broken = "[gadget\nbackground-color=zz\x01\n";
  broken += std::string("\0\0", 2);
  broken += "fontsize=-9999999999\n[button]\nfontface=\n[[[\nbold=maybe\n[t";
  ASSERT_TRUE(qx7test::write_file(skin, broken));
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-gui", GetParam(), "-app", "guiapp", "-skin", skin});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, window, &info));
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  EXPECT_TRUE(poll_until([&] { return ShowsTheDesktop() || p.Wait(0s) >= 0; }, 100ms, qx7test::hang_guard()) &&
              ShowsTheDesktop())
      << p.Output();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << "the program did not end in order\n" << p.Output();
}

TEST_P(Qx7Window, TheSetupApplicationOpensTitledWithItsVersion) {
  const std::string home = fresh_home(std::string("setup_") + GetParam());
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-gui", GetParam(), "-app", "setup"});
  ASSERT_TRUE(p.started());
  const char* const title = "vek setup v0.960-686";
  const unsigned long window = qx7test::find_window(display_, title, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, window, &info));
  EXPECT_EQ(info.name, title);
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << "the program did not end in order\n" << p.Output();
}

// Needs no Xvfb: the start has no display at all.
class Qx7NoDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(Qx7NoDisplay, TheStartEndsAtOnceWithAMessage) {
  const std::string home = fresh_home(std::string("nodisplay_") + GetParam());
  qx7test::program p(home, {}, {"-gui", GetParam(), "-app", "guiapp"});
  ASSERT_TRUE(p.started());
  // Non-zero: 253, by the program's own way out.
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), 253) << p.Output();
  EXPECT_NE(p.Output().find(std::string(GetParam()) + ": the window could not be opened: no display"), std::string::npos)
      << p.Output();
}

// Both back-ends as the whole program; their tables and pixels are shown by the in-process tests.
INSTANTIATE_TEST_SUITE_P(Backends, Qx7Window, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });
INSTANTIATE_TEST_SUITE_P(Backends, Qx7NoDisplay, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
