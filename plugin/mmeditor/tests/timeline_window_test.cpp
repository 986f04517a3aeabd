// The time line in the program's real window under a private Xvfb, with each back-end, driven by
// xdotool: a press on a strip without Shift shows the Shift hint in the status line, its release moves
// the current time to the pointer, and a Shift-drag of a strip's right grip trims the item (the saved
// project says by how much). The test back-end, given the same project and the same events, says where
// the parts are and what the window must show there.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;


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

class TimelineWindow : public edwin::editor_window {
 protected:
  TimelineWindow() : editor_window("mmeditor_timeline_window", {"import"}) {}
};

TEST_P(TimelineWindow, AShiftDragOfTheRightGripTrimsAndAPlainPressHintsAndMovesTheTime) {
  const std::string home = FreshHome();
  const std::string project = home + "/Documents/strips.qx7";
  // The project: A at 0 for 10 s, B at 2 s for 6 s; the test back-end loads it as the program will.
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  ASSERT_NE(ref.Add(ref.top, 0, 10 * kSecond), nullptr);
  ASSERT_NE(ref.Add(ref.top, 2 * kSecond, 6 * kSecond), nullptr);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  ref.g->ShowMousePointer(true);
  // The item of A: the placed strip whose item starts at 0 and lasts 10 s.
  viewedititem* strip = FindStrip(ref, [](viewedititem* s) {
    return s->GetItem()->GetTimeParent() && s->CachedStart() == 0 && s->CachedLength() == 10 * kSecond;
  });
  ASSERT_NE(strip, nullptr);

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "before")) << p.Output();

  // A press on the strip's body without Shift: the hint; the release 60 pixels on: the time there.
  const gfxrect body = timeline_app::Screen(strip->GetMoveGrip());
  const gfxpoint at(body.left + body.Width() / 4, body.top + body.Height() / 3), to(at.x + 60, at.y);
  MoveTo(at);
  X({"mousedown", "1"});
  ref.g->Play({ev(GE_MOUSE_MOVE, at.x, at.y), ev(GE_MOUSE_DOWN, at.x, at.y)});
  kstring status;
  ASSERT_EQ(ref.editor()->GetStatusText()->GetText(&status), K_OK);
  EXPECT_STREQ(status.GetText(), "Use Shift Key for Dragging");
  EXPECT_TRUE(Shows(ref, ref.editor()->GetStatusText(), "hint"));
  MoveTo(to);
  X({"mouseup", "1"});
  ref.g->Play({ev(GE_MOUSE_MOVE, to.x, to.y), ev(GE_MOUSE_UP, to.x, to.y)});
  const ticks now = ref.line->GetCurrentTime();
  EXPECT_EQ(now, ref.line->XToTime(to.x - get_gui_position(ref.line).x));
  EXPECT_GT(now, 0);
  EXPECT_TRUE(Shows(ref, ref.line->GetCurrentTimeBox(), "time")) << "the current time is not the pointer's";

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
  SaveWindow("window");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, TimelineWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
