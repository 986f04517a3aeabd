// The peaks of a clip added to the project: made on the peak document's own worker, never on the
// thread that adds the clip (the window's), shown by the strip once complete, and cancelled when the
// clip leaves the project before they are. The clips are small AVIs made by ffmpeg, one of them with an
// index that lists its video chunks in reverse (its sound then cannot be read or positioned).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/grafix/views/i_objectview.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/tests/timeline_fixture.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/tests/gated_player.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/tests/avi_index_order.h"

namespace {

using namespace std::chrono_literals;
using gatetest::gate;
using gatetest::register_gated_player;
using gatetest::the_gate;
using gtest_testgui::ev;
using tltest::kSecond;
using tltest::timeline_app;
constexpr const char* kSuite = "mmeditor_clip_peaks";

// An 8 s AVI with a tone, named ".gated"; its index reversed when asked.
std::string gated_clip(const std::string& dir, const std::string& name, bool reversed) {
  const std::string avi = tltest::media_clip(dir + "/" + name + ".avi", "red", 8, true);
  if (reversed) {
    EXPECT_TRUE(avitest::reverse_video_index(avi));
  }
  const std::string path = dir + "/" + name + ".gated";
  std::filesystem::rename(avi, path);
  return path;
}

document_audiopeek* peaks_of(editoritem* clip) {
  return clip ? dynamic_cast<document_audiopeek*>(clip->GetPeek()) : nullptr;
}

bool open_ends(document_audiopeek* peaks) {
  return poll_until([&] { return peaks->BackgroundState() != document_audiopeek::BACKGROUND_RUNNING; }, 10ms, 60s);
}

std::vector<argb> pixels_in(const pixelimage& image, const gfxrect& r) {
  std::vector<argb> out;
  for (int32_t y = r.top; y < r.bottom; y++) out.insert(out.end(), image.Row(y) + r.left, image.Row(y) + r.right);
  return out;
}

// However its index is ordered: the clip is in the project before any of its sound was read, none of
// it on the adding thread; the strip and the track editor show no waveform while the worker waits, and
// the first tick after the peaks are complete draws them.
TEST(ClipPeaks, AddingAClipNeverWaitsForItsPeaksAndTheStripShowsThemWhenReady) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_gated_player();
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "index reversed" : "index in order");
    const std::string dir = tltest::fresh_folder(kSuite, reversed ? "reversed" : "ordered");
    const std::string path = gated_clip(dir, "film", reversed);
    gate& g = the_gate();
    g.Close();
    timeline_app a;
    editoritem* clip = a.AddClip(a.top, "dig_video", path, 0, 8 * kSecond);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(g.read_on_caller.load());
    document_audiopeek* peaks = peaks_of(clip);
    ASSERT_NE(peaks, nullptr);
    EXPECT_EQ(peaks->BackgroundState(), document_audiopeek::BACKGROUND_RUNNING);
    viewedititem* strip = timeline_app::Strip(clip);
    ASSERT_NE(strip, nullptr);
    a.MakeCurrent(clip);
    {
      scopedlock lock(&a.g->GuiLock());
      auto* panel = dynamic_cast<mmtrackedit*>(a.editor()->GetTrackEdit());
      ASSERT_NE(panel, nullptr);
      a.editor()->GetMainPages()->SelectView(a.g, a.editor()->GetTrackPages());
      a.editor()->GetTrackPages()->SelectView(a.g, panel);
    }
    a.Refresh();  // drawing never waits for the worker either
    EXPECT_EQ(peaks->GetSource(), nullptr);
    const gfxrect place = timeline_app::Screen(strip);
    const std::vector<argb> without = pixels_in(a.g->Shown(), place);

    g.Open();
    ASSERT_TRUE(open_ends(peaks));
    EXPECT_EQ(peaks->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
    EXPECT_FALSE(g.read_on_caller.load());
    EXPECT_TRUE(std::filesystem::exists(path + ".qx7peek"));
    a.g->Play(ev(GE_TICK, 1, 1));
    EXPECT_NE(peaks->GetSource(), nullptr);
    std::string detail;
    EXPECT_TRUE(a.g->ShownEqualsFullRepaint(&detail, kSuite, reversed ? "reversed" : "ordered")) << detail;
    EXPECT_TRUE(pixels_in(a.g->Shown(), place) != without) << "the strip shows no waveform";
    a.g->WriteShownPng(kSuite, reversed ? "reversed.png" : "ordered.png");
  }
}

// A clip that leaves the project before its peaks are complete cancels their analysis, removed by hand
// or with the whole project: the worker stops at its next frame and writes no cache. Added again, the
// clip's peaks are made anew.
TEST(ClipPeaks, AClipLeavingTheProjectCancelsItsAnalysis) {
  if (!qx7test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  register_gated_player();
  struct leaving {
    const char* name;
    kresult (*leave)(timeline_app& a, editoritem* clip);
  };
  const leaving ways[] = {
      {"removed", [](timeline_app& a, editoritem* clip) { return clip->Remove(a.g); }},
      {"project closed", [](timeline_app& a, editoritem*) { return a.editor()->NewProject(a.g, nullptr); }},
  };
  for (const leaving& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string dir = tltest::fresh_folder(kSuite, std::string("cancel_") + way.name);
    const std::string path = gated_clip(dir, "film", false);
    gate& g = the_gate();
    g.Close();
    timeline_app a;
    editoritem* clip = a.AddClip(a.top, "dig_video", path, 0, 8 * kSecond);
    document_audiopeek* peaks = peaks_of(clip);
    ASSERT_NE(peaks, nullptr);
    {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(way.leave(a, clip), K_OK);
    }
    g.Open();
    ASSERT_TRUE(open_ends(peaks));  // the list keeps the document for the rest of the run
    EXPECT_EQ(peaks->BackgroundState(), document_audiopeek::BACKGROUND_FAILED);
    EXPECT_LT(g.passed.load(), 8 * 48000 / 4);
    EXPECT_FALSE(std::filesystem::exists(path + ".qx7peek"));

    editoritem* again = a.AddClip(a.editor()->GetProjectView()->GetProjectItem(), "dig_video", path, 0, 8 * kSecond);
    ASSERT_EQ(peaks_of(again), peaks);
    ASSERT_TRUE(open_ends(peaks));
    EXPECT_EQ(peaks->BackgroundState(), document_audiopeek::BACKGROUND_COMPLETE);
    EXPECT_TRUE(std::filesystem::exists(path + ".qx7peek"));
  }
}

}  // namespace
