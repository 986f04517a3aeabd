// The track editor page in the program's real window under a private Xvfb, with each back-end: a
// sound clip's page is opened from its strip with xdotool and the window as shown is kept as a PNG
// (build/test-output/) for a look at the tool bar, the waveform and the time bar.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/imagio/imagio_png.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
constexpr const char* kSuite = "mmeditor_trackedit_window";

// A stereo 16-bit WAV of a slow swell, so the waveform has a shape to see.
std::string swell_wav(const std::string& path, int seconds) {
  const std::string script =
      "import sys, wave, array, math\n"
      "path, n = sys.argv[1], int(sys.argv[2]) * 48000\n"
      "w = wave.open(path, 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)\n"
      "d = array.array('h')\n"
      "for i in range(n):\n"
      "  a = 20000 * math.sin(math.pi * i / n) * math.sin(2 * math.pi * 220 * i / 48000)\n"
      "  d.append(int(a)); d.append(int(a / 2))\n"
      "if sys.byteorder != 'little': d.byteswap()\n"
      "w.writeframes(d.tobytes()); w.close()\n";
  EXPECT_EQ(qx7test::run_tool({"python3", "-c", script, path, std::to_string(seconds)}), 0);
  return path;
}

class TrackEditWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
    edtest::setup_with_program_fonts();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  void X(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  }
  void MoveTo(const gfxpoint& p) { X({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y)}); }
  static gfxpoint Middle(const gfxrect& r) { return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // True once the window shows more than black over the rectangle.
  bool Drawn(const gfxrect& r) {
    std::string rgb;
    return poll_until(
        [&] {
          return qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) &&
                 std::any_of(rgb.begin(), rgb.end(), [](char c) { return c != 0; });
        },
        100ms, 15s);
  }
  void SaveWindow(const std::string& name) {
    std::string rgb;
    pixelimage shot;
    if (!qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb) ||
        shot.LoadRgb24(reinterpret_cast<const uint8_t*>(rgb.data()), kWidth, kHeight) != VX_OK)
      return;
    fdstream out;
    imagio_png png;
    const std::string path = qx7test::output_dir(kSuite) + "/" + name;
    if (out.OpenReplace(path.c_str()) == VX_OK && png.Save(&shot, &out, 0) == VX_OK) (void)out.Commit();
  }
};

TEST_P(TrackEditWindow, TheSoundClipsPageOpensFromItsStripAndShowsItsWaveformAndTimeBar) {
  const std::string home = qx7test::output_dir(kSuite) + "/" + GetParam();
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  const std::string wav = swell_wav(home + "/swell.wav", 4);
  const std::string project = home + "/Documents/track.qx7";
  // The test back-end loads the project as the program will and opens the page, to tell where the
  // parts lie.
  timeline_app ref(kWidth, kHeight);
  ASSERT_NE(ref.AddClip(ref.top, "dig_audio", wav, 0, 4 * kSecond), nullptr);
  ASSERT_EQ(write_project_file(project.c_str(), timeline_app::Item(ref.top)), K_OK);
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(ref.editor()->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  viewedititem* strip = nullptr;
  for (viewedititem* s : kitems<viewedititem>(ref.line->PlacedStrips()))
    if (s->GetItem() && s->GetItem()->GetTimeParent()) strip = s;
  ASSERT_NE(strip, nullptr);
  const gfxrect page_button_rect = timeline_app::Screen(strip->GetShowButton("sho_view"));
  const gfxpoint page_button = Middle(page_button_rect);
  ref.g->Play({ev(GE_MOUSE_MOVE, page_button.x, page_button.y), ev(GE_MOUSE_DOWN, page_button.x, page_button.y),
               ev(GE_MOUSE_UP, page_button.x, page_button.y)});
  ref.Refresh();
  auto* page = dynamic_cast<mmtrackedit*>(ref.editor()->GetTrackEdit());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetTrackItem(), strip->GetItem());
  const gfxrect time_bar = timeline_app::Screen(page->GetTrackTimeBar());
  ASSERT_GT(time_bar.Width(), 0);

  MoveTo(gfxpoint(kWidth - 40, 60));
  qx7test::program p(home, {"DISPLAY=" + display_}, IsGuiwin() ? std::vector<std::string>{project}
                                                               : std::vector<std::string>{project, "-gui", GetParam()});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << p.Output();
  ASSERT_TRUE(Drawn(page_button_rect)) << p.Output();
  MoveTo(page_button);
  X({"click", "1"});
  ASSERT_TRUE(Drawn(time_bar)) << p.Output();
  // The peaks are read in the background: the waveform is drawn once they are in.
  std::this_thread::sleep_for(1500ms);
  MoveTo(gfxpoint(kWidth - 40, 60));
  std::this_thread::sleep_for(300ms);
  SaveWindow(std::string("trackedit_") + GetParam() + ".png");
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(20s), IsGuiwin() ? 0 : 255) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, TrackEditWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
