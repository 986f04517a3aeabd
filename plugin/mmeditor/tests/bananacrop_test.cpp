// The destination panel: a rectangle drawn on its display places the track (the size lock keeps the
// size), the position and size sliders key the placement at the current time, the zoom shows the
// parent's picture around the shrunken track, and while a job runs the controls change nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/tests/trackpanel_fixture.h"

namespace {

using tltest::timeline_app;
using tptest::click;
using tptest::ev;
using tptest::kSecond;
using tptest::panel_app;

constexpr const char* kSuite = "mmeditor_destination";

// The editor with the destination panel shown, bound to a picture track under a second track.
struct destination_app : panel_app {
  SrcEffDest* page = nullptr;
  bananacrop* panel = nullptr;
  editoritem* track = nullptr;
  timevanda* item = nullptr;
  destination_app() {
    page = dynamic_cast<SrcEffDest*>(editor()->GetSrcEffDest());
    EXPECT_NE(page, nullptr);
    if (!page) return;
    panel = page->GetDestination();
    Show(page);
    editoritem* backdrop = AddPicture(top, 96, 72);
    track = AddPicture(top, 64, 48);
    item = Item(track);
    EXPECT_TRUE(backdrop && track);
    MakeCurrent(track);
    Render();
    Repaint();
  }
  double Value(const char* name, ticks t = 2 * kSecond) {
    auto* f = dynamic_cast<i_float*>(item->FindTimedProperty(name));
    return f ? f->GetValueAt(t) : NAN;
  }
  void Key(const char* name, double v, ticks t = 2 * kSecond) {
    auto* f = dynamic_cast<i_float*>(item->FindTimedProperty(name));
    ASSERT_NE(f, nullptr) << name;
    scopedlock lock(&g->GuiLock());
    ASSERT_EQ(f->SetKeyframe(t, v), K_OK);
  }
  // A rectangle drawn on the display from a to b (display coordinates) with the mouse.
  void DrawRect(gfxpoint a, gfxpoint b) {
    const gfxrect d = Screen(panel->GetDisplay());
    const int32_t x1 = d.left + a.x, y1 = d.top + a.y, x2 = d.left + b.x, y2 = d.top + b.y;
    g->Play({ev(GE_MOUSE_MOVE, x1, y1), ev(GE_MOUSE_DOWN, x1, y1), ev(GE_MOUSE_MOVE, (x1 + x2) / 2, (y1 + y2) / 2),
             ev(GE_MOUSE_MOVE, x2, y2), ev(GE_MOUSE_UP, x2, y2)});
  }
  // The slider's knob placed by hand at an offset from its centre (pixels; positive right or up) and
  // handed to the panel as a knob's release does.
  void MoveSlider(slider* s, int32_t length, int32_t offset) {
    scopedlock lock(&g->GuiLock());
    const bool vertical = s->IsVertical();
    s->SetSize(vertical ? 14 : length, vertical ? length : 14);
    trackpanel::CentreSlider(g, s);
    const int32_t centre = (length - 14) / 2;
    if (vertical) s->SetVerticalRange(length, 14, centre - offset);
    else s->SetHorizontalRange(length, 14, centre + offset);
    panel->Input(s);
  }
};

TEST(Destination, ADrawnRectanglePlacesTheTrackAndTheLockKeepsItsSize) {
  destination_app a;
  a.SetTime(2 * kSecond);
  a.Repaint();
  ASSERT_TRUE(a.panel->GetDisplayBox().IsNotEmpty());
  ASSERT_TRUE(a.panel->GetSourceRect().IsNotEmpty());
  a.g->WriteShownPng(kSuite, "destination.png");
  // With the lock: the track's centre goes to the rectangle's centre, its size stays.
  click(a.g, a.panel->GetLockSizeToggle());
  ASSERT_TRUE(a.panel->IsSizeLocked());
  a.Repaint();
  a.DrawRect(gfxpoint(10, 10), gfxpoint(50, 30));
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionX"), 30);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionY"), 20);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 1);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeY"), 1);
  EXPECT_TRUE(dynamic_cast<primitive*>(a.item->FindTimedProperty("qx7_OutputPositionX"))->HasKeyAt(2 * kSecond));
  EXPECT_STREQ(timeline_app::Strip(a.track)->GetVariableName(), "qx7_OutputPositionX");
  // Without it: the source fitted into the rectangle gives the size (20 of 48 rows here).
  click(a.g, a.panel->GetLockSizeToggle());
  ASSERT_FALSE(a.panel->IsSizeLocked());
  a.Repaint();
  a.DrawRect(gfxpoint(100, 40), gfxpoint(140, 60));
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionX"), 120);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionY"), 50);
  EXPECT_NEAR(a.Value("qx7_OutputSizeX"), 20.0 / 48, 1.0 / 64);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeY"), a.Value("qx7_OutputSizeX"));
  // A click draws no rectangle: nothing changes.
  a.Repaint();
  a.DrawRect(gfxpoint(70, 70), gfxpoint(70, 70));
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionX"), 120);
}

