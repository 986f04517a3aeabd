// The editor's export page: what binding shows, what its controls do when clicked, the class-wide rate,
// and its export button (a still image, or the export job) and the strip's preview button through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/jobs/preview_file.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"
#include "sos/vekpix/file_error.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using tltest::kSecond;
using tptest::click;
using tptest::panel_app;

constexpr const char* kSuite = "mmeditor_track_export";

std::string text(stringbox* box) {
  kstring t;
  return box && box->GetText(&t) == K_OK ? t.GetText() : "<none>";
}

// The editor with its export page shown, bound to a clip of w × h with sound, or to a sound clip of a
// WAV file, the project's only clip.
struct export_page_app : panel_app {
  TSTrackExport* page = nullptr;
  editoritem* clip = nullptr;
  std::string clip_path;

  struct sound_alone {};

  export_page_app(const std::string& dir, int w, int h) {
    page = dynamic_cast<TSTrackExport*>(editor()->GetTrackExport());
    EXPECT_NE(page, nullptr);
    clip_path = extest::make_clip(dir + "/clip.avi", w, h, 1.2);
    clip = AddClip(top, "dig_video", clip_path, 0, 6 * kSecond / 5);
    if (auto* item = Item(clip)) item->SetMuteVideo(false);
    MakeCurrent(clip);
    Show(page);
  }
  export_page_app(const std::string& dir, sound_alone) {
    page = dynamic_cast<TSTrackExport*>(editor()->GetTrackExport());
    EXPECT_NE(page, nullptr);
    clip_path = satest::python_wav(dir + "/tone.wav", 48000 / 5);
    clip = AddClip(top, "dig_audio", clip_path, 0, kSecond / 5);
    if (auto* item = Item(clip)) item->SetMuteAudio(false);
    MakeCurrent(clip);
    Show(page);
  }
  // A fresh name in the editor's export folder (a file of that name is removed).
  std::string FreshExport(const char* name) {
    kstring day;
    EXPECT_EQ(make_export_folder(&day), K_OK);
    const std::string path = std::string(day.GetText()) + name;
    fs::remove(path);
    return path;
  }
  void Type(stringbox* box, const char* value) {
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(box->SetBoxText(value), K_OK);
  }
  // The GUI thread's part until done() holds: ticks, and each prompt answered with the codec.
  template <class Done>
  bool PlayJob(const std::string& codec, Done&& done) {
    auto* progress = dynamic_cast<MMProgress*>(editor()->GetProgress());
    return progress && poll_until(
                           [&] {
                             if (progress->GetState() == job_channel::kPrompting &&
                                 editor()->Jobs().Channel().IsPromptShown()) {
                               scopedlock lock(&g->GuiLock());
                               klist found;
                               if (progress->GetUserRow()->FindAllOfClass(&found, "choice") > 0)
                                 kitem<choice>(found.Items()[0])->SetChoice(codec.c_str());
                               progress->Input(progress->GetEnterButton());
                             }
                             g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
                             return done(progress);
                           },
                           std::chrono::milliseconds(5), std::chrono::seconds(120));
  }
  // Until the job has ended and file exists.
  bool RunJob(const std::string& file, const std::string& codec = "mjpg") {
    return PlayJob(codec, [&](MMProgress* progress) {
      return fs::is_regular_file(file) && !editor()->IsJobRunning() && progress->GetState() == job_channel::kFinished;
    });
  }
  // Until the job queued last has ended and its end has reached the pages (the end's report comes at the
  // tick after the one that finds it ended).
  bool JobEnded(const std::string& codec = "mjpg") {
    bool ended = false;
    return PlayJob(codec, [&](MMProgress* progress) {
      const bool was = ended;
      ended = !editor()->Jobs().GetPending() && !editor()->Jobs().GetRunning() && !editor()->IsJobRunning() &&
              progress->GetState() == job_channel::kFinished;
      return was && ended;
    });
  }
  // The question put over the editor answered with the answer of that name, as a click on it.
  void AnswerQuestion(const char* name) {
    gadget* answer = editor()->GetAnswer(name);
    ASSERT_NE(answer, nullptr);
    click(g, answer);
  }
};

