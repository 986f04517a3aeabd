// A new user's first session in the program's real window under a private Xvfb, with each back-end,
// driven by xdotool alone: the program is started with a clip as its argument (the import page opens
// it), the import button adds the clip to the project, the mixer's strip opens the export page, the
// export runs with "mjpg" (the codec and JPEG-quality questions answered on the progress page) and the
// project is saved under a name. The movie is checked by ffprobe and ffmpeg, the project file by its
// chunks; a second start with the project shows its strips, and the project strip's preview button
// writes the preview and hands it to the opener. Every click goes where the test back-end, given the
// same steps, lays the gadget out, and the window shows there what that back-end shows.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/tests/export_fixture.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/x_close.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::timeline_app;

constexpr const char* kTitle = "vek QX7 2010 Video Editor v0.960-win32-686";
constexpr int kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;
constexpr const char* kSuite = "mmeditor_new_user_window";

std::vector<editoritem*> child_items(editoritem* item) {
  std::vector<editoritem*> out;
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  if (item && item->GetChildItems(&list, &items, &count) == K_OK)
    for (int32_t i = 0; i < count; i++) out.push_back(kitem<editoritem>(items[i]));
  return out;
}

// The chunks of a kernel chunk body: tag and body (4-character tag, 32-bit little-endian length, body,
// a pad byte after an odd length).
struct raw_chunk {
  std::string tag;
  std::string body;
};
bool walk_chunks(const std::string& bytes, std::vector<raw_chunk>* out) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const uint32_t n = p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24;
    if (bytes.size() - at - 8 < n) return false;
    out->push_back(raw_chunk{bytes.substr(at, 4), bytes.substr(at + 8, n)});
    at += 8 + n + (n & 1);
  }
  return true;
}

// The first file of the name below the folder, or "".
std::string find_below(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == name && it->is_regular_file()) return it->path().string();
  return "";
}

class NewUserWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xdotool", "import", "ffmpeg", "ffprobe"})
      if (!qx7test::have_tool(tool)) GTEST_SKIP() << tool << " missing";
    edtest::setup_with_program_fonts();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }
  // As scripts/run.sh starts it: the file, then the back-end when it is not the default one.
  std::vector<std::string> Args(const std::string& file) const {
    std::vector<std::string> args = {file};
    if (!IsGuiwin()) args.insert(args.end(), {"-gui", GetParam()});
    return args;
  }
  void X(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  }
  static gfxpoint Middle(const gfxrect& r) { return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
  // A click at the middle of the part, in the window and on the test back-end.
  void Click(timeline_app& ref, gadget* part) {
    ASSERT_NE(part, nullptr);
    const gfxpoint at = Middle(timeline_app::Screen(part));
    X({"mousemove", std::to_string(kLeft + at.x), std::to_string(kTop + at.y)});
    X({"click", "1"});
    ref.g->Play({ev(GE_MOUSE_MOVE, at.x, at.y), ev(GE_MOUSE_DOWN, at.x, at.y), ev(GE_MOUSE_UP, at.x, at.y)});
  }
  // The box's text replaced by a user: a click into it, the old text deleted, the new one typed and
  // ended by Return. The test back-end's box gets the same text.
  void Type(timeline_app& ref, stringbox* box, const std::string& text) {
    ASSERT_NE(box, nullptr);
    const gfxpoint at = Middle(timeline_app::Screen(box));
    X({"mousemove", std::to_string(kLeft + at.x), std::to_string(kTop + at.y)});
    X({"click", "1"});
    X({"key", "End"});
    X({"key", "--repeat", "40", "BackSpace"});
    X({"type", text});
    X({"key", "Return"});
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(box->SetBoxText(text.c_str()), K_OK);
  }
  // True once the window shows, over the part's rectangle, what the test back-end shows there: the
  // part is where the test back-end lays it out and is drawn the same. When not, both are kept.
  bool Shows(timeline_app& ref, gadget* part, const std::string& step) {
    if (!part) return false;
    ref.Settle();
    const gfxrect r = timeline_app::Screen(part);
    if (r.Width() <= 0 || r.Height() <= 0 || r.left < 0 || r.top < 0 || r.right > kWidth || r.bottom > kHeight)
      return false;
    const pixelimage& shown = ref.g->Shown();
    std::string rgb;
    const bool same = poll_until(
        [&] {
          if (!qx7test::screenshot_rgb(display_, kLeft + r.left, kTop + r.top, r.Width(), r.Height(), &rgb) ||
              rgb.size() != static_cast<size_t>(r.Width()) * r.Height() * 3)
            return false;
          for (int32_t y = 0; y < r.Height(); y++)
            for (int32_t x = 0; x < r.Width(); x++) {
              const argb px = shown.Row(r.top + y)[r.left + x];
              const size_t at = (static_cast<size_t>(y) * r.Width() + x) * 3;
              if (static_cast<uint8_t>(rgb[at]) != ((px >> 16) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 1]) != ((px >> 8) & 0xFF) ||
                  static_cast<uint8_t>(rgb[at + 2]) != (px & 0xFF))
                return false;
            }
          return true;
        },
        200ms, 20s);
    if (!same) {
      Keep("differs_" + step);
      (void)ref.g->WriteShownPng(kSuite, "expected_" + step + "_" + GetParam() + ".png");
    }
    return same;
  }
  // The whole window as shown, kept for a look.
  void Keep(const std::string& step) {
    std::string whole;
    if (qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &whole))
      (void)qx7test::write_file(qx7test::output_dir(kSuite) + "/" + step + "_" + GetParam() + ".ppm",
                                "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" + whole);
  }
  // The test back-end's GUI thread until the progress page asks its question.
  static bool Asking(timeline_app& ref, MMProgress* page) {
    return poll_until(
        [&] {
          ref.g->Play(ev(GE_TICK, 1, 1));
          return page->GetState() == job_channel::kPrompting && ref.editor()->Jobs().Channel().IsPromptShown();
        },
        5ms, 60s);
  }
  static choice* CodecChoice(MMProgress* page) {
    klist found;
    return page->GetUserRow() && page->GetUserRow()->FindAllOfClass(&found, "choice") > 0
               ? kitem<choice>(found.Items()[0])
               : nullptr;
  }
};

