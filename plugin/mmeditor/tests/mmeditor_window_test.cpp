// The program as the video editor in a real window, under a private Xvfb (1280 × 1024, no window
// manager): started as scripts/run.sh starts it (no arguments: guiwin), or with "-gui guifltk", it opens
// one window titled with the editor's version over the middle three quarters, with the program's icon,
// and the window shows what the test back-end presents for the same tree at the same size. With
// "-app guiapp" the plain desktop runs instead, and arguments that name no file start the editor as
// usual. F1 over a gadget opens the help search for it through the desktop's web page opener.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/mmeditor/tests/mmeditor_fixture.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
// Where the pointer rests, in the window: the empty frame right of the project tree.
constexpr int kPointerX = 700, kPointerY = 600;

std::string fresh_home(const std::string& name) {
  const std::string home = qx7test::output_dir("mmeditor_window") + "/" + name;
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  return home;
}

// The windows whose name is exactly the title.
int windows_named(const std::string& display, const std::string& title) {
  std::string found;
  if (qx7test::run_x_tool(display, {"xdotool", "search", "--name", "^" + title + "$"}, &found) != 0) return 0;
  int n = 0;
  for (char c : found) n += c == '\n';
  return n;
}

using qx7test::send_delete_window;

class EditorWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "xwininfo", "xprop", "import"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    // The program's font modules, so that both screens draw the same text.
    edtest::setup_with_program_fonts();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  // As scripts/run.sh starts it: no arguments for the default gui.
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    std::vector<std::string> args;
    if (!IsGuiwin()) args = {"-gui", GetParam()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  void Close(qx7test::program& p, unsigned long window) {
    // The start's own work is over before the close comes; the program then ends in order.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(send_delete_window(display_, window));
    EXPECT_EQ(p.Wait(qx7test::hang_guard()), IsGuiwin() ? 0 : 255) << p.Output();
  }
};

TEST_P(EditorWindow, OneWindowTheEditorFillsShowingWhatTheTestBackEndPresents) {
  const std::string home = fresh_home(std::string("run_") + GetParam());
  // The pointer rests over the empty frame beside the project tree from the start, where no tooltip
  // shows: both screens draw the program's pointer there.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + kPointerX),
                                           std::to_string(kTop + kPointerY)}),
            0);
  qx7test::program p(home, {"DISPLAY=" + display_}, Args());
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  EXPECT_EQ(windows_named(display_, kTitle), 1);
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, window, &info));
  EXPECT_EQ(info.x, kLeft);
  EXPECT_EQ(info.y, kTop);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  // The program's icon: 48 × 48 words.
  std::string icon;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xprop", "-id", std::to_string(window), "_NET_WM_ICON"}, &icon), 0);
  EXPECT_NE(icon.find("Icon (48 x 48)"), std::string::npos) << icon.substr(0, 200);
  // A real move of the pointer once the window is up: the screen then knows the gadget under it.
  std::this_thread::sleep_for(500ms);
  for (int dx : {1, 0})
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + kPointerX + dx),
                                             std::to_string(kTop + kPointerY)}),
              0);
  edtest::editor_app ref(kWidth, kHeight);
  ASSERT_NE(ref.editor(), nullptr);
  {
    // The look the program's first start gives the editor: its house sheet.
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(ref.app->LoadSkin((qx7test::binary_dir() + "/skin/qx7/house/default.ini").c_str()), K_OK);
  }
  ref.Repaint();
  // The same pointer at the same place, and once the tooltip delay is over, the same hover tooltip.
  ref.g->ShowMousePointer(true);
  ref.g->Play(gtest_testgui::ev(GE_MOUSE_MOVE, kPointerX, kPointerY));
  std::this_thread::sleep_for(std::chrono::milliseconds(gui_tooltip_delay() + 300));
  ref.g->Play(gtest_testgui::ev(GE_TICK, kPointerX, kPointerY));
  const pixelimage& shown = ref.g->Shown();
  int differ = -1;
  std::string rgb;
  const bool same = poll_until(
      [&] {
        if (!qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb) ||
            rgb.size() != static_cast<size_t>(kWidth) * kHeight * 3)
          return false;
        differ = 0;
        for (int32_t y = 0; y < kHeight; y++)
          for (int32_t x = 0; x < kWidth; x++) {
            const argb px = shown.Row(y)[x];
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
            if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
                static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) || static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
              differ++;
          }
        return differ == 0;
      },
      250ms, 15s);
  const std::string suite = "mmeditor_window";
  ref.g->WriteShownPng(suite, std::string("expected_") + GetParam() + ".png");
  qx7test::write_file(qx7test::output_dir(suite) + "/window_" + GetParam() + ".ppm",
                            "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + rgb);
  EXPECT_TRUE(same) << differ << " pixels differ\n" << p.Output();
  Close(p, window);
}

