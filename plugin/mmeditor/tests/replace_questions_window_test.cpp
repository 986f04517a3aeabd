// The questions before the program replaces something, in its real window under a private Xvfb with
// each back-end, clicked as a user clicks: "sp" after New onto the project's file asks first (Cancel
// keeps the file byte for byte, Replace writes it), and an import not saved is asked about before New,
// Reload and a project opened from the folder page replace it (Cancel keeps it, Discard and Save go on,
// Save having written it). Every click goes where the test back-end, given the same steps, lays the
// gadget out, and the window shows there what that back-end shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/k_options.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::timeline_app;

class ReplaceQuestionsWindow : public edwin::editor_window {
 protected:
  ReplaceQuestionsWindow() : editor_window("mmeditor_replace_questions_window", {"import", "ffmpeg"}) {}

  // A click on the main page's tab of the view.
  void ClickTab(timeline_app& ref, const char* view) {
    ASSERT_NO_FATAL_FAILURE(Click(ref, ref.editor()->GetMainPages()->GetTabs()->FindChild(view)));
  }
  // The button clicked puts the question up in both, and the window shows it as the test back-end does.
  void ClickAsks(timeline_app& ref, qx7test::program& p, gadget* button, const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(Click(ref, button));
    ASSERT_NE(ref.app->GetQuestion(), nullptr) << step;
    ASSERT_TRUE(Shows(ref, ref.app->GetQuestion(), step)) << p.Output();
    SaveWindow(step);
  }
  // The answer clicked in both: the question leaves, and the project tree shows what the test
  // back-end's shows (the whole editor is dimmed while a question is up).
  void ClickAnswer(timeline_app& ref, qx7test::program& p, const char* answer, const std::string& step) {
    ASSERT_NO_FATAL_FAILURE(Click(ref, ref.app->GetAnswer(answer)));
    ASSERT_EQ(ref.app->GetQuestion(), nullptr) << step;
    ASSERT_TRUE(Shows(ref, ref.editor()->GetProjectView(), step)) << p.Output();
  }
};

TEST_P(ReplaceQuestionsWindow, SavingAfterNewOntoTheProjectsFileAsksAndCancelKeepsItByteForByte) {
  const std::string home = FreshHome("save");
  const std::string project = home + "/Documents/clip.qx7";
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  mmeditor* e = ref.editor();
  MMProject* bar = e->GetProjectBar();
  // Both screens load the same file, and save the same project onto it.
  ASSERT_EQ(SavedClips(project), 1);
  ASSERT_NO_FATAL_FAILURE(ClickTab(ref, "MMProject"));
  // "sp" onto the file the project was loaded from asks nothing. (The tool row's "sp": the project
  // bar's save buttons lie beyond the window's edge behind a name as long as the test's.)
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetSaveButton()));
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);
  // The line the load showed, shown again.
  ASSERT_EQ(edtest::shown_status(e),
            std::string(mmeditor_text("done")) + " \"" + project + "\" (" + mmeditor_text("errepeat") + ")");
  ASSERT_TRUE(Shows(ref, e, "saved_onto_its_own")) << p.Output();
  // New keeps the name, which now names another project's file: "sp" asks, Cancel keeps the file.
  ASSERT_NO_FATAL_FAILURE(Click(ref, bar->GetNewButton()));
  ASSERT_EQ(ref.app->GetQuestion(), nullptr);  // nothing unsaved
  ASSERT_TRUE(edtest::child_items(e->GetProjectView()->GetProjectItem()).empty());
  ASSERT_TRUE(Shows(ref, e, "new")) << p.Output();
  std::string kept;
  ASSERT_TRUE(qx7test::read_file(project, &kept));
  ASSERT_NO_FATAL_FAILURE(ClickAsks(ref, p, e->GetSaveButton(), "asked"));
  ASSERT_TRUE(Shows(ref, e, "asked_over_the_editor")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickAnswer(ref, p, "cancel", "cancelled"));
  ASSERT_TRUE(Shows(ref, e, "cancelled_editor")) << p.Output();
  std::string after;
  ASSERT_TRUE(qx7test::read_file(project, &after));
  EXPECT_TRUE(after == kept) << "the file was written";
  EXPECT_EQ(SavedClips(project), 1);
  // Asked again, Replace writes the new project there (in the window alone: the test back-end's
  // question is taken down unanswered).
  ASSERT_NO_FATAL_FAILURE(ClickAsks(ref, p, e->GetSaveButton(), "asked_again"));
  ClickInWindow(ref.app->GetAnswer("replace"));
  {
    scopedlock lock(&ref.g->GuiLock());
    ref.app->Input(ref.app->GetAnswer("cancel"));
  }
  EXPECT_TRUE(poll_until([&] { return SavedClips(project) == 0 || p.Wait(0s) >= 0; }, 200ms, qx7test::hang_guard()))
      << p.Output();
  Close(p);
}

