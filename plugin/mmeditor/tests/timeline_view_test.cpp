// The time line as a user sees it: a few clips with sound and pictures on it, drawn by the test
// back-end (PNG under build/test-output/mmeditor_timeline/), and a repaint equal to what was presented.
#include <gtest/gtest.h>

#include <chrono>

#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "sos/ktext/kpoll.h"

namespace {

using namespace std::chrono_literals;
using tltest::kSecond;
constexpr const char* kSuite = "mmeditor_timeline";

TEST(TimelineView, AFewClipsWithSoundAndPicturesAreDrawnReadably) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = tltest::fresh_folder(kSuite, "view");
  const std::string red = tltest::media_clip(dir + "/red.avi", "red", 4, true);
  const std::string blue = tltest::media_clip(dir + "/blue.avi", "blue", 3, false);
  const std::string tone = dir + "/tone.wav";
  ASSERT_EQ(qx7test::run_tool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                               "sine=frequency=3:sample_rate=48000:duration=4", "-af", "volume=6", tone}), 0);
  tltest::timeline_app a(960, 768);
  editoritem* sound = a.AddClip(a.top, "dig_audio", tone, 0, 4 * kSecond);
  editoritem* picture = a.AddClip(a.top, "dig_video", red, 0, 4 * kSecond);
  editoritem* other = a.AddClip(a.top, "dig_video", blue, 3 * kSecond, 3 * kSecond);
  ASSERT_TRUE(sound && picture && other);
  a.MakeCurrent(picture);
  // The peak analysis runs on its own thread; the ticks redraw until it is done.
  auto* peek = dynamic_cast<document_audiopeek*>(sound->GetPeek());
  ASSERT_NE(peek, nullptr);
  ASSERT_TRUE(poll_until([&] { return peek->Progress() >= 1.0; }, 10ms, 20s));
  a.Repaint();
  a.Repaint();
  a.g->WriteShownPng(kSuite, "timeline.png");
  EXPECT_EQ(a.line->GetStripCount(), 4);
}

}  // namespace
