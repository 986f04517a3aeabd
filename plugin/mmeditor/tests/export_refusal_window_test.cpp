// A refused or failed export in the program's real window under a private Xvfb, with each back-end:
// the reason takes the place of whatever the status line said, and the export page, which the end of
// the job brings back, shows it beside its export button; as on the test back-end given the same
// project and clicks. Onto the clip's own file (refused before anything is written, the clip's file
// kept), then into a folder that cannot be written (failing once the codec has been chosen).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using tltest::timeline_app;

class ExportRefusalWindow : public edwin::editor_window {
 protected:
  ExportRefusalWindow() : editor_window("mmeditor_export_refusal_window", {"import", "ffmpeg"}) {}
  // A name longer than the fixture's typing deletes is taken out of the box first, in the window and
  // on the test back-end (whose box then has the window's size again).
  void Empty(timeline_app& ref, stringbox* box) {
    MoveTo(Middle(timeline_app::Screen(box)));
    X({"click", "1"});
    X({"key", "End"});
    X({"key", "--repeat", "160", "BackSpace"});
    X({"key", "Return"});
    {
      scopedlock lock(&ref.g->GuiLock());
      ASSERT_EQ(box->SetBoxText(""), K_OK);
    }
    ref.Refresh();
  }
};

std::string text_of(stringbox* box) {
  kstring text;
  return box && box->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

TEST_P(ExportRefusalWindow, TheReasonShowsInTheStatusLineAndOnTheExportPage) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  ASSERT_NE(export_job(), nullptr);
  export_job()->SetCodec("");
  ASSERT_TRUE(qx7test::write_file(documents + "/notes.txt", "a file, not a folder"));
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  std::unique_ptr<qx7test::program> program = StartWithAClip(ref, home);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();
  const std::string clip = documents + "/clip.avi";
  const auto clip_bytes = std::filesystem::file_size(clip);

  // The clip's export page.
  viewedititem* strip = FindStrip(ref, [](viewedititem* s) { return s->GetItem()->GetTimeParent() != nullptr; });
  ASSERT_NE(strip, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, strip->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();

  // Onto the clip's own file: refused, the clip's file as it was.
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), clip));
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));
  ASSERT_TRUE(JobEnded(ref, progress));
  const std::string onto = "cannot export onto the media file of the project's clip \"clip.avi\": \"" + clip + "\"";
  EXPECT_EQ(text_of(e->GetStatusText()), onto);
  EXPECT_EQ(text_of(page->GetOutcomeBox()), onto);
  EXPECT_TRUE(Shows(ref, e->GetStatusText(), "onto_status")) << p.Output();
  EXPECT_EQ(e->GetTrackPages()->GetCurrentView(), page);
  EXPECT_TRUE(Shows(ref, page->GetExportButton(), "onto_button")) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetOutcomeBox(), "onto_page")) << p.Output();
  SaveWindow("onto");
  EXPECT_EQ(std::filesystem::file_size(clip), clip_bytes);

  // Into a folder that cannot be written: the codec chosen, then the failure.
  const std::string unwritable = documents + "/notes.txt/out.avi";
  ASSERT_NO_FATAL_FAILURE(Empty(ref, page->GetFileBox()));
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), unwritable));
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));
  ASSERT_TRUE(Asking(ref, progress));
  ASSERT_TRUE(Shows(ref, progress, "asked")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, progress->GetEnterButton()));
  ASSERT_TRUE(JobEnded(ref, progress));
  const std::string cannot = "cannot open \"" + unwritable + "\": not a folder";
  EXPECT_EQ(text_of(e->GetStatusText()), cannot);
  EXPECT_EQ(text_of(page->GetOutcomeBox()), cannot);
  EXPECT_TRUE(Shows(ref, e->GetStatusText(), "cannot_status")) << p.Output();
  EXPECT_EQ(e->GetTrackPages()->GetCurrentView(), page);
  EXPECT_TRUE(Shows(ref, page->GetOutcomeBox(), "cannot_page")) << p.Output();
  SaveWindow("cannot");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExportRefusalWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
