// The file choosers of the program's real window under a private Xvfb, with each back-end, driven with
// real keys (XTEST) as a user types: over the selected name the user selects all and types a new name;
// the name chosen is the name typed, in the folder the chooser shows (never the program's working
// folder). Save-As ("..." on the Project page) saves the project there, and the export page's
// "browse..." puts that path into its file box.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_ref.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tltest::timeline_app;

class FileChooserWindow : public edwin::editor_window {
 protected:
  FileChooserWindow() : editor_window("mmeditor_file_chooser_window", {"ffmpeg"}) {}

  // A click in the window alone, at the middle of what the window shows of the part on the test
  // back-end's screen (the project bar's name box grows with a long path, and its "..." button runs
  // off the window's edge).
  void ClickInWindow(gadget* part) {
    ASSERT_NE(part, nullptr);
    const gfxrect r = timeline_app::Screen(part);
    ASSERT_LT(r.left, edwin::kWidth);
    MoveTo(Middle(gfxrect(r.left, r.top, std::min(r.right, edwin::kWidth), r.bottom)));
    std::this_thread::sleep_for(200ms);
    X({"click", "1"});
  }
  // The chooser of the title answered by the hand: its xdotool calls, each after "mousemove --window
  // <chooser>" (xdotool types every word after "type": what comes after typing is a call of its own).
  // The hand is tried again until the chooser has left the screen (a hand that comes the moment the
  // chooser maps can come before it takes input; its keys select all first, so a second try types the
  // same name). False when the chooser never came or never went.
  bool Answer(const std::string& title, const std::vector<std::vector<std::string>>& hand) {
    const std::vector<std::string> search = {"xdotool", "search", "--onlyvisible", "--name", title};
    auto shown = [&] { return qx7test::run_x_tool(display_, search) == 0; };
    if (!poll_until([&] { return shown() || Ended(); }, 20ms, qx7test::hang_guard()) || !shown()) {
      ADD_FAILURE() << "no chooser \"" << title << "\" came";
      return false;
    }
    const bool gone = poll_until(
        [&] {
          for (const std::vector<std::string>& call : hand) {
            std::vector<std::string> words = search;
            words.insert(words.end(), {"mousemove", "--window", "%1"});
            words.insert(words.end(), call.begin(), call.end());
            (void)qx7test::run_x_tool(display_, words);
          }
          std::this_thread::sleep_for(300ms);
          return !shown() || Ended();
        },
        20ms, qx7test::hang_guard());
    if (!gone || shown()) ADD_FAILURE() << "the chooser \"" << title << "\" took no answer";
    return gone && !shown();
  }
};

TEST_P(FileChooserWindow, ANameTypedOverTheSelectedOneIsTheNameTypedInTheFolderShown) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  // The program runs in the test's working folder, which the choosers do not show.
  ASSERT_NE(fs::current_path(), fs::path(documents));
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  ASSERT_NE(AddSmallClip(ref, edtest::media_clip(documents + "/clip.avi", "0x3050c0", 2)), nullptr);
  const std::string project = documents + "/chooser.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();
  // Where FLTK's 490 × 380 chooser has its OK button.
  const std::vector<std::string> ok = {"368", "356"};

  // Save-As: the chooser shows the project's folder with its name selected; "mine.qx7" typed over it
  // and OK saves the project as <documents>/mine.qx7. Only the window is clicked: the test back-end
  // would save its own project there too.
  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), "project_bar")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickInWindow(bar->GetBrowseButton()));
  ASSERT_TRUE(Answer("^QX7 Project\\.$", {{ok[0], ok[1], "key", "ctrl+a", "type", "mine.qx7"}, {ok[0], ok[1], "click", "1"}}))
      << p.Output();
  const std::string saved = documents + "/mine.qx7";
  ASSERT_TRUE(poll_until([&] { return fs::is_regular_file(saved) || Ended(); }, 200ms, qx7test::hang_guard()) &&
              fs::is_regular_file(saved))
      << ProgramState(p, documents);
  a_ref root(A_REF_HERE);
  EXPECT_EQ(read_project_file(saved.c_str(), &root), K_OK);
  EXPECT_FALSE(fs::exists(fs::current_path() / "mine.qx7"));
  {
    scopedlock lock(&ref.g->GuiLock());
    bar->SetFileName(saved.c_str());
    bar->Invalidate(ref.g);
  }
  ref.Refresh();
  EXPECT_TRUE(Shows(ref, bar->GetFileNameBox(), "saved_as")) << p.Output();

  // The export page's browse...: a file typed into the file box (in a folder of a short name, so that
  // the box shows the whole path), then "out.avi" typed over the chooser's selected name and OK put
  // <that folder>/out.avi into the box (the test back-end's chooser answers that path).
  char short_folder[] = "/tmp/qx7fc.XXXXXX";
  ASSERT_NE(::mkdtemp(short_folder), nullptr);
  const std::string folder = short_folder;
  viewedititem* root_strip = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root_strip, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root_strip->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), folder + "/take.avi"));
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, page->GetBrowseButton(), "typed")) << p.Output();
  ref.g->file_answers.push_back(folder + "/out.avi");
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetBrowseButton()));
  const bool answered =
      Answer("^export$", {{ok[0], ok[1], "key", "ctrl+a", "type", "out.avi"}, {ok[0], ok[1], "click", "1"}});
  fs::remove_all(folder);
  ASSERT_TRUE(answered) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetFileBox(), "browsed")) << p.Output();
  SaveWindow("browsed");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, FileChooserWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