TEST(TrackExport, BindingShowsTheClipAndTheControlsActWhenClicked) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  export_page_app a(tltest::fresh_folder(kSuite, "bind"), 1920, 1080);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->GetItem(), tltest::timeline_app::Strip(a.clip));
  EXPECT_EQ(text(p->GetItemWidthBox()) + "x" + text(p->GetItemHeightBox()), "1920x1080");
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "1920x1080");
  EXPECT_EQ(text(p->GetQualityText()), "0%");
  EXPECT_TRUE(p->GetExportVideoToggle()->GetState() && p->GetExportAudioToggle()->GetState());
  EXPECT_TRUE(p->ExportsVideo() && p->ExportsAudio());
  EXPECT_FALSE(p->GetFromStartToggle()->IsEnabled());
  EXPECT_EQ(text(p->GetFileBox()), "output");
  a.g->WriteShownPng(kSuite, "export_page.png");

  // Video off: sound alone may start at the time line's start, the picture's rows are off.
  click(a.g, p->GetExportVideoToggle());
  EXPECT_FALSE(p->ExportsVideo());
  EXPECT_TRUE(p->GetFromStartToggle()->IsEnabled());
  EXPECT_FALSE(p->GetWidthBox()->IsEnabled());
  click(a.g, p->GetFromStartToggle());
  EXPECT_TRUE(p->FromStart());
  click(a.g, p->GetExportVideoToggle());
  EXPECT_TRUE(p->ExportsVideo());
  EXPECT_FALSE(p->GetFromStartToggle()->IsEnabled());
  EXPECT_TRUE(p->GetWidthBox()->IsEnabled());

  a.Type(p->GetWidthBox(), "1001");
  a.Type(p->GetHeightBox(), "577");
  click(a.g, p->GetHalfButton());
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "500x288");

  const struct {
    const char* typed;
    const char* after;
  } names[] = {{"", "output.wmv"}, {"  clip ", "clip.wmv"}, {"a.WMV", "a.WMV"}, {"b.wmv", "b.wmv"}};
  for (const auto& n : names) {
    a.Type(p->GetFileBox(), n.typed);
    click(a.g, p->GetWmvButton());
    EXPECT_EQ(text(p->GetFileBox()), n.after) << "'" << n.typed << "'";
  }

  // A layout binds the same strip again: nothing typed is lost. Another strip resets the size rows and
  // the quality, keeping the file name.
  {
    scopedlock lock(&a.g->GuiLock());
    p->SetQuality(0.456);
  }
  a.Refresh();
  EXPECT_EQ(text(p->GetQualityText()), "45%");
  EXPECT_EQ(text(p->GetWidthBox()), "500");
  editoritem* picture = a.AddPicture(a.top, 64, 48);
  a.MakeCurrent(picture);
  a.Refresh();
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "64x48");
  EXPECT_EQ(text(p->GetQualityText()), "0%");
  EXPECT_EQ(text(p->GetFileBox()), "b.wmv");
  // A picture without sound: its audio toggle is off and cannot be turned on.
  EXPECT_FALSE(p->GetExportAudioToggle()->IsEnabled());
  EXPECT_FALSE(p->ExportsAudio());
}

// The page lets its strip go while an export runs (the progress page comes to the front): shown again,
// it keeps what the user chose for the next export of the session, and the exports use it.
TEST(TrackExport, TheUsersChoicesStayForTheNextExportOfTheSession) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = tltest::fresh_folder(kSuite, "choices");
  export_page_app a(dir, 720, 576);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  const std::string movie = a.FreshExport("choices.avi"), sound = a.FreshExport("choices.wav");

  a.Type(p->GetWidthBox(), "640");
  a.Type(p->GetHeightBox(), "360");
  {
    scopedlock lock(&a.g->GuiLock());
    p->SetQuality(0.5);
  }
  a.Type(p->GetFileBox(), "choices.avi");
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(a.RunJob(movie));
  EXPECT_EQ(extest::probe(movie, "v:0", "width,height"), "width=640\nheight=360\n");
  a.Show(p);
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "640x360");
  EXPECT_EQ(text(p->GetItemWidthBox()) + "x" + text(p->GetItemHeightBox()), "720x576");
  EXPECT_EQ(text(p->GetQualityText()), "50%");
  EXPECT_TRUE(p->ExportsVideo() && p->ExportsAudio());

  // Video off: the next export is sound alone, and after it the toggle is still off.
  click(a.g, p->GetExportVideoToggle());
  ASSERT_FALSE(p->ExportsVideo());
  a.Type(p->GetFileBox(), "choices.wav");
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(a.RunJob(sound));
  EXPECT_EQ(extest::probe(sound, "a:0", "codec_name"), "codec_name=pcm_s16le\n");
  a.Show(p);
  EXPECT_FALSE(p->GetExportVideoToggle()->GetState());
  EXPECT_TRUE(p->GetExportVideoToggle()->IsEnabled());
  EXPECT_FALSE(p->ExportsVideo());
  EXPECT_TRUE(p->ExportsAudio());
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "640x360");
  EXPECT_EQ(text(p->GetFileBox()), "choices.wav");
}

