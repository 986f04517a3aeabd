// The end of a run of the real program under a private Xvfb, with each back-end: the program is started
// with a saved project and its window is closed as a window manager closes it, once with a project
// holding a clip (a mixer of a video clip and a sound clip of one file, as the import button adds a
// file with sound and picture) and once with a project holding an effect of every effect class. The
// program ends with its back-end's status and its output holds no sanitizer report: in a sanitizer
// build the program checks itself with the test's sanitizer settings, and in any build it runs with
// freed memory overwritten (MALLOC_PERTURB_), so a use of an object the end of the run has deleted
// ends it with a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tltest::kSecond;
using tltest::timeline_app;

class ExitWindow : public edwin::editor_window {
 protected:
  ExitWindow() : editor_window("mmeditor_exit_window", {"ffmpeg"}) {}

  // A small clip with picture and sound (2 s of 64 × 48 and a tone) in the documents folder, where the
  // program writes its peak cache.
  static std::string SmallClip(const std::string& home) {
    return edtest::media_clip(home + "/Documents/clip.avi", "0x3050c0", 2, true);
  }
  // A mixer under the project item holding a video clip and a sound clip of the media, as the import
  // button adds a file with sound and picture; the video clip's item, or null.
  static editoritem* AddImportedClip(timeline_app& ref, const std::string& media) {
    editoritem* mixer = nullptr;
    {
      scopedlock lock(&ref.g->GuiLock());
      mixer = ref.top->AddMixerChild(ref.g);
    }
    if (!mixer) return nullptr;
    editoritem* video = ref.AddClip(mixer, "dig_video", media, 0, 2 * kSecond);
    editoritem* sound = ref.AddClip(mixer, "dig_audio", media, 0, 2 * kSecond);
    if (!video || !sound || timeline_app::Item(video)->SetMuteAudio(true) != K_OK ||
        timeline_app::Item(sound)->SetMuteVideo(true) != K_OK)
      return nullptr;
    return video;
  }

  // The first sound clip's item at or below the item, or null.
  static editoritem* SoundClip(editoritem* item) {
    if (timeline_app::Item(item) && timeline_app::Item(item)->IsType("dig_audio")) return item;
    for (editoritem* child : edtest::child_items(item))
      if (editoritem* found = SoundClip(child)) return found;
    return nullptr;
  }

  // The program started with the project, left until the peak cache of the media is written beside
  // it (the project is loaded, its clips' peak documents are open and analysed), then its window
  // closed: it ends with the back-end's status and prints no sanitizer report.
  void OpenAndClose(timeline_app& ref, const std::string& home, const std::string& project, const std::string& media) {
    // The test back-end has analysed the media too and written the cache: once its analysis is over,
    // the cache goes, so that the one waited for is the program's.
    const std::string cache = media + ".qx7peek";
    editoritem* sound = SoundClip(ref.editor()->GetProjectView()->GetProjectItem());
    ASSERT_NE(sound, nullptr);
    auto* peaks = dynamic_cast<document_audiopeek*>(sound->GetPeek());
    ASSERT_NE(peaks, nullptr);
    ASSERT_TRUE(poll_until(
        [&] { return peaks->BackgroundState() == document_audiopeek::BACKGROUND_COMPLETE && fs::exists(cache); }, 20ms,
        qx7test::hang_guard()));
    ASSERT_TRUE(fs::remove(cache));
    std::vector<std::string> env = qx7test::sanitizer_environment();
    env.push_back("MALLOC_PERTURB_=165");
    std::unique_ptr<qx7test::program> p = Start(ref, home, project, env);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(poll_until([&] { return fs::exists(cache) || p->Wait(0s) >= 0; }, 100ms, qx7test::hang_guard()) &&
                fs::exists(cache))
        << ProgramState(*p, home + "/Documents");
    SaveWindow("loaded_" + fs::path(project).stem().string());
    // The status is checked with the output (1000 + the signal for a program a signal ended).
    Close(*p);
    const bool status_right = p->Wait(0s) == (IsGuiwin() ? 0 : 255);
    EXPECT_EQ(qx7test::sanitizer_reports(p->Output()), "") << (status_right ? p->Output() : "");
  }
};