TEST_P(ReplaceQuestionsWindow, AnImportNotSavedIsAskedAboutBeforeNewReloadOrAnotherProjectReplaceIt) {
  const std::string home = FreshHome("replace");
  const std::string clip = edtest::media_clip(home + "/clip.avi", "0x3050c0", 2, true);
  // Another project in a folder of each documents folder, the program's and the test back-end's, for
  // both folder pages to list alike: a folder for each back-end in both, first among their folders.
  kstring own_documents;
  ASSERT_EQ(kernel_info_text(13, &own_documents), K_OK);
  const std::string folder = std::string("0asked_") + GetParam();
  std::string other;  // the program's
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  for (const std::string& documents : {std::string(own_documents.GetText()), home + "/Documents"}) {
    for (const char* backend : {"guiwin", "guifltk"}) fs::create_directories(documents + "/0asked_" + backend);
    other = documents + "/" + folder + "/other.qx7";
    fs::remove(other);
    ASSERT_EQ(write_project_file(other.c_str(), timeline_app::Item(ref.top)), K_OK);
  }
  ASSERT_EQ(SavedClips(other), 0);
  mmeditor* e = ref.editor();
  MMProject* bar = e->GetProjectBar();
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(clip.c_str()), K_OK);
  }
  ASSERT_TRUE(ImportReady(ref));
  ref.Refresh();
  std::unique_ptr<qx7test::program> program = Start(ref, home, clip);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "import")) << p.Output();

  // The import, not saved: New and Reload ask, and Cancel keeps it.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  ASSERT_EQ(edtest::child_items(ref.top).size(), 1u);
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "imported")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickTab(ref, "MMProject"));
  for (gadget* button : {bar->GetNewButton(), bar->GetReloadButton()}) {
    const std::string step = button == bar->GetNewButton() ? "new" : "reload";
    ASSERT_NO_FATAL_FAILURE(ClickAsks(ref, p, button, "asked_" + step));
    ASSERT_NO_FATAL_FAILURE(ClickAnswer(ref, p, "cancel", "kept_" + step));
    ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
    ASSERT_TRUE(e->HasUnsavedChanges());
  }

  // The other project opened from the folder page asks too; Discard opens it.
  folderitem* documents = nullptr;
  ASSERT_NO_FATAL_FAILURE(documents = OpenDocuments(ref));
  folderitem* asked = ChildNamed(documents, folder);
  ASSERT_NE(asked, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickText(ref, asked->GetInfo()));
  folderitem* file = ChildNamed(asked, "other.qx7");
  ASSERT_NE(file, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickAsks(ref, p, file->GetInfo(), "asked_open"));
  ASSERT_NO_FATAL_FAILURE(ClickAnswer(ref, p, "discard", "opened"));
  ASSERT_TRUE(edtest::child_items(e->GetProjectView()->GetProjectItem()).empty());
  ASSERT_TRUE(Shows(ref, ref.line, "opened_time_line")) << p.Output();

  // Imported into it again, not saved: New asks, and Save writes it before the new project comes.
  ASSERT_NO_FATAL_FAILURE(ClickTab(ref, "MMImport"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  ASSERT_EQ(edtest::child_items(e->GetProjectView()->GetProjectItem()).size(), 1u);
  ASSERT_TRUE(Shows(ref, e->GetProjectView(), "imported_again")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(ClickTab(ref, "MMProject"));
  ASSERT_NO_FATAL_FAILURE(ClickAsks(ref, p, bar->GetNewButton(), "asked_new_again"));
  ASSERT_NO_FATAL_FAILURE(ClickAnswer(ref, p, "save", "saved_then_new"));
  ASSERT_TRUE(edtest::child_items(e->GetProjectView()->GetProjectItem()).empty());
  EXPECT_TRUE(poll_until([&] { return SavedClips(other) == 1 || p.Wait(0s) >= 0; }, 200ms, qx7test::hang_guard()))
      << p.Output();
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReplaceQuestionsWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