TEST(TrackExport, AnUnusableDefaultRateShowsAsFifteenAndIsStored) {
  edtest::setup();
  tptest::register_panel_class();
  a_class* c = find_class("TSTrackExport");
  ASSERT_NE(c, nullptr);
  auto* member = dynamic_cast<i_float*>(c->GetStaticObject("DefaultExportFPS"));
  ASSERT_NE(member, nullptr);
  for (double stored : {0.0, -3.0, 101.0}) {
    ASSERT_EQ(member->SetDouble(stored), K_OK);
    panel_app a;
    auto* p = dynamic_cast<TSTrackExport*>(a.editor()->GetTrackExport());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::atof(text(p->GetFpsBox()).c_str()), 15.0) << stored;
    EXPECT_EQ(member->GetDouble(), 15.0);
  }
  // A usable rate is shown as it is, and what is typed into the box is the class's rate.
  ASSERT_EQ(member->SetDouble(29.97), K_OK);
  panel_app a;
  auto* p = dynamic_cast<TSTrackExport*>(a.editor()->GetTrackExport());
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(std::atof(text(p->GetFpsBox()).c_str()), 29.97, 1e-3);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(p->GetFpsBox()->SetBoxText("25"), K_OK);
  }
  EXPECT_EQ(member->GetDouble(), 25.0);
}

TEST(TrackExport, TheExportButtonSavesAStillOrExportsAndThePreviewButtonUsesThePage) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = tltest::fresh_folder(kSuite, "export");
  edtest::recorded_opener opener("track_export_preview");
  export_page_app a(dir, 720, 576);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  kstring day;
  ASSERT_EQ(make_export_folder(&day), K_OK);

  // An image name: the current frame at the box size, its path in the status line.
  const std::string still = std::string(day.GetText()) + "page_still.png";
  fs::remove(still);
  a.Type(p->GetFileBox(), "page_still.png");
  a.Type(p->GetWidthBox(), "360");
  a.Type(p->GetHeightBox(), "288");
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(fs::is_regular_file(still));
  EXPECT_EQ(extest::probe(still, "v:0", "codec_name,width,height"), "codec_name=png\nwidth=360\nheight=288\n");
  EXPECT_EQ(text(a.editor()->GetStatusText()), still);

  // A movie name: the export job with the page's settings; the accepted rate becomes the class's.
  const std::string movie = std::string(day.GetText()) + "page_movie.avi";
  fs::remove(movie);
  a.Type(p->GetFileBox(), "page_movie.avi");
  a.Type(p->GetFpsBox(), "25");
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(a.RunJob(movie));
  EXPECT_EQ(extest::probe(movie, "v:0", "codec_name,width,height,r_frame_rate,nb_read_frames"),
            "codec_name=mjpeg\nwidth=360\nheight=288\nr_frame_rate=25/1\nnb_read_frames=30\n");
  EXPECT_EQ(extest::probe(movie, "a:0", "codec_name,sample_rate,channels"),
            "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");

  // The strip's preview button: the page bound to the strip and marked a preview, the file opened.
  kstring where;
  ASSERT_EQ(preview_path(&where), K_OK);
  fs::remove(where.GetText());
  viewedititem* strip = tltest::timeline_app::Strip(a.clip);
  {
    // The strip's show row runs past the narrow test window: the button's own operation.
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(strip->StartPreview(a.g), K_OK);
  }
  ASSERT_TRUE(a.RunJob(where.GetText()));
  EXPECT_TRUE(p->IsPreview());
  EXPECT_EQ(extest::probe(where.GetText(), "v:0", "codec_tag_string,width,height,r_frame_rate"),
            "codec_tag_string=IYUV\nwidth=360\nheight=288\nr_frame_rate=15/1\n");
  EXPECT_EQ(text(p->GetWidthBox()) + "x" + text(p->GetHeightBox()), "360x288");
  const std::vector<std::string> opened = opener.Lines(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], where.GetText());
  // The export button clears the preview mark (the progress page was shown while the job ran).
  a.Show(p);
  a.Type(p->GetFileBox(), "page_still.png");
  click(a.g, p->GetExportButton());
  EXPECT_FALSE(p->IsPreview());
}

