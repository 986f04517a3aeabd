// A new user's first session in the program's real window under a private Xvfb, with each back-end,
// driven by xdotool alone: the program is started with a clip as its argument (the whole editor opens,
// the import page with the clip), the import button adds the clip to the project, the mixer's strip
// opens the export page, the export runs with "mjpg" (the codec and JPEG-quality questions answered on
// the progress page) and the project is saved under a name. The movie is checked by ffprobe and ffmpeg,
// the project file by its chunks; End and Home over the export page leave the main divider where it
// is; a second start with the project shows its strips, and the project
// strip's preview button writes the preview and hands it to the opener. Every click goes where the test
// back-end, given the same steps, lays the gadget out, and the window shows there what that back-end
// shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"
#include "plugin/mmeditor/tests/export_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::timeline_app;
using edtest::child_items;
using edtest::raw_chunk;
using edtest::walk_chunks;

class NewUserWindow : public edwin::editor_window {
 protected:
  NewUserWindow() : editor_window("mmeditor_new_user_window", {"import", "ffmpeg", "ffprobe"}) {}
};

TEST_P(NewUserWindow, AddsAClipExportsItAsMjpgSavesTheProjectAndPreviewsItAfterARestart) {
  const std::string home = FreshHome();
  const std::string documents = home + "/Documents";
  // The test back-end saves its project under the same name into its own documents folder.
  (void)OwnDocumentsWithout("newuser.qx7");
  const std::string clip = extest::make_clip(home + "/clip.avi", 720, 576, 2.0);
  // The desktop's opener: it writes down what it was given.
  const std::string opened = home + "/opened.txt";
  const std::string opener = home + "/opener.sh";
  ASSERT_TRUE(qx7test::write_file(opener, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + opened + "'\n"));
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  const std::vector<std::string> env = {"QX7_OPENER=" + opener};

  // The test back-end goes the same way, to say where each part lies and what it shows. Its export job
  // lives as long as the process: it starts at the first codec, as the program's does.
  ASSERT_NE(export_job(), nullptr);
  export_job()->SetCodec("");
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  mmeditor* e = ref.editor();
  ASSERT_NE(e, nullptr);
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(clip.c_str()), K_OK);
  }
  MMImport* import = e->GetImportView();
  ASSERT_TRUE(poll_until(
      [&] {
        ref.g->Play(ev(GE_TICK, 1, 1));
        scopedlock lock(&ref.g->GuiLock());
        return import->IsMediaReady() && import->HasAudio() && !import->IsBusy() &&
               import->AppliedCount() == import->OpenedCount() && import->CurrentVideoDig() != nullptr &&
               e->GetImportButton()->IsEnabled();
      },
      20ms, qx7test::hang_guard()));
  ref.Refresh();

  std::unique_ptr<qx7test::program> program = Start(ref, home, clip, env);
  ASSERT_NE(program, nullptr);
  // The whole editor opens, the clip on its import page.
  ASSERT_TRUE(Shows(ref, e, "started")) << program->Output();

  // The import button, enabled once the clip is open, adds it to the project. The player's whole tool
  // bar is compared: the button lies where the test back-end has it only when every part before it
  // takes the same room. Neither screen is laid out again from outside: what the click changes is laid
  // out by each screen's own redraw pass.
  ASSERT_TRUE(Shows(ref, e->GetImportButton()->GetParentGadget(), "import")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetImportButton()));
  std::vector<editoritem*> tops = child_items(ref.top);
  ASSERT_EQ(tops.size(), 1u);
  viewedititem* strip = timeline_app::Strip(tops[0]);
  ASSERT_NE(strip, nullptr);
  gadget* export_button = strip->GetShowButton("sho_expo");
  ASSERT_TRUE(Shows(ref, export_button, "strip")) << program->Output();

  // Its strip's export page; the rate and the name typed, the export button.
  ASSERT_NO_FATAL_FAILURE(Click(ref, export_button));
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetItem(), strip);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << program->Output();
  // End and Home let go over a read-only number of the page, no box being typed in, are the page's:
  // the main divider under everything stays where it was, and the whole editor shows what the test
  // back-end shows (the boxes to type into as grey fields, nothing printed over anything).
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetItemWidthBox(), false));
  X({"key", "End"});
  X({"key", "Home"});
  {
    const gfxpoint at = Middle(timeline_app::Screen(page->GetItemWidthBox()));
    ref.g->Play({ev(GE_KEYBOARD_DOWN, at.x, at.y, GE_KB_END), ev(GE_KEYBOARD, at.x, at.y, GE_KB_END),
                 ev(GE_KEYBOARD_DOWN, at.x, at.y, GE_KB_HOME), ev(GE_KEYBOARD, at.x, at.y, GE_KB_HOME)});
  }
  Rest(ref);
  ASSERT_TRUE(Shows(ref, e->GetMainPanes(), "keys_over_the_page")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFpsBox(), "25"));
  ASSERT_NO_FATAL_FAILURE(Type(ref, page->GetFileBox(), "newuser"));
  kstring w, h;
  ASSERT_EQ(page->GetWidthBox()->GetText(&w), K_OK);
  ASSERT_EQ(page->GetHeightBox()->GetText(&h), K_OK);
  const std::string size = std::string("width=") + w.GetText() + "\nheight=" + h.GetText() + "\n";
  ASSERT_NO_FATAL_FAILURE(Click(ref, page->GetExportButton()));

  // The progress page asks for the codec: "mjpg" is the next of the list; then for the JPEG quality.
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(Asking(ref, progress));
  ref.Settle();
  choice* codecs = CodecChoice(progress);
  ASSERT_NE(codecs, nullptr);
  // The question itself (the enter button looks the same under every question).
  ASSERT_TRUE(Shows(ref, progress->GetUserRow(), "codec")) << program->Output();
  ASSERT_TRUE(Shows(ref, progress->GetEnterButton(), "codec_enter")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, codecs->GetNextPart()));
  kstring chosen;
  ASSERT_EQ(codecs->GetChoice(&chosen), K_OK);
  ASSERT_STREQ(chosen.GetText(), "mjpg");
  ASSERT_TRUE(Shows(ref, codecs, "mjpg")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, progress->GetEnterButton()));
  ASSERT_TRUE(poll_until(
      [&] {
        ref.g->Play(ev(GE_TICK, 1, 1));
        return progress->GetState() == job_channel::kPrompting && e->Jobs().Channel().IsPromptShown() &&
               progress->GetValueSlider() != nullptr;
      },
      5ms, qx7test::hang_guard()));
  ref.Settle();
  // The question itself (the enter button looks the same under every question).
  ASSERT_TRUE(Shows(ref, progress->GetUserRow(), "quality")) << program->Output();
  ASSERT_TRUE(Shows(ref, progress->GetEnterButton(), "quality_enter")) << program->Output();
  // The program has taken the answer once the question leaves its window: a click it did not take
  // fails here, saying so, and not as a movie that never comes. The upper half of the question's row
  // is looked at, where the question stands: the enter button's tooltip, shown above the button once
  // the pointer has rested a second on it (on a loaded machine, before the click arrives), may cover
  // the row's foot.
  const gfxrect row = timeline_app::Screen(progress->GetUserRow());
  const gfxrect question_part(std::max(row.left, 0), std::max(row.top, 0), std::min(row.right, edwin::kWidth),
                              std::min((row.top + row.bottom) / 2, edwin::kHeight));
  ASSERT_TRUE(question_part.Width() > 0 && question_part.Height() > 0);
  std::string question;
  ASSERT_TRUE(Grab(question_part, &question));
  ASSERT_NO_FATAL_FAILURE(Click(ref, progress->GetEnterButton()));
  ASSERT_TRUE(Leaves(question_part, question, "quality_answered")) << ProgramState(*program, documents + "/vek");

  // The movie, once renamed into the day's export folder. A program that ends meanwhile ends the wait.
  std::string movie;
  const bool exported =
      poll_until([&] { return !(movie = FindBelow(documents, "newuser.avi")).empty() || program->Wait(0s) >= 0; },
                 200ms, qx7test::hang_guard()) &&
      !movie.empty();
  if (!exported) SaveWindow("differs_exported");
  ASSERT_TRUE(exported) << ProgramState(*program, documents + "/vek");
  const std::string v =
      extest::probe(movie, "v:0", "codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames");
  EXPECT_EQ(v, "codec_name=mjpeg\ncodec_tag_string=MJPG\n" + size + "r_frame_rate=25/1\nnb_read_frames=50\n");
  EXPECT_EQ(extest::probe(movie, "a:0", "codec_name,sample_rate,bits_per_sample"),
            "codec_name=pcm_s16le\nsample_rate=48000\nbits_per_sample=16\n");
  std::string errors;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", movie, "-f", "null", "-"}, &errors), 0);
  EXPECT_EQ(errors, "");
  fs::copy_file(movie, qx7test::output_dir(suite_) + "/newuser_" + GetParam() + ".avi",
                fs::copy_options::overwrite_existing);

  // The project saved under a name typed into the project bar: one "Kobj" chunk of a "MediaMixer".
  // The test back-end's job is let to end first, so that its pages are as the program's.
  ASSERT_TRUE(JobEnded(ref, progress));
  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  // The program's job has ended too before the user turns to the project's page: the end of a job
  // brings its page back to the front, and the status line keeps the job's last report.
  ASSERT_TRUE(Shows(ref, e->GetMainPages()->GetTabs(), "exported")) << program->Output();
  ASSERT_TRUE(Shows(ref, e->GetStatusText(), "exported_status")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, e->GetMainPages()->GetTabs()->FindChild("MMProject")));
  ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), "project_bar")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Type(ref, bar->GetFileNameBox(), "newuser"));
  ASSERT_NO_FATAL_FAILURE(Click(ref, bar->GetSaveButton()));
  const std::string project = documents + "/newuser.qx7";
  std::string bytes;
  const bool saved = poll_until(
      [&] { return (qx7test::read_file(project, &bytes) && !bytes.empty()) || program->Wait(0s) >= 0; }, 200ms,
      qx7test::hang_guard()) && !bytes.empty();
  if (!saved) SaveWindow("differs_saved");
  ASSERT_TRUE(saved) << ProgramState(*program, documents);
  std::vector<raw_chunk> top;
  ASSERT_TRUE(walk_chunks(bytes, &top));
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].tag, "Kobj");
  std::vector<raw_chunk> parts;
  ASSERT_TRUE(walk_chunks(top[0].body, &parts));
  int classes = 0;
  for (const raw_chunk& c : parts)
    if (c.tag == "Kcls") {
      classes++;
      EXPECT_EQ(c.body, "MediaMixer");
    }
  EXPECT_EQ(classes, 1);
  SaveWindow("saved");
  Close(*program);

  // The second start with the project shows it; the project strip's preview button writes the
  // preview, and the opener gets it.
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  program = Start(ref, home, project, env);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(Shows(ref, ref.line, "reopened")) << program->Output();
  viewedititem* root_strip = timeline_app::Strip(e->GetProjectView()->GetProjectItem());
  ASSERT_NE(root_strip, nullptr);
  gadget* preview_button = root_strip->GetShowButton("sho_preview");
  ASSERT_TRUE(Shows(ref, preview_button, "preview_button")) << program->Output();
  ASSERT_NO_FATAL_FAILURE(Click(ref, preview_button));
  const std::string preview = documents + "/vek/preview/qx7_preview.avi";
  std::string record;
  const bool handed = poll_until(
      [&] { return (qx7test::read_file(opened, &record) && !record.empty()) || program->Wait(0s) >= 0; }, 200ms,
      qx7test::hang_guard()) && !record.empty();
  if (!handed) SaveWindow("differs_previewed");
  ASSERT_TRUE(handed) << ProgramState(*program, documents + "/vek");
  EXPECT_EQ(record, preview + "\n");
  EXPECT_EQ(extest::probe(preview, "v:0", "codec_tag_string,r_frame_rate"), "codec_tag_string=IYUV\nr_frame_rate=15/1\n");
  SaveWindow("previewed");
  Close(*program);
}

INSTANTIATE_TEST_SUITE_P(Backends, NewUserWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
