// The freeze-frame shortcut in the program's real window under a private Xvfb, with each back-end,
// driven by xdotool: a clip's "source, effects, destination" page is opened from its strip, and "f"
// typed twice within a second over the page writes "freez-frame.png" into the documents folder, an
// 8-bit RGBA PNG of the clip's frame size; "f", a pause of three calendar seconds and "f" again writes
// nothing. The program stamps a keystroke with the calendar second it handles it in, so the test waits
// until the program has handled each one rather than guessing how late a loaded machine handles it. The
// page as each back-end shows it is kept beside the frame (PNG files under build/test-output/).
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>

#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;
using tptest::png_facts;
using tptest::read_png_facts;


class FreezeFrameWindow : public edwin::editor_window {
 protected:
  FreezeFrameWindow() : editor_window("mmeditor_freeze_frame_window", {"ffmpeg"}) {}

  // Returns once the program has handled all that was sent to it before: the pointer goes over the
  // button and back to `back`, and the window shows the button lit, then plain again. The program
  // handles its input in order, so a key typed before has been handled by then.
  bool Handled(const gfxrect& button, const gfxpoint& back) {
    const auto shot = [&](std::string* rgb) {
      return qx7test::screenshot_rgb(display_, edwin::kLeft + button.left, edwin::kTop + button.top, button.Width(),
                                     button.Height(), rgb);
    };
    std::string plain, now;
    if (!shot(&plain)) return false;
    MoveTo(Middle(button));
    const bool lit = poll_until([&] { return shot(&now) && now != plain; }, 50ms, 30s);
    MoveTo(back);
    return lit && poll_until([&] { return shot(&now) && now == plain; }, 50ms, 30s);
  }
};

TEST_P(FreezeFrameWindow, FTypedTwiceOnATrackPageWritesTheFrameAndAPauseWritesNothing) {
  const std::string home = FreshHome();
  const std::string frame = home + "/Documents/freez-frame.png";
  const std::string clip = edtest::media_clip(home + "/red.avi", "red", 2);
  const std::string project = home + "/Documents/freeze.qx7";
  // The project: one red 64 × 48 clip of 2 s; the test back-end loads it as the program will and
  // opens the clip's page from its strip, to tell where the parts lie.
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  ASSERT_NE(ref.AddClip(ref.top, "dig_video", clip, 0, 2 * kSecond), nullptr);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  gfxrect page_button_rect;
  viewedititem* strip = OpenClipPage(ref, "sho_rect", &page_button_rect);
  ASSERT_NE(strip, nullptr);
  const gfxpoint page_button = Middle(page_button_rect);
  auto* page = dynamic_cast<SrcEffDest*>(ref.editor()->GetSrcEffDest());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetTrackItem(), strip->GetItem());
  const gfxpoint over = Middle(timeline_app::Screen(page->GetAncestry()->GetCanvas()));
  const gfxrect destination_title = timeline_app::Screen(page->GetDestination()->GetTopRow());
  const gfxpoint to_child = Middle(timeline_app::Screen(page->GetAncestry()->GetToChildButton()));

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Drawn(page_button_rect)) << p.Output();
  MoveTo(page_button);
  X({"click", "1"});
  // The page's destination title is drawn over what was black before.
  ASSERT_TRUE(Drawn(destination_title)) << p.Output();
  MoveTo(over);
  const gfxrect to_child_rect = timeline_app::Screen(page->GetAncestry()->GetToChildButton());
  // The page has seen the pointer arrive before the first key.
  ASSERT_TRUE(Handled(to_child_rect, over)) << p.Output();
  // "f", three calendar seconds, "f": nothing. The first "f" is handled by the second `handled` is
  // read in, the second one after it is typed.
  X({"type", "f"});
  ASSERT_TRUE(Handled(to_child_rect, over)) << p.Output();
  const std::time_t handled = std::time(nullptr);
  while (std::time(nullptr) < handled + 3) std::this_thread::sleep_for(50ms);
  X({"type", "f"});
  ASSERT_TRUE(Handled(to_child_rect, over)) << p.Output();
  EXPECT_FALSE(fs::exists(frame)) << p.Output();
  // "f" twice at once: the frame. Both keys wait in the program's queue together and are handled one
  // right after the other; only a program held up for over a second between them parts the pair, and
  // then it is typed again.
  png_facts facts;
  bool written = false;
  for (int attempt = 0; attempt < 5 && !written; attempt++) {
    X({"type", "ff"});
    written = poll_until([&] { return read_png_facts(frame, &facts); }, 100ms, 10s);
  }
  ASSERT_TRUE(written) << p.Output();
  EXPECT_EQ(facts.width, 64);
  EXPECT_EQ(facts.height, 48);
  EXPECT_EQ(facts.depth, 8);
  EXPECT_EQ(facts.colour_type, 6);
  // The frame stays where the test output is kept, one per back-end.
  fs::copy_file(frame, qx7test::output_dir(suite_) + "/freez-frame_" + GetParam() + ".png",
                fs::copy_options::overwrite_existing);
  SaveWindow("page");
  // The ancestry view walked down to the clip, as the back-end redraws it.
  MoveTo(to_child);
  X({"click", "1"});
  std::this_thread::sleep_for(500ms);
  SaveWindow("page_child");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, FreezeFrameWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