// An export or a preview of an item whose media are missing asks first: Cancel leaves nothing queued and
// says so; "Export anyway" exports, and the last report names the missing files (status line, progress
// page, export page).
TEST(TrackExport, AnExportOfMissingMediaAsksFirstAndItsLastReportNamesThem) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = tltest::fresh_folder(kSuite, "missing");
  export_page_app a(dir, 64, 48);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  mmeditor* e = a.editor();
  editoritem* gone = a.AddClip(a.top, "dig_video", dir + "/gone/lost.avi", 0, kSecond);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(gone->IsMediaMissing());
  a.MakeCurrent(a.top);
  a.Show(p);
  kstring day;
  ASSERT_EQ(make_export_folder(&day), K_OK);
  const std::string movie = std::string(day.GetText()) + "missing_media.avi";
  fs::remove(movie);
  a.Type(p->GetFileBox(), "missing_media.avi");
  a.Type(p->GetWidthBox(), "64");
  a.Type(p->GetHeightBox(), "48");

  // Asked: the question names the file; nothing is queued while it waits.
  click(a.g, p->GetExportButton());
  ASSERT_NE(e->GetQuestion(), nullptr);
  klist lines;
  e->GetQuestion()->GetMessageArea()->ListChildGadgets(&lines);
  ASSERT_GE(lines.GetCount(), 1);
  EXPECT_EQ(text(kitem<stringbox>(lines.Items()[0])), "missing media files (1): \"lost.avi\"");
  EXPECT_EQ(e->Jobs().GetPending(), nullptr);
  // Cancel: nothing exported, and both the status line and the page say why.
  a.AnswerQuestion("cancel");
  EXPECT_EQ(e->GetQuestion(), nullptr);
  EXPECT_EQ(e->Jobs().GetPending(), nullptr);
  EXPECT_EQ(edtest::shown_status(e), "export cancelled: media files are missing");
  EXPECT_EQ(text(p->GetOutcomeBox()), "export cancelled: media files are missing");

  // Export anyway: the movie is written, and the last report names what it lacks.
  click(a.g, p->GetExportButton());
  ASSERT_NE(e->GetQuestion(), nullptr);
  a.AnswerQuestion("export");
  ASSERT_TRUE(a.RunJob(movie));
  ASSERT_TRUE(a.JobEnded());
  const std::string last = "export successfully completed. missing media files (1): \"lost.avi\"";
  EXPECT_EQ(edtest::shown_status(e), last);
  EXPECT_EQ(text(dynamic_cast<MMProgress*>(e->GetProgress())->GetInfoBox()), last);
  EXPECT_EQ(text(p->GetOutcomeBox()), last);

  // The clip's own preview asks as well; Return, pressed and let go over it, cancels it (nothing is
  // exported unless "Export anyway" itself is chosen).
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(tltest::timeline_app::Strip(gone)->StartPreview(a.g), K_OK);
  }
  ASSERT_NE(e->GetQuestion(), nullptr);
  const gfxpoint at = a.g->PointerPosition();
  a.g->Play({gtest_testgui::ev(GE_KEYBOARD_DOWN, at.x, at.y, GE_KB_RETURN),
              gtest_testgui::ev(GE_KEYBOARD, at.x, at.y, GE_KB_RETURN)});
  EXPECT_EQ(e->GetQuestion(), nullptr);
  EXPECT_EQ(e->Jobs().GetPending(), nullptr);
  EXPECT_EQ(edtest::shown_status(e), "export cancelled: media files are missing");
}

