// The paint path's promise on the video editor: after every step of a session that touches each
// gadget of its window (pointer, presses, keys, wheel, ticks) on each of its pages, what the window was
// given equals a full repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <string>
#include <vector>

#include "plugin/mmeditor/tests/mmeditor_fixture.h"

namespace {

const std::vector<std::string> kAvoid = {"Exit", "exit", "Quit", "CheckVersion", "Web", "Upgrade", "Donate"};

TEST(EditorPaint, TheEditorShowsAFullRepaintAfterEveryStep) {
  edtest::editor_app e(800, 600);
  ASSERT_TRUE(e.app && e.g);
  size_t steps = 0;
  EXPECT_EQ(e.g->PlaySessions(e.app, kAvoid, 2, "mmeditor_paint", "editor", &steps), "");
  EXPECT_GT(steps, 40u);
}

}  // namespace

namespace {

// The pixels of an image whose alpha is not opaque.
size_t see_through_pixels(pixelimage* img) {
  size_t n = 0;
  for (int32_t y = 0; y < img->height; y++)
    for (int32_t x = 0; x < img->width; x++) n += (img->Row(y)[x] >> 24) != 0xFF;
  return n;
}

// A long status text followed by a short one: the window is given opaque pixels only, so a back-end
// that blends what it is given over what it shows can never keep the old text under the new one.
TEST(EditorPaint, ANewStatusTextIsShownOnAnOpaqueGround) {
  edtest::editor_app e(800, 600);
  ASSERT_TRUE(e.app && e.g && e.editor());
  for (const char* text : {"Loaded the project /home/someone/Documents/a rather long project name.qx7p", "8a00/50"}) {
    {
      scopedlock lock(&e.g->GuiLock());
      e.editor()->SetStatus(text);
    }
    e.g->PaintPass();
  }
  EXPECT_EQ(see_through_pixels(&e.g->Shown()), 0u);
  std::string detail;
  EXPECT_TRUE(e.g->ShownEqualsFullRepaint(&detail, "mmeditor_paint", "status")) << detail;
}


// The suites' full repaint (editor_app::Repaint) shows what the paint path would: a short status text
// after a long one leaves nothing of the long one on the screen.
TEST(EditorPaint, TheFixturesFullRepaintLeavesNoOldPixels) {
  edtest::editor_app e(800, 600);
  ASSERT_TRUE(e.app && e.g && e.editor());
  for (const char* text : {"Loaded the project /home/someone/Documents/a rather long project name.qx7p", "8a00/50"}) {
    {
      scopedlock lock(&e.g->GuiLock());
      e.editor()->SetStatus(text);
    }
    e.Repaint();
  }
  std::string detail;
  EXPECT_TRUE(e.g->ShownEqualsFullRepaint(&detail, "mmeditor_paint", "fixture_repaint")) << detail;
}

}  // namespace
