// The time line in the program's real window under a private Xvfb, with each back-end, driven by
// xdotool: a press on a strip without Shift shows the Shift hint in the status line, its release moves
// the current time to the pointer, and a Shift-drag of a strip's right grip trims the item (the saved
// project says by how much). The test back-end, given the same project and the same events, says where
// the parts are and what the window must show there.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"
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
constexpr const char* kSuite = "mmeditor_timeline_window";

// The children of the project's root in the file: (mix point, length) each.
std::vector<std::pair<ticks, ticks>> saved_items(const std::string& path) {
  std::vector<std::pair<ticks, ticks>> out;
  a_ref root(A_REF_HERE);
  if (read_project_file(path.c_str(), &root) != K_OK) return out;
  auto* r = dynamic_cast<timevanda*>(root.member);
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (r && r->ListChildren(&list, &items, &n, nullptr) == K_OK)
    for (int32_t i = 0; i < n; i++)
      if (auto* c = dynamic_cast<timevanda*>(items[i]))
        out.emplace_back(c->GetMemberLong("MixPoint", -1), c->GetMemberLong("ContentLength", -1));
  return out;
}

class TimelineWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "import"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    // The program's font modules, so that both screens draw the same text.
    edtest::setup_with_program_fonts();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  void X(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  }
  void MoveTo(const gfxpoint& p) { X({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y)}); }
  // True once the window shows, over the part's rectangle, what the test back-end shows there. When it
  // does not, both pictures are written for a look.
  bool Shows(timeline_app& ref, gadget* part) {
    const gfxrect r = timeline_app::Screen(part);
    const pixelimage& shown = ref.g->Shown();
    std::string rgb;
    const bool same = poll_until(
        [&] {
          if (!qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
              rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
            return false;
          for (int32_t y = 0; y < r.Height(); y++)
            for (int32_t x = 0; x < r.Width(); x++) {
              const argb px = shown.Row(r.top + y)[r.left + x];
              const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
              if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
                return false;
            }
          return true;
        },
        200ms, 15s);
    if (!same) {
      std::string whole;
      if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &whole))
        (void)qx7test::write_file(qx7test::output_dir(kSuite) + "/differs_" + GetParam() + ".ppm",
                                  "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + whole);
      (void)ref.g->WriteShownPng(kSuite, std::string("expected_") + GetParam() + ".png");
    }
    return same;
  }
};

