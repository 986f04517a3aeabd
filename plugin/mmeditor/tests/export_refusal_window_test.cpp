// A refused or failed export in the program's real window under a private Xvfb, with each back-end:
// the reason takes the place of whatever the status line said, and the export page, which the end of
// the job brings back, shows it beside its export button; as on the test back-end given the same
// project and clicks. Onto the clip's own file (refused before anything is written, the clip's file
// kept), then into a folder that cannot be written (failing once the codec has been chosen, with the
// system's reason). The paths are longer than the window is wide: each line is drawn shortened in its
// path's middle, so that what it says and why can be read whole at the window's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/grafix/draw/i_font.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using tltest::timeline_app;

class ExportRefusalWindow : public edwin::editor_window {
 protected:
  ExportRefusalWindow() : editor_window("mmeditor_export_refusal_window", {"import", "ffmpeg"}) {}
};

std::string text_of(stringbox* box) {
  kstring text;
  return box && box->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

// A folder named at length, as users name theirs: the lines naming a file in it are longer than the
// window is wide.
constexpr const char* kLongFolder = "a_folder_named_at_length_as_users_name_the_folders_of_their_holiday_clips";

// The box's line as drawn (the test back-end draws it as the window does, which Shows has compared):
// whole, it would run past the room the box shows of itself; drawn, it fits that room, beginning with
// `start` and ending with `tail`.
void ExpectReadableWhole(stringbox* box, const std::string& start, const std::string& tail) {
  ASSERT_NE(box, nullptr);
  font* f = box->Edit().peer_font;
  ASSERT_NE(f, nullptr);
  const std::string whole = text_of(box), drawn = box->GetDrawnText();
  const int32_t room = box->VisibleTextRoom();
  EXPECT_GT(f->TextWidth(whole.c_str()), room) << whole;
  EXPECT_LE(f->TextWidth(drawn.c_str()), room) << drawn;
  EXPECT_EQ(drawn.rfind(start, 0), 0u) << drawn;
  EXPECT_TRUE(drawn.size() >= tail.size() && drawn.compare(drawn.size() - tail.size(), tail.size(), tail) == 0)
      << drawn;
}

TEST_P(ExportRefusalWindow, TheReasonShowsInTheStatusLineAndOnTheExportPage) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  ASSERT_NE(export_job(), nullptr);
  export_job()->SetCodec("");
  const std::string folder = documents + "/" + kLongFolder;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(qx7test::write_file(folder + "/notes.txt", "a file, not a folder"));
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

  // Onto the clip's own file (by a name through the long folder): refused, the clip's file as it was.
  const std::string onto_clip = folder + "/../clip.avi";
  ASSERT_NO_FATAL_FAILURE(Empty(ref, page->GetFileBox()));
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), onto_clip));
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));
  ASSERT_TRUE(JobEnded(ref, progress));
  const std::string refused = "cannot export onto the media file of the project's clip \"clip.avi\": \"";
  const std::string onto = refused + onto_clip + "\"";
  EXPECT_EQ(text_of(e->GetStatusText()), onto);
  EXPECT_EQ(text_of(page->GetOutcomeBox()), onto);
  EXPECT_TRUE(Shows(ref, e->GetStatusText(), "onto_status")) << p.Output();
  EXPECT_EQ(e->GetTrackPages()->GetCurrentView(), page);
  EXPECT_TRUE(Shows(ref, page->GetExportButton(), "onto_button")) << p.Output();
  EXPECT_TRUE(Shows(ref, page->GetOutcomeBox(), "onto_page")) << p.Output();
  SaveWindow("onto");
  ExpectReadableWhole(e->GetStatusText(), refused + "/", "/clip.avi\"");
  ExpectReadableWhole(page->GetOutcomeBox(), refused + "/", "/clip.avi\"");
  EXPECT_EQ(std::filesystem::file_size(clip), clip_bytes);

  // Into a folder that cannot be written: the codec chosen, then the failure with its reason.
  const std::string unwritable = folder + "/notes.txt/out.avi";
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
  ExpectReadableWhole(e->GetStatusText(), "cannot open \"/", "/out.avi\": not a folder");
  ExpectReadableWhole(page->GetOutcomeBox(), "cannot open \"/", "/out.avi\": not a folder");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExportRefusalWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