TEST(Destination, SlidersKeyThePlacementAndAQuarterSpanUpScalesBothSizesByAQuarter) {
  destination_app a;
  a.SetTime(2 * kSecond);
  a.Key("qx7_OutputSizeX", 0.8);
  a.Key("qx7_OutputSizeY", 0.4);
  a.Key("qx7_OutputPositionX", 10);
  a.Key("qx7_OutputPositionY", 10);
  a.MoveSlider(a.panel->GetSizeSlider(), 114, 25);  // span 100, a quarter up
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 1.0);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeY"), 0.5);
  a.MoveSlider(a.panel->GetSizeSlider(), 114, -50);  // all the way down halves them
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 0.5);
  // No free span: nothing to scale by, nothing changes.
  a.MoveSlider(a.panel->GetSizeSlider(), 14, 0);
  {
    scopedlock lock(&a.g->GuiLock());
    a.panel->GetSizeSlider()->SetVerticalRange(14, 14, 0);
    a.panel->Input(a.panel->GetSizeSlider());
  }
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 0.5);
  EXPECT_TRUE(std::isfinite(a.Value("qx7_OutputSizeY")));
  // Position: right adds, up subtracts (y runs downwards).
  a.MoveSlider(a.panel->GetPosXSlider(), 214, 7);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionX"), 17);
  a.MoveSlider(a.panel->GetPosYSlider(), 214, 7);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputPositionY"), 3);
  // The zoom slider sets how far the display zooms back.
  a.MoveSlider(a.panel->GetZoomSlider(), 214, -50);
  EXPECT_NEAR(a.panel->GetZoomBack(), 0.75, 0.01);
}

TEST(Destination, ADragOfTheSizeKnobUpwardEnlargesTheTrack) {
  destination_app a;
  a.SetTime(2 * kSecond);
  a.Key("qx7_OutputSizeX", 0.5);
  a.Key("qx7_OutputSizeY", 0.5);
  a.Refresh();
  slider* size = a.panel->GetSizeSlider();
  gadget* knob = size->GetKnob();
  ASSERT_NE(knob, nullptr);
  const gfxrect k = timeline_app::Screen(knob);
  ASSERT_TRUE(k.IsValid());
  const int32_t x = (k.left + k.right) / 2, y = (k.top + k.bottom) / 2;
  a.g->Play({ev(GE_MOUSE_MOVE, x, y), ev(GE_MOUSE_DOWN, x, y), ev(GE_MOUSE_MOVE, x, y - 10),
             ev(GE_MOUSE_MOVE, x, y - 20), ev(GE_MOUSE_UP, x, y - 20)});
  EXPECT_GT(a.Value("qx7_OutputSizeX"), 0.5);
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), a.Value("qx7_OutputSizeY"));
  // The knob is back in the middle for the next move.
  a.Refresh();
  int32_t offset = -1, span = 0;
  EXPECT_EQ(trackpanel::GetSliderOffset(a.g, size, &offset, &span), K_OK);
  EXPECT_EQ(offset, 0);
}

TEST(Destination, TheZoomShowsWhereTheTrackLiesInItsParentAroundTheShrunkenBox) {
  destination_app a;
  // The track lies 60 pixels right of its parent's middle.
  a.Key("qx7_OutputPositionX", 60, 0);
  a.MoveSlider(a.panel->GetZoomSlider(), 214, -50);
  a.Render();
  a.Repaint();
  a.g->WriteShownPng(kSuite, "destination_zoomed.png");
  const intrect box = a.panel->GetDisplayBox();
  ASSERT_TRUE(box.IsNotEmpty());
  EXPECT_LT(box.GetWidth(), 64);
  EXPECT_NEAR(box.GetWidth(), 64 * a.panel->GetZoomBack(), 1);
  // The parent's preview at the box's zoom: the grey picture of the track where it lies in the parent,
  // right of the box; far from it, the display's background.
  const gfxrect d = timeline_app::Screen(a.panel->GetDisplay());
  const pixelimage& shown = a.g->Shown();
  argb background = 0;
  a.panel->GetDisplay()->GetBackgroundColor(&background);
  const double zoom = static_cast<double>(box.GetWidth()) / 64;
  const int32_t y = d.top + (box.y1 + box.y2) / 2;
  const int32_t ghost = d.left + (box.x1 + box.x2) / 2 + static_cast<int32_t>(60 * zoom);
  EXPECT_NE(shown.Row(y)[ghost - static_cast<int32_t>(12 * zoom)] & 0x00FFFFFFu, background & 0x00FFFFFFu);
  EXPECT_EQ(shown.Row(d.top + 1)[d.left + 1] & 0x00FFFFFFu, background & 0x00FFFFFFu);
}

TEST(Destination, WhileAJobRunsTheControlsChangeNothing) {
  destination_app a;
  a.SetTime(2 * kSecond);
  a.Key("qx7_OutputSizeX", 0.8);
  a.Repaint();
  a.editor()->BeginJob();
  a.DrawRect(gfxpoint(10, 10), gfxpoint(50, 30));
  a.MoveSlider(a.panel->GetSizeSlider(), 114, 25);
  {
    scopedlock lock(&a.g->GuiLock());
    a.panel->Input(a.panel->GetLockSizeToggle());
    a.panel->Input(a.panel->GetKeyDelButton());
  }
  a.editor()->EndJob();
  EXPECT_DOUBLE_EQ(a.Value("qx7_OutputSizeX"), 0.8);
  EXPECT_FALSE(a.panel->IsSizeLocked());
  EXPECT_TRUE(dynamic_cast<primitive*>(a.item->FindTimedProperty("qx7_OutputSizeX"))->HasKeyAt(2 * kSecond));
  EXPECT_NE(a.Value("qx7_OutputPositionX"), 30);
}

TEST(Destination, AnEffectTrackHasNoPlacementSliders) {
  destination_app a;
  editoritem* effect = a.Add(a.track, 0, 5 * kSecond, "viff_negrgb");
  a.MakeCurrent(effect);
  a.Render();
  for (slider* s : {a.panel->GetPosXSlider(), a.panel->GetPosYSlider(), a.panel->GetSizeSlider(), a.panel->GetZoomSlider()}) {
    gfxrect r;
    s->GetRect(&r);
    EXPECT_FALSE(r.IsValid()) << s->GetName();
  }
  a.g->WriteShownPng(kSuite, "destination_effect.png");
}

}  // namespace