TEST_P(NewUserWindow, DISABLED_AddsAClipExportsItAsMjpgSavesTheProjectAndPreviewsItAfterARestart) {
  const std::string home = qx7test::output_dir(kSuite) + "/" + GetParam();
  fs::remove_all(home);
  const std::string documents = home + "/Documents";
  fs::create_directories(documents);
  const std::string clip = extest::make_clip(home + "/clip.avi", 720, 576, 2.0);
  // The desktop's opener: it writes down what it was given.
  const std::string opened = home + "/opened.txt";
  const std::string opener = home + "/opener.sh";
  ASSERT_TRUE(qx7test::write_file(opener, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + opened + "'\n"));
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  const std::vector<std::string> env = {"DISPLAY=" + display_, "QX7_OPENER=" + opener};

  // The test back-end goes the same way, to say where each part lies and what it shows.
  timeline_app ref(kWidth, kHeight);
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
      20ms, 30s));
  ref.Refresh();

  const gfxpoint rest(kWidth - 40, 60);
  X({"mousemove", std::to_string(kLeft + rest.x), std::to_string(kTop + rest.y)});
  auto program = std::make_unique<qx7test::program>(home, env, Args(clip));
  ASSERT_TRUE(program->started());
  unsigned long window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << program->Output();
  ref.g->Play(ev(GE_MOUSE_MOVE, rest.x, rest.y));

  // The import button, enabled once the clip is open, adds it to the project.
  ASSERT_TRUE(Shows(ref, e->GetImportButton(), "import")) << program->Output();
  Click(ref, e->GetImportButton());
  std::vector<editoritem*> tops = child_items(ref.top);
  ASSERT_EQ(tops.size(), 1u);
  ref.Refresh();
  viewedititem* strip = timeline_app::Strip(tops[0]);
  ASSERT_NE(strip, nullptr);
  gadget* export_button = strip->GetShowButton("sho_expo");
  ASSERT_TRUE(Shows(ref, export_button, "strip")) << program->Output();

  // Its strip's export page; the rate and the name typed, the export button.
  Click(ref, export_button);
  ref.Refresh();
  auto* page = dynamic_cast<TSTrackExport*>(e->GetTrackExport());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetItem(), strip);
  ASSERT_TRUE(Shows(ref, page->GetFileBox(), "export_page")) << program->Output();
  Type(ref, page->GetFpsBox(), "25");
  Type(ref, page->GetFileBox(), "newuser");
  kstring w, h;
  ASSERT_EQ(page->GetWidthBox()->GetText(&w), K_OK);
  ASSERT_EQ(page->GetHeightBox()->GetText(&h), K_OK);
  const std::string size = std::string("width=") + w.GetText() + "\nheight=" + h.GetText() + "\n";
  Click(ref, page->GetExportButton());

  // The progress page asks for the codec: "mjpg" is the next of the list; then for the JPEG quality.
  auto* progress = dynamic_cast<MMProgress*>(e->GetProgress());
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(Asking(ref, progress));
  ref.Settle();
  choice* codecs = CodecChoice(progress);
  ASSERT_NE(codecs, nullptr);
  ASSERT_TRUE(Shows(ref, progress->GetEnterButton(), "codec")) << program->Output();
  Click(ref, codecs->GetNextPart());
  kstring chosen;
  ASSERT_EQ(codecs->GetChoice(&chosen), K_OK);
  ASSERT_STREQ(chosen.GetText(), "mjpg");
  ASSERT_TRUE(Shows(ref, codecs, "mjpg")) << program->Output();
  Click(ref, progress->GetEnterButton());
  ASSERT_TRUE(poll_until(
      [&] {
        ref.g->Play(ev(GE_TICK, 1, 1));
        return progress->GetState() == job_channel::kPrompting && e->Jobs().Channel().IsPromptShown() &&
               progress->GetValueSlider() != nullptr;
      },
      5ms, 60s));
  ref.Settle();
  ASSERT_TRUE(Shows(ref, progress->GetEnterButton(), "quality")) << program->Output();
  Click(ref, progress->GetEnterButton());

  // The movie, once renamed into the day's export folder.
  std::string movie;
  ASSERT_TRUE(poll_until([&] { return !(movie = find_below(documents, "newuser.avi")).empty(); }, 200ms, 180s))
      << program->Output();
  const std::string v =
      extest::probe(movie, "v:0", "codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames");
  EXPECT_EQ(v, "codec_name=mjpeg\ncodec_tag_string=MJPG\n" + size + "r_frame_rate=25/1\nnb_read_frames=50\n");
  EXPECT_EQ(extest::probe(movie, "a:0", "codec_name,sample_rate,bits_per_sample"),
            "codec_name=pcm_s16le\nsample_rate=48000\nbits_per_sample=16\n");
  std::string errors;
  EXPECT_EQ(qx7test::run_tool({"ffmpeg", "-v", "error", "-i", movie, "-f", "null", "-"}, &errors), 0);
  EXPECT_EQ(errors, "");
  fs::copy_file(movie, qx7test::output_dir(kSuite) + "/newuser_" + GetParam() + ".avi",
                fs::copy_options::overwrite_existing);

  // The project saved under a name typed into the project bar: one "Kobj" chunk of a "MediaMixer".
  // The test back-end's job is let to end first, so that its pages are as the program's.
  ASSERT_TRUE(poll_until(
      [&] {
        if (progress->GetState() == job_channel::kPrompting && e->Jobs().Channel().IsPromptShown()) {
          scopedlock lock(&ref.g->GuiLock());
          (void)progress->Input(progress->GetEnterButton());
        }
        ref.g->Play(ev(GE_TICK, 1, 1));
        return !e->IsJobRunning() && progress->GetState() == job_channel::kFinished;
      },
      5ms, 180s));
  MMProject* bar = e->GetProjectBar();
  ASSERT_NE(bar, nullptr);
  ref.Refresh();
  ASSERT_TRUE(Shows(ref, bar->GetFileNameBox(), "project_bar")) << program->Output();
  Type(ref, bar->GetFileNameBox(), "newuser");
  Click(ref, bar->GetSaveButton());
  const std::string project = documents + "/newuser.qx7";
  std::string bytes;
  ASSERT_TRUE(poll_until([&] { return qx7test::read_file(project, &bytes) && !bytes.empty(); }, 200ms, 20s))
      << program->Output();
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
  Keep("saved");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(program->Wait(20s), IsGuiwin() ? 0 : 255) << program->Output();

  // The second start with the project shows it; the project strip's preview button writes the
  // preview, and the opener gets it.
  {
    scopedlock lock(&ref.g->GuiLock());
    ASSERT_EQ(e->LoadProject(project.c_str()), K_OK);
  }
  ref.Refresh();
  X({"mousemove", std::to_string(kLeft + rest.x), std::to_string(kTop + rest.y)});
  program = std::make_unique<qx7test::program>(home, env, Args(project));
  ASSERT_TRUE(program->started());
  window = qx7test::find_window(display_, kTitle);
  ASSERT_NE(window, 0u) << program->Output();
  ref.g->Play(ev(GE_MOUSE_MOVE, rest.x, rest.y));
  ASSERT_TRUE(Shows(ref, ref.line, "reopened")) << program->Output();
  viewedititem* root_strip = timeline_app::Strip(ref.top);
  ASSERT_NE(root_strip, nullptr);
  gadget* preview_button = root_strip->GetShowButton("sho_preview");
  ASSERT_TRUE(Shows(ref, preview_button, "preview_button")) << program->Output();
  Click(ref, preview_button);
  const std::string preview = documents + "/vek/preview/qx7_preview.avi";
  std::string record;
  ASSERT_TRUE(poll_until([&] { return qx7test::read_file(opened, &record) && !record.empty(); }, 200ms, 180s))
      << program->Output();
  EXPECT_EQ(record, preview + "\n");
  EXPECT_EQ(extest::probe(preview, "v:0", "codec_tag_string,r_frame_rate"), "codec_tag_string=IYUV\nr_frame_rate=15/1\n");
  Keep("previewed");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(qx7test::send_delete_window(display_, window));
  EXPECT_EQ(program->Wait(20s), IsGuiwin() ? 0 : 255) << program->Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, NewUserWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