// The reason the system gives for a new file in the folder of path (a probe beside it), in the
// program's words.
std::string reason_for_new_file_beside(const std::string& path) {
  const std::string probe = path.substr(0, path.rfind('/')) + "/.qx7-probe-of-the-test";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return "<writable>";
  }
  return file_error_reason(errno);
}

// Every export refused or failed says why in the status line and on the export page, which the end of
// the job brings back: onto the clip's own file, a name no writer takes with the picture, and a file
// that cannot be made, each with the system's reason (a file used as a folder, the project's own clip
// used as one, a folder without write permission, /proc), for a movie and for a still image; and a
// press while another job runs.
TEST(TrackExport, RefusedAndFailedExportsSayWhyInTheStatusLineAndOnThePage) {
  if (!qx7test::have_tool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  const std::string dir = tltest::fresh_folder(kSuite, "refused");
  export_page_app a(dir, 64, 48);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  mmeditor* e = a.editor();
  ASSERT_TRUE(qx7test::write_file(dir + "/notes.txt", "a file, not a folder"));
  fs::create_directories(dir + "/locked");
  const auto source_bytes = fs::file_size(a.clip_path);
  const std::string proc = "/proc/out.avi";
  const struct {
    std::string file;
    std::string why;
    bool locked = false;  // written while the folder "locked" cannot be written
  } cases[] = {
      {a.clip_path, "cannot export onto the media file of the project's clip \"clip.avi\": \"" + a.clip_path + "\""},
      {dir + "/sound.wav", "cannot create writer for \"" + dir + "/sound.wav\""},
      {dir + "/notes.txt/out.avi", "cannot open \"" + dir + "/notes.txt/out.avi\": not a folder"},
      // A media file's name where a folder is meant: the writer is the name's, the reason the folder's.
      {a.clip_path + "/out.avi", "cannot open \"" + a.clip_path + "/out.avi\": not a folder"},
      {dir + "/locked/out.avi", "cannot open \"" + dir + "/locked/out.avi\": permission denied", true},
      {proc, "cannot open \"" + proc + "\": " + reason_for_new_file_beside(proc)},
      // Still images, saved by the page itself.
      {dir + "/notes.txt/still.png", "invalid path/file name: not a folder"},
      {dir + "/locked/still.png", "invalid path/file name: permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    a.Show(p);
    {
      // Something else in the status line first: the refusal takes its place.
      scopedlock lock(&a.g->GuiLock());
      e->SetStatus(mmeditor_text("shiftdrag"));
    }
    a.Type(p->GetFileBox(), c.file.c_str());
    {
      std::optional<qx7test::unwritable_folder> locked;
      if (c.locked) {
        locked.emplace(dir + "/locked");
        ASSERT_TRUE(locked->Locked()) << "a folder cannot be made unwritable here";
      }
      click(a.g, p->GetExportButton());
      ASSERT_TRUE(a.JobEnded());
    }
    EXPECT_EQ(edtest::shown_status(e), c.why);
    EXPECT_EQ(text(p->GetOutcomeBox()), c.why);
    EXPECT_EQ(e->GetMainPages()->GetCurrentView(), e->GetTrackPages());
    EXPECT_EQ(e->GetTrackPages()->GetCurrentView(), p);
  }
  EXPECT_EQ(fs::file_size(a.clip_path), source_bytes);
  EXPECT_TRUE(fs::is_empty(dir + "/locked"));

  // A press while a job runs (asking for its codec): refused with the reason, and the job goes on.
  a.Show(p);
  a.Type(p->GetFileBox(), (dir + "/busy.avi").c_str());
  click(a.g, p->GetExportButton());
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_TRUE(poll_until(
      [&] {
        a.g->Play(gtest_testgui::ev(GE_TICK, 1, 1));
        return progress->GetState() == job_channel::kPrompting && e->Jobs().Channel().IsPromptShown();
      },
      std::chrono::milliseconds(5), std::chrono::seconds(120)));
  {
    scopedlock lock(&a.g->GuiLock());
    p->Input(p->GetExportButton());
  }
  const std::string busy = class_text(find_class("mmprocess"), "busy_job");
  EXPECT_EQ(edtest::shown_status(e), busy);
  EXPECT_EQ(text(p->GetOutcomeBox()), busy);
  EXPECT_TRUE(e->IsJobRunning());
  ASSERT_TRUE(a.RunJob(dir + "/busy.avi"));
}

// A project of a sound clip alone leaves "export video" off and greyed out: a name whose file holds
// pictures (an AVI's, by either of its names) is refused before anything is written, saying why in the
// status line and on the page, and the same name as a WAV file is written.
TEST(TrackExport, ASoundOnlyExportToAFileOfPicturesSaysWhy) {
  if (!qx7test::have_tool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string dir = tltest::fresh_folder(kSuite, "sound_alone");
  export_page_app a(dir, export_page_app::sound_alone{});
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  mmeditor* e = a.editor();
  EXPECT_FALSE(p->GetExportVideoToggle()->IsEnabled());
  EXPECT_TRUE(p->GetExportAudioToggle()->IsEnabled());
  const std::string why = class_text(find_class("mmo_export"), "err_needspicture");
  ASSERT_FALSE(why.empty());
  for (const char* name : {"x.avi", "x.qxv", "x.AVI"}) {
    SCOPED_TRACE(name);
    const std::string target = a.FreshExport(name);
    a.Type(p->GetFileBox(), name);
    click(a.g, p->GetExportButton());
    ASSERT_TRUE(a.JobEnded());
    const std::string expected = "cannot open \"" + target + "\": " + why;
    EXPECT_EQ(edtest::shown_status(e), expected);
    EXPECT_EQ(text(p->GetOutcomeBox()), expected);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(extest::temp_files_of(target), 0);
  }
  const std::string sound = a.FreshExport("x.wav");
  a.Type(p->GetFileBox(), "x.wav");
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(a.RunJob(sound));
  ASSERT_TRUE(a.JobEnded());
  EXPECT_EQ(text(p->GetOutcomeBox()), "");  // the refusal gone
}

// A file an export writes into a folder the folder page lists shows there at once, in its sorted
// place: a movie of the export job and a still image of the page.
TEST(TrackExport, TheFolderPageListsAFileAnExportHasJustWritten) {
  const std::string dir = tltest::fresh_folder(kSuite, "listed");
  export_page_app a(dir, 64, 48);
  TSTrackExport* p = a.page;
  ASSERT_NE(p, nullptr);
  auto* folders = dynamic_cast<folderview*>(a.editor()->GetFolderView());
  ASSERT_NE(folders, nullptr);
  folderitem* shown = nullptr;
  {
    scopedlock lock(&a.g->GuiLock());
    shown = dynamic_cast<folderitem*>(folders->AddTreeItem(a.g, "folderitem", dir.c_str()));
    ASSERT_NE(shown, nullptr);
    shown->Input(shown->GetPlusMinus());  // opened as a click on its plus opens it
    ASSERT_TRUE(shown->IsExpanded());
  }
  auto listed = [&] {
    std::vector<std::string> names;
    std::vector<folderitem*> items;
    if (shown->GetChildItems(&items) == K_OK)
      for (folderitem* item : items) names.push_back(item->GetNamePart());
    return names;
  };
  ASSERT_EQ(listed(), std::vector<std::string>({"clip.avi"}));
  a.Type(p->GetFileBox(), (dir + "/b_movie.avi").c_str());
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(a.RunJob(dir + "/b_movie.avi"));
  ASSERT_TRUE(a.JobEnded());
  EXPECT_EQ(listed(), std::vector<std::string>({"b_movie.avi", "clip.avi"}));
  a.Show(p);
  a.Type(p->GetFileBox(), (dir + "/a_still.png").c_str());
  click(a.g, p->GetExportButton());
  ASSERT_TRUE(fs::is_regular_file(dir + "/a_still.png"));
  EXPECT_EQ(listed(), std::vector<std::string>({"a_still.png", "b_movie.avi", "clip.avi"}));
}

}  // namespace