TEST_P(EditorWindow, F1OverAGadgetOpensTheHelpSearchForItThroughTheOpener) {
  const std::string home = fresh_home(std::string("f1_") + GetParam());
  // The desktop's opener: it writes down what it was given, and no browser starts.
  const std::string opened = home + "/opened.txt";
  const std::string opener = home + "/opener.sh";
  ASSERT_TRUE(qx7test::write_file(opener, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + opened + "'\n"));
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + kPointerX),
                                           std::to_string(kTop + kPointerY)}),
            0);
  qx7test::program p(home, {"DISPLAY=" + display_, "QX7_OPENER=" + opener}, Args());
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  std::this_thread::sleep_for(500ms);

  // The test back-end says where the parts lie.
  tltest::timeline_app ref(kWidth, kHeight);
  ASSERT_NE(ref.editor(), nullptr);
  viewedititem* strip = tltest::timeline_app::Strip(ref.top);
  ASSERT_NE(strip, nullptr);
  const std::string search = kQx7SearchUrl;
  const struct {
    gadget* part;
    std::string url;
  } cases[] = {
      // Taken by the editor: the part's style name and class.
      {ref.editor()->GetHelpButton(), search + "mmgt_qx7net+button"},
      // Taken by the part itself (its own F1 help): its class and style name through the application's
      // help search address.
      {strip->GetShowButton("sho_props"), search + "button%2Bsho_props"},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    ASSERT_NE(c.part, nullptr);
    const gfxrect r = tltest::timeline_app::Screen(c.part);
    const int x = kLeft + (r.left + r.right) / 2, y = kTop + (r.top + r.bottom) / 2;
    // Two moves: the screen then surely knows the gadget under the pointer when the key comes.
    for (int dx : {1, 0})
      ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(x + dx), std::to_string(y)}), 0);
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "F1"}), 0);
    want.push_back(c.url);
    std::string text, expected;
    for (const std::string& u : want) expected += u + "\n";
    poll_until([&] { return qx7test::read_file(opened, &text) && text == expected; }, 20ms, 10s);
    EXPECT_EQ(text, expected) << p.Output();
  }
  Close(p, window);
}

TEST_P(EditorWindow, WithTheAppGuiappThePlainDesktopRunsWithoutTheEditor) {
  const std::string home = fresh_home(std::string("guiapp_") + GetParam());
  qx7test::program p(home, {"DISPLAY=" + display_}, Args({"-app", "guiapp"}));
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek gui v0.960", p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  EXPECT_EQ(windows_named(display_, kTitle), 0);
  Close(p, window);
}

TEST_P(EditorWindow, AFolderOrAMissingFileAsArgumentStartsTheEditorWithoutAMessage) {
  const std::string home = fresh_home(std::string("arguments_") + GetParam());
  for (const std::string& arg : {home + "/Documents", home + "/missing.qx7"}) {
    SCOPED_TRACE(arg);
    qx7test::program p(home, {"DISPLAY=" + display_}, Args({arg}));
    ASSERT_TRUE(p.started());
    const unsigned long window = qx7test::find_window(display_, kTitle, p, qx7test::hang_guard());
    ASSERT_NE(window, 0u) << p.Output();
    std::this_thread::sleep_for(500ms);
    Close(p, window);
    // Nothing is said about the argument.
    const std::string out = p.Output();
    EXPECT_EQ(out.find(arg), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, EditorWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
