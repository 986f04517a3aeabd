// Tests of imageviewport: fit modes, zoom limits, placing, and rendering with kept buffers.
#include <gtest/gtest.h>

#include "sos/vekpix/imageviewport.h"

namespace {

void expect_rect(const intrect& r, int x1, int y1, int x2, int y2) {
  EXPECT_EQ(r.x1, x1);
  EXPECT_EQ(r.y1, y1);
  EXPECT_EQ(r.x2, x2);
  EXPECT_EQ(r.y2, y2);
}

TEST(ImageViewport, FitModesGolden) {
  struct Case {
    int iw, ih, mode;
    int x1, y1, x2, y2;
    double zoom;
  } cases[] = {
      {400, 200, 0, 0, 25, 100, 75, 0.25},
      {50, 50, 0, 25, 25, 75, 75, 1},
      {50, 50, 2, 0, 0, 100, 100, 2},
      {50, 50, 3, 25, 25, 75, 75, 1},
  };
  for (const Case& c : cases) {
    imageviewport vp;
    vp.SetViewSize(100, 100);
    vp.SetImageSize(c.iw, c.ih);
    vp.SetZoomMode(c.mode);
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " mode " << c.mode);
    expect_rect(vp.dstrect, c.x1, c.y1, c.x2, c.y2);
    EXPECT_DOUBLE_EQ(vp.GetZoom(), c.zoom);
  }
}

TEST(ImageViewport, ZoomLimitsAndPlacing) {
  imageviewport vp;
  EXPECT_EQ(vp.zoommode, 1);
  EXPECT_EQ(vp.GetZoom(), 1);
  vp.SetViewSize(100, 100);
  vp.SetImageSize(400, 200);
  vp.SetZoom(1000);
  EXPECT_EQ(vp.GetZoom(), 256);
  vp.SetZoom(0);
  EXPECT_EQ(vp.GetZoom(), 1.0 / 256);
  expect_rect(vp.dstrect, 49, 49, 50, 50);  // at least 1 × 1, centred
  vp.SetZoom(1);
  // 400 × 200 at zoom 1 around the anchor (0, 0) with fractions 0.5: wider and higher than the view.
  expect_rect(vp.dstrect, -200, -100, 200, 100);
  vp.Pan(0.5, 0);  // still covering the view: stays where moved
  expect_rect(vp.dstrect, -150, -100, 250, 100);
  vp.Pan(-5, 0);  // a gap at the right: aligned to the right edge
  expect_rect(vp.dstrect, -300, -100, 100, 100);
  vp.Pan(3.5, 0);  // a gap at the left: pushed back to 0
  expect_rect(vp.dstrect, 0, -100, 400, 100);
  intpoint p;
  vp.ViewToImage(10, 10, &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 110);
}

TEST(ImageViewport, RenderShowsTheVisiblePartAndKeepsBuffers) {
  pixelimage src, view;
  ASSERT_EQ(src.Allocate(4, 2), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.Row(y)[x] = make_argb(x * 60, y * 100, 0, 255);
  ASSERT_EQ(view.Allocate(8, 8), 0);
  pixelimage scratch;
  heapbuffer weights;
  imageviewport vp(&scratch, &weights, nullptr);
  vp.SetZoomMode(0);
  vp.Render(&src, &view, false);
  // The 4 × 2 image keeps its size, centred; the rest is the white background.
  expect_rect(vp.dstrect, 2, 3, 6, 5);
  EXPECT_EQ(view.Row(0)[0], white_alpha(255));
  EXPECT_EQ(view.Row(3)[2], src.Row(0)[0]);
  EXPECT_EQ(view.Row(4)[5], src.Row(1)[3]);
  // A new view size re-applies the mode: fit the view doubles it.
  vp.SetZoomMode(2);
  ASSERT_EQ(view.Allocate(16, 16), 0);
  vp.Render(&src, &view, false);
  expect_rect(vp.dstrect, 0, 4, 16, 12);
  EXPECT_EQ(vp.GetZoom(), 4);
  EXPECT_EQ(view.Row(4)[0], src.Row(0)[0]);
  EXPECT_EQ(view.Row(11)[15], src.Row(1)[3]);
  // Fixed zoom 8 around the middle: only the middle of the image is visible, scaled.
  vp.SetAnchor(8, 8);
  vp.SetZoom(8);
  expect_rect(vp.dstrect, -8, 0, 24, 16);
  vp.Render(&src, &view, false);
  EXPECT_EQ(view.Row(0)[0], src.Row(0)[1]);
  EXPECT_EQ(view.Row(15)[15], src.Row(1)[2]);
  const uint8_t* kept = scratch.GetData();
  vp.Render(&src, &view, false);
  EXPECT_EQ(scratch.GetData(), kept);
}

}  // namespace
