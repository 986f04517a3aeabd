// What an export shows in the program's real window under a private Xvfb, with each back-end: while
// the codec is asked for, the pane of the time line shows the picture the export starts with (it
// shows the frames being written from then on, not a black pane), and once the movie is written the
// status line counts every frame of it, as on the test back-end given the same project and clicks.
#include <gtest/gtest.h>

#include <string>

#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

using namespace std::chrono_literals;
using tltest::kSecond;
using tltest::timeline_app;

class ExportFeedbackWindow : public edwin::editor_window {
 protected:
  ExportFeedbackWindow() : editor_window("mmeditor_export_feedback_window", {"import", "ffmpeg"}) {}
};

std::string text_of(stringbox* box) {
  kstring text;
  return box && box->GetText(&text) == K_OK ? text.GetText() : "<none>";
}

TEST_P(ExportFeedbackWindow, ThePaneShowsTheExportAndTheLastCountIsWhole) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  // Red for two seconds, then blue, each filling the project's 64 × 48 frame.
  ASSERT_NE(export_job(), nullptr);
  export_job()->SetCodec("");
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  const struct {
    const char* name;
    const char* colour;
    ticks at;
  } clips[] = {{"red.avi", "red", 0}, {"blue.avi", "blue", 2 * kSecond}};
  for (const auto& c : clips) {
    editoritem* item = ref.AddClip(ref.top, "dig_video", edtest::media_clip(documents + "/" + c.name, c.colour, 2), c.at,
                                   2 * kSecond);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(timeline_app::Item(item)->SetMuteVideo(false), K_OK);
  }
  ASSERT_EQ(timeline_app::Item(ref.top)->SetMemberInt("Width", 64), K_OK);
  ASSERT_EQ(timeline_app::Item(ref.top)->SetMemberInt("Height", 48), K_OK);
  const std::string project = documents + "/feedback.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Shows(ref, ref.line, "started")) << p.Output();

  // The root's export page: a rate and a name typed, the export button.
  viewedititem* root_strip = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root_strip, nullptr);
  ASSERT_NO_FATAL_FAILURE(Click(ref, root_strip->GetShowButton("sho_expo")));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << p.Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFpsBox(), "25"));
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), "feedback"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));

  // While the codec is asked for, the pane of the time line shows the export's first frame.
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(Asking(ref, progress));
  ref.Settle();
  auto* arrange = dynamic_cast<mmtratab*>(e->GetStripPages());
  ASSERT_NE(arrange, nullptr);
  EXPECT_TRUE(arrange->IsFrameShown()) << "the pane of the time line is left empty";
  ASSERT_TRUE(Shows(ref, arrange, "asked")) << p.Output();
  SaveWindow("asked");

  // The first codec taken as offered; the movie written; both pages of the job at its end.
  ASSERT_NO_FATAL_FAILURE(Click(ref, progress->GetEnterButton()));
  std::string movie;
  ASSERT_TRUE(poll_until([&] { return !(movie = FindBelow(documents, "feedback.avi")).empty() || p.Wait(0s) >= 0; },
                         200ms, qx7test::hang_guard()) &&
              !movie.empty())
      << ProgramState(p, documents + "/vek");
  ASSERT_TRUE(JobEnded(ref, progress));
  // The status line keeps the last report, which counts the whole: 100 frames of 4 seconds, at 100 %;
  // the progress page says the export is done (the end of the job brings the export page back).
  EXPECT_EQ(text_of(e->GetStatusText()), "F=100/100 T=4.00s/4s C=100.0%");
  EXPECT_EQ(text_of(progress->GetInfoBox()), "export successfully completed.");
  EXPECT_TRUE(Shows(ref, e->GetStatusText(), "exported_status")) << p.Output();
  SaveWindow("exported");
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExportFeedbackWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
