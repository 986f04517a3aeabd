// The time line as a user sees it: a few clips with sound and pictures on it, drawn by the test
// back-end (PNG under build/test-output/mmeditor_timeline/), and a repaint equal to what was presented.
#include <gtest/gtest.h>

#include <chrono>

#include "plugin/grafix/widgets/i_panes.h"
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

// With the lower pane low, the strips are lower than their rows: each row keeps its own height (the
// position row first, then the variable's buttons) and a row without room is left out, rather than
// squeezed into a band where its text prints over the other row's.
TEST(TimelineView, RowsWithoutRoomInALowStripAreLeftOutNotPrintedOverEachOther) {
  tltest::timeline_app a(960, 768);
  for (int i = 0; i < 4; i++) ASSERT_NE(a.Add(a.top, i * kSecond, 3 * kSecond), nullptr);
  a.Refresh();
  auto* outer = dynamic_cast<panes*>(a.editor()->GetMainPanes());
  ASSERT_NE(outer, nullptr);
  int32_t strips_seen_with_both = 0, strips_seen_with_one = 0;
  // The divider from the middle down towards the bottom: the strips grow lower and lower.
  for (int32_t divider : {380, 500, 560, 620, 700}) {
    SCOPED_TRACE(divider);
    {
      scopedlock lock(&a.g->GuiLock());
      gfxrect r;
      outer->GetRect(&r);
      outer->SetVerticalRange(r.Height(), 4, divider);
    }
    a.Repaint();
    ASSERT_EQ(a.line->GetStripCount(), 5);
    for (viewedititem* s : kitems<viewedititem>(a.line->PlacedStrips())) {
      const gfxrect strip = tltest::timeline_app::Screen(s);
      int32_t position_need = 0, show_need = 0;
      ASSERT_TRUE(s->GetPositionRow()->GetNeededHeight(a.g, &position_need));
      ASSERT_TRUE(s->GetShowRow()->GetNeededHeight(a.g, &show_need));
      const gfxrect position = tltest::timeline_app::Screen(s->GetPositionRow());
      const gfxrect show = tltest::timeline_app::Screen(s->GetShowRow());
      // Placed where it finds room, at its own height within the strip; left out (empty) where not.
      EXPECT_EQ(position.IsValid(), position_need <= strip.Height()) << strip.Height();
      EXPECT_EQ(show.IsValid(), position_need + show_need <= strip.Height()) << strip.Height();
      for (const gfxrect& row : {position, show}) {
        if (!row.IsValid()) continue;
        EXPECT_GE(row.top, strip.top);
        EXPECT_LE(row.bottom, strip.bottom);
      }
      if (position.IsValid()) {
        EXPECT_EQ(position.Height(), position_need);
      }
      if (show.IsValid()) {
        EXPECT_EQ(show.Height(), show_need);
        EXPECT_GE(show.top, position.bottom);
      }
      strips_seen_with_both += show.IsValid();
      strips_seen_with_one += position.IsValid() && !show.IsValid();
    }
    a.g->WriteShownPng(kSuite, "low_strips_" + std::to_string(divider) + ".png");
  }
  // The positions tried show both rows, the position row alone, and neither.
  EXPECT_GT(strips_seen_with_both, 0);
  EXPECT_GT(strips_seen_with_one, 0);
}

}  // namespace
