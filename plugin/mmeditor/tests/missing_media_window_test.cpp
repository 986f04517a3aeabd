// A project whose media folder was renamed, opened in the program's real window under a private Xvfb
// with each back-end: the status line says which files are missing and the clip's strip says so; the
// export of the project asks first over the dimmed editor (Export anyway / Cancel), and Cancel leaves
// nothing exported and says so. The window shows what the test back-end shows for the same project.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using tltest::kSecond;
using tltest::timeline_app;

class MissingMediaWindow : public edwin::editor_window {
 protected:
  MissingMediaWindow() : editor_window("mmeditor_missing_media_window", {"ffmpeg"}) {}
};

std::string text_of(stringbox* box) {
  kstring text;
  return box && box->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

TEST_P(MissingMediaWindow, LoadingSaysWhatIsMissingAndTheExportAsksFirst) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  std::filesystem::create_directories(documents + "/media");
  std::filesystem::create_directories(documents + "/film");
  const std::string project = documents + "/film/film.qx7";
  {
    timeline_app maker(edwin::kWidth, edwin::kHeight);
    ASSERT_NE(AddSmallClip(maker, edtest::media_clip(documents + "/media/take.avi", "0x3050c0", 2)), nullptr);
    ASSERT_EQ(write_project_file(project.c_str(), timeline_app::Item(maker.top)), K_OK);
  }
  std::filesystem::rename(documents + "/media", documents + "/media-old");

  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  EXPECT_EQ(text_of(e->GetStatusText()),
            "missing media files (1): \"take.avi\"; Request Completed \"" + project + "\"");
  ASSERT_TRUE(Shows(ref, e->GetStatusText(), "loaded_status")) << p.Output();
  viewedititem* clip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->GetTimeParent() != nullptr; });
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(text_of(dynamic_cast<stringbox*>(clip->GetChildGadget("trackname"))), "file missing: take.avi");
  ASSERT_TRUE(Shows(ref, ref.line, "loaded_strips")) << p.Output();
  SaveWindow("loaded");

  // The project's export page, a name typed, export: the question over the dimmed editor.
  viewedititem* root = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), "film"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));
  ASSERT_NE(e->GetQuestion(), nullptr);
  ref.Settle();
  // The question, and the time line darkened beneath it (the name just typed keeps the window's caret
  // and is left out).
  ASSERT_TRUE(Shows(ref, e->GetQuestion(), "asked")) << p.Output();
  ASSERT_TRUE(Shows(ref, ref.line, "asked_line")) << p.Output();
  SaveWindow("asked");

  // Cancel: the question goes, nothing is queued, and the status line and the page say why.
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetAnswer("cancel")));
  EXPECT_EQ(e->GetQuestion(), nullptr);
  EXPECT_EQ(e->Jobs().GetPending(), nullptr);
  EXPECT_EQ(text_of(e->GetStatusText()), "export cancelled: media files are missing");
  EXPECT_EQ(text_of(page->GetOutcomeBox()), "export cancelled: media files are missing");
  EXPECT_TRUE(Shows(ref, e->GetStatusText(), "cancelled_status")) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetOutcomeBox(), "cancelled_page")) << p.Output();
  EXPECT_TRUE(Shows(ref, ref.line, "cancelled_line")) << p.Output();
  SaveWindow("cancelled");
  EXPECT_TRUE(FindBelow(documents, "film.avi").empty());
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, MissingMediaWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
