// The track editor page in the program's real window under a private Xvfb, with each back-end: a
// sound clip's page is opened from its strip with xdotool and the window as shown is kept as a PNG
// (build/test-output/) for a look at the tool bar, the waveform and the time bar.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/tests/editor_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;


// A stereo 16-bit WAV of a slow swell, so the waveform has a shape to see.
std::string swell_wav(const std::string& path, int seconds) {
  const std::string script =
      "import sys, wave, array, math\n"
      "path, n = sys.argv[1], int(sys.argv[2]) * 48000\n"
      "w = wave.open(path, 'wb'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)\n"
      "d = array.array('h')\n"
      "for i in range(n):\n"
      "  a = 20000 * math.sin(math.pi * i / n) * math.sin(2 * math.pi * 220 * i / 48000)\n"
      "  d.append(int(a)); d.append(int(a / 2))\n"
      "if sys.byteorder != 'little': d.byteswap()\n"
      "w.writeframes(d.tobytes()); w.close()\n";
  EXPECT_EQ(qx7test::run_tool({"python3", "-c", script, path, std::to_string(seconds)}), 0);
  return path;
}

class TrackEditWindow : public edwin::editor_window {
 protected:
  TrackEditWindow() : editor_window("mmeditor_trackedit_window", {}) {}
};

TEST_P(TrackEditWindow, TheSoundClipsPageOpensFromItsStripAndShowsItsWaveformAndTimeBar) {
  const std::string home = FreshHome();
  const std::string wav = swell_wav(home + "/swell.wav", 4);
  const std::string project = home + "/Documents/track.qx7";
  // The test back-end loads the project as the program will and opens the page, to tell where the
  // parts lie.
  timeline_app ref(edwin::kWidth, edwin::kHeight);
  ASSERT_NE(ref.AddClip(ref.top, "dig_audio", wav, 0, 4 * kSecond), nullptr);
  ASSERT_TRUE(LoadAsTheProgramWill(ref, project));
  gfxrect page_button_rect;
  viewedititem* strip = OpenClipPage(ref, "sho_view", &page_button_rect);
  ASSERT_NE(strip, nullptr);
  const gfxpoint page_button = Middle(page_button_rect);
  auto* page = dynamic_cast<mmtrackedit*>(ref.editor()->GetTrackEdit());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetTrackItem(), strip->GetItem());
  const gfxrect time_bar = timeline_app::Screen(page->GetTrackTimeBar());
  ASSERT_GT(time_bar.Width(), 0);

  std::unique_ptr<qx7test::program> program = Start(ref, home, project);
  ASSERT_NE(program, nullptr);
  qx7test::program& p = *program;
  ASSERT_TRUE(Drawn(page_button_rect)) << p.Output();
  MoveTo(page_button);
  X({"click", "1"});
  ASSERT_TRUE(Drawn(time_bar)) << p.Output();
  // The peaks are read in the background: the waveform is drawn once they are in.
  std::this_thread::sleep_for(1500ms);
  MoveTo(rest_);
  std::this_thread::sleep_for(300ms);
  SaveWindow("trackedit");

  // The loop switch, clicked in both: the clip loops (bit 0 of its flags, the others kept) and the
  // switch shows it is on, drawn as the test back-end draws it.
  toggle* loop = page->GetLoopToggle();
  ASSERT_NE(loop, nullptr);
  ASSERT_FALSE(loop->GetState());
  const gfxrect loop_rect = timeline_app::Screen(loop);
  std::string before;
  ASSERT_TRUE(Grab(loop_rect, &before));
  Click(ref, loop);
  EXPECT_TRUE(loop->GetState());
  EXPECT_EQ(strip->GetItem()->GetMemberInt("tsflags", 0) & 1, 1);
  EXPECT_TRUE(Leaves(loop_rect, before, "loop_on")) << p.Output();
  EXPECT_TRUE(Shows(ref, loop, "loop_on")) << p.Output();
  SaveWindow("trackedit_loop");

  // A play in the window alone (this test's own page has no device to play on): the status line says
  // where the sound goes, kept for a look; a second click stops it.
  const gfxrect play = timeline_app::Screen(page->GetPlayToggle());
  ASSERT_GT(play.Width(), 0);
  MoveTo(Middle(play));
  X({"click", "1"});
  std::this_thread::sleep_for(1500ms);
  MoveTo(rest_);
  std::this_thread::sleep_for(300ms);
  SaveWindow("trackedit_playing");
  MoveTo(Middle(play));
  X({"click", "1"});
  Close(p);
}

INSTANTIATE_TEST_SUITE_P(Backends, TrackEditWindow, ::testing::Values("guiwin", "guifltk"), edwin::backend_name);

}  // namespace
