// The freeze-frame shortcut in the program's real window under a private Xvfb, with each back-end,
// driven by xdotool: a clip's "source, effects, destination" page is opened from its strip, and "f"
// typed twice within a second over the page writes "freez-frame.png" into the documents folder, an
// 8-bit RGBA PNG of the clip's frame size; "f", a three-second pause and "f" again writes nothing. The
// page as each back-end shows it is kept beside the frame (PNG files under build/test-output/).
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"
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
using tptest::png_facts;
using tptest::read_png_facts;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
constexpr const char* kSuite = "mmeditor_freeze_frame_window";

class FreezeFrameWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "ffmpeg"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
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
  // True once the window shows more than black over the rectangle: the part there has been drawn (a
  // loaded machine may take a while to start the program and to open a page).
  bool Drawn(const gfxrect& r) {
    std::string rgb;
    return poll_until(
        [&] {
          return qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) &&
                 std::any_of(rgb.begin(), rgb.end(), [](char c) { return c != 0; });
        },
        100ms, 15s);
  }
  // The window as shown, written as a PNG for a look.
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

TEST_P(FreezeFrameWindow, FTypedTwiceOnATrackPageWritesTheFrameAndAPauseWritesNothing) {
  const std::string home = qx7test::output_dir(kSuite) + "/" + GetParam();
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  const std::string frame = home + "/Documents/freez-frame.png";
  const std::string clip = edtest::media_clip(home + "/red.avi", "red", 2);
  const std::string project = home + "/Documents/freeze.qx7";
  // The project: one red 64 × 48 clip of 2 s; the test back-end loads it as the program will and
  // opens the clip's page from its strip, to tell where the parts lie.
  timeline_app ref(kWidth, kHeight);
  ASSERT_NE(ref.AddClip(ref.top, "dig_video", clip, 0, 2 * kSecond), nullptr);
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
  const gfxrect page_button_rect = timeline_app::Screen(strip->GetShowButton("sho_rect"));
  const gfxpoint page_button = Middle(page_button_rect);
  ref.g->Play({ev(GE_MOUSE_MOVE, page_button.x, page_button.y), ev(GE_MOUSE_DOWN, page_button.x, page_button.y),
               ev(GE_MOUSE_UP, page_button.x, page_button.y)});
  ref.Refresh();
  auto* page = dynamic_cast<SrcEffDest*>(ref.editor()->GetSrcEffDest());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetTrackItem(), strip->GetItem());
  const gfxpoint over = Middle(timeline_app::Screen(page->GetAncestry()->GetCanvas()));
  const gfxrect destination_title = timeline_app::Screen(page->GetDestination()->GetTopRow());
  const gfxpoint to_child = Middle(timeline_app::Screen(page->GetAncestry()->GetToChildButton()));

  const gfxpoint rest(kWidth - 40, 60);
  MoveTo(rest);
  qx7test::program p(home, {"DISPLAY=" + display_}, IsGuiwin() ? std::vector<std::string>{project}
                                                               : std::vector<std::string>{project, "-gui", GetParam()});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << p.Output();
  ASSERT_TRUE(Drawn(page_button_rect)) << p.Output();
  MoveTo(page_button);
  X({"click", "1"});
  // The page's destination title is drawn over what was black before.
  ASSERT_TRUE(Drawn(destination_title)) << p.Output();
  MoveTo(over);
  std::this_thread::sleep_for(300ms);
  // "f", five seconds, "f": nothing. A repeat is a second "f" within two whole calendar seconds of the
  // program's handling; five leave room for a loaded machine handling the first one late.
  X({"type", "f"});
  std::this_thread::sleep_for(5s);
  X({"type", "f"});
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(frame)) << p.Output();
  // A third "f" right after the second: the frame.
  X({"type", "f"});
  png_facts facts;
  ASSERT_TRUE(poll_until([&] { return read_png_facts(frame, &facts); }, 100ms, 10s)) << p.Output();
  EXPECT_EQ(facts.width, 64);
  EXPECT_EQ(facts.height, 48);
  EXPECT_EQ(facts.depth, 8);
  EXPECT_EQ(facts.colour_type, 6);
  // The frame stays where the test output is kept, one per back-end.
  fs::copy_file(frame, qx7test::output_dir(kSuite) + "/freez-frame_" + GetParam() + ".png",
                fs::copy_options::overwrite_existing);
  SaveWindow(std::string("page_") + GetParam() + ".png");
  // The ancestry view walked down to the clip, as the back-end redraws it.
  MoveTo(to_child);
  X({"click", "1"});
  std::this_thread::sleep_for(500ms);
  SaveWindow(std::string("page_child_") + GetParam() + ".png");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(20s), IsGuiwin() ? 0 : 255) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, FreezeFrameWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
