// What the program says, read whole in its real window under a private Xvfb with each back-end, at the
// window's own size: a load message longer than the window is wide (a project in a folder named at
// length whose times were clamped) is drawn shortened in its path's middle, its point kept; and no
// tooltip covers a question while it is up, wherever the pointer rests on it. The window shows what
// the test back-end, given the same steps, shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tltest::timeline_app;

class MessagesWindow : public edwin::editor_window {
 protected:
  MessagesWindow() : editor_window("mmeditor_messages_window", {"ffmpeg"}) {}
};

std::string text_of(stringbox* box) {
  kstring text;
  return box && box->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

TEST_P(MessagesWindow, ALoadMessageLongerThanTheWindowIsReadWhole) {
  const std::string home = FreshHome("clamped");
  const std::string documents = home + "/Documents";
  const std::string folder = documents + "/a_folder_named_at_length_as_users_name_the_folders_of_their_projects";
  fs::create_directories(folder);
  const std::string project = folder + "/far.qx7";
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  // A clip whose content offset lies beyond 11.6 days: the load clamps it and says so.
  editoritem* entry = AddSmallClip(ref, edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(timeline_app::Item(entry)->SetMemberLong("ContentOffset", 3 * kMaxProjectTime), K_OK);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  stringbox* status = e->GetStatusText();
  const std::string whole = text_of(status);
  const std::string clamped = mmeditor_text("load_clamped");
  ASSERT_EQ(whole.rfind(std::string(mmeditor_text("done")) + " \"" + project + "\": " + clamped, 0), 0u) << whole;
  ASSERT_TRUE(Shows(ref, status, "clamped_status")) << p.Output();
  SaveWindow("clamped");
  // Drawn within the room the status line has, from the start of what it says to its point.
  font* f = status->Edit().peer_font;
  ASSERT_NE(f, nullptr);
  const std::string drawn = status->GetDrawnText();
  const int32_t room = status->VisibleTextRoom();
  EXPECT_GT(f->TextWidth(whole.c_str()), room) << whole;
  EXPECT_LE(f->TextWidth(drawn.c_str()), room) << drawn;
  EXPECT_EQ(drawn.rfind(std::string(mmeditor_text("done")) + " \"/", 0), 0u) << drawn;
  const std::string point = whole.substr(whole.find("/far.qx7\""));
  EXPECT_TRUE(drawn.size() > point.size() && drawn.compare(drawn.size() - point.size(), point.size(), point) == 0)
      << drawn;
  Close(p);
}

TEST_P(MessagesWindow, NoTooltipCoversAQuestion) {
  const std::string home = FreshHome("question");
  // The test back-end shows no tooltip (it would wait an hour): where the pointer rests on the question,
  // the window must show no more than the question and the pointer either.
  struct no_tooltips {
    object* delay = find_class("gui")->GetMember("tooltipdelay");
    int64_t was = gui_tooltip_delay();
    no_tooltips() {
      if (delay) (void)delay->SetInt(3600000);
    }
    ~no_tooltips() {
      if (delay) (void)delay->SetInt(static_cast<int32_t>(was));
    }
  } none;
  ASSERT_NE(none.delay, nullptr);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  mmeditor* e = ref.editor();
  // New keeps the project's name, whose file is another project's now: "sp" asks Replace or Cancel.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetProjectBar()->GetNewButton()));
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetSaveButton()));
  prompt* question = ref.app->GetQuestion();
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(Shows(ref, question, "asked")) << p.Output();
  // The pointer rests on each part of the question, and between its lines and its answers, for longer
  // than the program waits before it shows a tooltip.
  std::vector<gfxpoint> rests;
  klist parts;
  question->FindAllOfClass(&parts, "gadget");
  for (gadget* part : kitems<gadget>(parts)) rests.push_back(Middle(timeline_app::Screen(part)));
  const gfxrect row = timeline_app::Screen(question->GetButtonRow());
  rests.push_back(gfxpoint(row.left + 2, row.top - 2));
  ref.g->ShowMousePointer(true);
  int step = 0;
  for (const gfxpoint& at : rests) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    MoveTo(at);
    ref.g->Play(gtest_testgui::ev(GE_MOUSE_MOVE, at.x, at.y));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000 + 500));
    const std::string name = "rest_" + std::to_string(step++);
    EXPECT_TRUE(Shows(ref, question, name, {}, at)) << p.Output();
    SaveWindow(name);
  }
  ref.g->ShowMousePointer(false);
  ASSERT_NO_FATAL_FAILURE(Click(ref, ref.app->GetAnswer("cancel")));
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, MessagesWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
