// The image viewer and the wave player as the program's application, in a real window under a private
// Xvfb (guiwin, no window manager): started with a file argument they fill the window with its content,
// and a click on Exit ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/k_options.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/shells/tests/shells_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's window: 960 × 768 at (160, 128) on a 1280 × 1024 screen.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 768;

class ShellsWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("import")) GTEST_SKIP() << "xdotool, import missing";
  }

  static std::string FreshHome(const std::string& name) {
    const std::string home = qx7test::output_dir("shells_window") + "/" + name;
    fs::remove_all(home);
    fs::create_directories(home + "/Documents");
    return home;
  }

  // The Exit button's centre where the test back-end lays out the shell at the window's size with the
  // same file argument.
  static bool ExitCentre(const char* shell, const std::string& file, int* x, int* y) {
    knamedlist* options = option_list();
    if (options->Set("arg1", file.c_str()) != K_OK) return false;
    shelltest::shell_screen s(shell, kWindowWidth, kWindowHeight);
    (void)options->RemoveName("arg1");
    gadget* exit = s.app && s.app->GetContent() ? s.app->GetContent()->GetChildGadget("Exit") : nullptr;
    if (!exit) return false;
    // As the window's first paint: laid out and drawn.
    (void)s.app->Layout(s.g);
    (void)s.app->Draw(s.g);
    gfxrect r;
    (void)exit->GetScreenRect(&r);
    *x = r.left + r.Width() / 2;
    *y = r.top + r.Height() / 2;
    return r.Width() > 0 && r.Height() > 0;
  }

  // The centre of the window's pixels of the exit picture's red, found in a screenshot: the window's
  // own layout, where the test back-end's differs (this process lists test sound devices, whose
  // chooser takes room in the player's tool bar).
  bool ExitByColour(int* x, int* y) {
    std::string rgb;
    if (!qx7test::screenshot_rgb(display_, 160, 128, kWindowWidth, kWindowHeight, &rgb)) return false;
    long sx = 0, sy = 0, n = 0;
    for (int py = 0; py < kWindowHeight; py++)
      for (int px = 0; px < kWindowWidth; px++) {
        const size_t i = (static_cast<size_t>(py) * kWindowWidth + px) * 3;
        const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                  b = static_cast<unsigned char>(rgb[i + 2]);
        if (std::abs(r - 200) <= 4 && std::abs(g - 50) <= 4 && std::abs(b - 50) <= 4) {
          sx += px;
          sy += py;
          n++;
        }
      }
    if (n < 20) return false;
    *x = static_cast<int>(sx / n);
    *y = static_cast<int>(sy / n);
    return true;
  }

  void ClickAt(unsigned long window, int x, int y) {
    EXPECT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "--window", std::to_string(window),
                                             std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }
};

TEST_F(ShellsWindow, ImageViewerShowsTheFolderAndExitEndsTheProgram) {
  const std::string dir = shelltest::picture_folder("shells_window");
  int ex = 0, ey = 0;
  ASSERT_TRUE(ExitCentre("kelvano", dir, &ex, &ey));
  const std::string home = FreshHome("kelvano");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "kelvano", dir});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek Kelvano v0.960-686");
  ASSERT_NE(window, 0u) << p.Output();
  // The folder's first picture, a.png (red), is shown somewhere in the window.
  std::string rgb;
  const bool shown = poll_until(
      [&] {
        if (!qx7test::screenshot_rgb(display_, 160, 128, kWindowWidth, kWindowHeight, &rgb)) return false;
        int red = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
          if (static_cast<unsigned char>(rgb[i]) > 200 && rgb[i + 1] == 0 && rgb[i + 2] == 0) red++;
        return red > 100;
      },
      100ms, 20s);
  EXPECT_TRUE(shown) << p.Output();
  ClickAt(window, ex, ey);
  EXPECT_EQ(p.Wait(30s), 0) << "Exit at " << ex << "," << ey << "\n" << p.Output();
}

TEST_F(ShellsWindow, WavePlayerAnalysesTheFileAndExitEndsTheProgram) {
  const std::string dir = qx7test::output_dir("shells_window") + "/sound";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string wav = satest::python_wav(dir + "/tone.wav", 48000 * 2);
  const std::string home = FreshHome("durmela");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "durmela", wav});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek Durmela v0.960-686");
  ASSERT_NE(window, 0u) << p.Output();
  const bool analysed = poll_until(
      [&] {
        for (const auto& e : fs::directory_iterator(dir))
          if (e.path().extension() == ".qx7peek") return true;
        return false;
      },
      100ms, 20s);
  EXPECT_TRUE(analysed) << p.Output();
  int ex = 0, ey = 0;
  ASSERT_TRUE(poll_until([&] { return ExitByColour(&ex, &ey); }, 100ms, 10s)) << p.Output();
  ClickAt(window, ex, ey);
  EXPECT_EQ(p.Wait(30s), 0) << "Exit at " << ex << "," << ey << "\n" << p.Output();
}

}  // namespace