TEST_P(ExitWindow, TheProgramEndsCleanlyWithAClipInItsProject) {
  const std::string home = FreshHome("clip");
  const std::string media = SmallClip(home);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  ASSERT_NE(AddImportedClip(ref, media), nullptr);
  const std::string project = home + "/Documents/clip.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  OpenAndClose(ref, home, project, media);
}

TEST_P(ExitWindow, TheProgramEndsCleanlyWithAnEffectOfEveryClassInItsProject) {
  const std::string home = FreshHome("effects");
  const std::string media = SmallClip(home);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  editoritem* clip = AddImportedClip(ref, media);
  ASSERT_NE(clip, nullptr);
  // Every effect class the effect list offers, dropped on the clip as a user drops it; one the clip
  // does not take goes onto the project.
  std::vector<a_class*> effects;
  for (a_class* c : kitems<a_class>(get_kernel()->classes))
    if (c->DerivesFrom("QX7Effect") && !c->is_abstract) effects.push_back(c);
  ASSERT_GT(effects.size(), 50u);
  {
    scopedlock lock(&ref.g->GuiLock());
    for (a_class* c : effects)
      EXPECT_TRUE(clip->AddEffect(ref.g, c) || ref.top->AddEffect(ref.g, c)) << c->GetName();
  }
  const std::string project = home + "/Documents/effects.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  OpenAndClose(ref, home, project, media);
}

// The end of the run comes while the track editor's player streams a sound clip into the device (the
// file device, the program's only one under Xvfb): the player stops before anything is deleted.
TEST_P(ExitWindow, TheProgramEndsCleanlyWhileTheTrackEditorPlays) {
  const std::string home = FreshHome("playing");
  const std::string documents = home + "/Documents";
  // 20 s of a tone: the play lasts far longer than the close takes.
  const std::string sound = documents + "/tone.wav";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=20", "-ac", "2", "-c:a", "pcm_s16le",
                               sound}),
            0);
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  ASSERT_NE(ref.AddClip(ref.top, "dig_audio", sound, 0, 20 * kSecond), nullptr);
  const std::string project = documents + "/tone.qx7";
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  // Where the clip's page button and the page's play switch lie, from the test back-end.
  gfxrect page_button;
  ASSERT_NE(OpenClipPage(ref, "sho_view", &page_button), nullptr);
  auto* page = dynamic_cast<mmtrackedit*>(ref.editor()->GetTrackEdit());
  ASSERT_NE(page, nullptr);
  const gfxrect time_bar = timeline_app::Screen(page->GetTrackTimeBar());
  const gfxrect play = timeline_app::Screen(page->GetPlayToggle());
  ASSERT_GT(play.Width(), 0);

  std::vector<std::string> env = qx7test::sanitizer_environment();
  env.push_back("MALLOC_PERTURB_=165");
  std::unique_ptr<qx7test::program> p = Start(ref, home, project, env);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(Drawn(page_button)) << p->Output();
  MoveTo(Middle(page_button));
  X({"click", "1"});
  ASSERT_TRUE(Drawn(time_bar)) << p->Output();
  MoveTo(Middle(play));
  X({"click", "1"});
  // The device writes what it plays at the sound's pace into a file beside its target, under a
  // temporary name: a tenth of a second of it there, the player is streaming.
  auto streaming = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(documents, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find("vekaudio_filedev.wav.tmp") != std::string::npos &&
          entry.file_size(ec) > 44 + 48000 * 4 / 10)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(poll_until([&] { return streaming() || p->Wait(0s) >= 0; }, 20ms, qx7test::hang_guard()) && streaming())
      << ProgramState(*p, documents);
  SaveWindow("playing");
  Close(*p);
  const bool status_right = p->Wait(0s) == (IsGuiwin() ? 0 : 255);
  EXPECT_EQ(qx7test::sanitizer_reports(p->Output()), "") << (status_right ? p->Output() : "");
}

INSTANTIATE_TEST_SUITE_P(Backends, ExitWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