TEST_P(TimelineWindow, AShiftDragOfTheRightGripTrimsAndAPlainPressHintsAndMovesTheTime) {
  const std::string home = qx7test::output_dir(kSuite) + "/" + GetParam();
  fs::remove_all(home);
  fs::create_directories(home + "/Documents");
  const std::string project = home + "/Documents/strips.qx7";
  // The project: A at 0 for 10 s, B at 2 s for 6 s; the test back-end loads it as the program will.
  timeline_app ref(kWidth, kHeight);
  ASSERT_NE(ref.Add(ref.top, 0, 10 * kSecond), nullptr);
  ASSERT_NE(ref.Add(ref.top, 2 * kSecond, 6 * kSecond), nullptr);
  ASSERT_EQ(write_project_file(project.c_str(), timeline_app::Item(ref.top)), K_OK);
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(ref.editor()->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  ref.g->ShowMousePointer(true);
  // The item of A: the placed strip whose item starts at 0 and lasts 10 s.
  viewedititem* strip = nullptr;
  for (viewedititem* s : kitems<viewedititem>(ref.line->PlacedStrips()))
    if (s->GetItem() && s->GetItem()->GetTimeParent() && s->CachedStart() == 0 && s->CachedLength() == 10 * kSecond)
      strip = s;
  ASSERT_NE(strip, nullptr);

  const gfxpoint rest(kWidth - 40, 60);
  MoveTo(rest);
  // The file first: the words after an option are the option's.
  qx7test::program p(home, {"DISPLAY=" + display_}, IsGuiwin() ? std::vector<std::string>{project}
                                                               : std::vector<std::string>{project, "-gui", GetParam()});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << p.Output();
  std::this_thread::sleep_for(500ms);
  for (int dx : {1, 0}) MoveTo(gfxpoint(rest.x + dx, rest.y));
  ref.g->Play(ev(GE_MOUSE_MOVE, rest.x, rest.y));
  ASSERT_TRUE(Shows(ref, ref.line)) << "the time line differs before any event\n" << p.Output();

  // A press on the strip's body without Shift: the hint; the release 60 pixels on: the time there.
  const gfxrect body = timeline_app::Screen(strip->GetMoveGrip());
  const gfxpoint at(body.left + body.Width() / 4, body.top + body.Height() / 3), to(at.x + 60, at.y);
  MoveTo(at);
  X({"mousedown", "1"});
  ref.g->Play({ev(GE_MOUSE_MOVE, at.x, at.y), ev(GE_MOUSE_DOWN, at.x, at.y)});
  kstring status;
  ASSERT_EQ(ref.editor()->GetStatusText()->GetText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "Use Shift Key for Dragging");
  EXPECT_TRUE(Shows(ref, ref.editor()->GetStatusText())) << "no Shift hint in the window";
  MoveTo(to);
  X({"mouseup", "1"});
  ref.g->Play({ev(GE_MOUSE_MOVE, to.x, to.y), ev(GE_MOUSE_UP, to.x, to.y)});
  const ticks now = ref.line->GetCurrentTime();
  EXPECT_EQ(now, ref.line->XToTime(to.x - get_gui_position(ref.line).x));
  EXPECT_GT(now, 0);
  EXPECT_TRUE(Shows(ref, ref.line->GetCurrentTimeBox())) << "the current time is not the pointer's";

  // A Shift-drag of the right grip 120 pixels to the left trims A's end by that travel.
  VEEI* grip = strip->GetRightGrip();
  const gfxrect g = timeline_app::Screen(grip);
  const gfxpoint from((g.left + g.right) / 2, (g.top + g.bottom) / 2), end(from.x - 120, from.y);
  const int32_t left = get_gui_position(ref.line).x;
  const ticks travel = ref.line->XToTime(end.x - left) - ref.line->XToTime(from.x - left);
  X({"keydown", "shift"});
  MoveTo(from);
  X({"mousedown", "1"});
  MoveTo(gfxpoint(from.x - 60, from.y));
  MoveTo(end);
  X({"mouseup", "1"});
  X({"keyup", "shift"});
  ref.Hold(GE_KB_SHIFT, true);
  ref.g->Play({ev(GE_MOUSE_MOVE, from.x, from.y), ev(GE_MOUSE_DOWN, from.x, from.y),
               ev(GE_MOUSE_MOVE, from.x - 60, from.y), ev(GE_MOUSE_MOVE, end.x, end.y), ev(GE_MOUSE_UP, end.x, end.y)});
  ref.Hold(GE_KB_SHIFT, false);
  EXPECT_EQ(strip->GetItem()->GetMemberLong("ContentLength", 0), 10 * kSecond + travel);
  EXPECT_LT(travel, -kSecond);
  // Saved by the program's save button, the project holds the trimmed item.
  const gfxrect save = timeline_app::Screen(ref.editor()->GetSaveButton());
  MoveTo(gfxpoint((save.left + save.right) / 2, (save.top + save.bottom) / 2));
  X({"click", "1"});
  std::vector<std::pair<ticks, ticks>> items;
  const bool trimmed = poll_until(
      [&] {
        items = saved_items(project);
        for (const auto& [mix, length] : items)
          if (mix == 0 && length == 10 * kSecond + travel) return true;
        return false;
      },
      200ms, 15s);
  EXPECT_TRUE(trimmed) << p.Output();
  EXPECT_EQ(items.size(), 2u);
  std::string rgb;
  if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb))
    (void)qx7test::write_file(qx7test::output_dir(kSuite) + "/window_" + GetParam() + ".ppm",
                              "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + rgb);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(p.Wait(20s), IsGuiwin() ? 0 : 255) << p.Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, TimelineWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
