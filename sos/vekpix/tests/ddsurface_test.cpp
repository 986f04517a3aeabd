// Tests of the memory surfaces: creation over pixels, validity, and clipped copies between surfaces.
#include <gtest/gtest.h>

#include "sos/vekpix/platform/ddsurface.h"

namespace {

TEST(DDSurface, CreateAndBlit) {
  ddsurface s;
  EXPECT_EQ(s.GetWidth(), 0);
  pixelimage img;
  ASSERT_EQ(img.Allocate(4, 3), 0);
  const argb zero = 0;
  img.Fill(&zero);
  EXPECT_EQ(s.CreateFromPixels(0, 10, img.pixels), 32);
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.CreateFromPixels(4, 3, nullptr), 32);
  ASSERT_EQ(s.CreateFromPixels(img.width, img.height, img.pixels), 0);
  EXPECT_EQ(s.GetWidth(), 4);
  EXPECT_EQ(s.GetHeight(), 3);
  // A surface holding red, copied into the image's surface, lands in the image's own memory.
  pixelimage red;
  ASSERT_EQ(red.Allocate(2, 2), 0);
  const argb r = make_argb(255, 0, 0, 255);
  red.Fill(&r);
  ddsurface rs;
  ASSERT_EQ(rs.CreateFromPixels(2, 2, red.pixels), 0);
  EXPECT_EQ(rs.BlitToSurface(&s, 3, -1, 0, 0, 2, 2), 0);  // clipped to one pixel
  EXPECT_EQ(img.Row(0)[3], r);
  EXPECT_EQ(img.Row(0)[2], 0u);
  EXPECT_EQ(img.Row(1)[3], 0u);
  EXPECT_EQ(rs.BlitToSurface(nullptr, 0, 0, 0, 0, 1, 1), 32);
  s.Release();
  EXPECT_EQ(rs.BlitToSurface(&s, 0, 0, 0, 0, 1, 1), 32);
  EXPECT_EQ(s.GetWidth(), 0);
  ddraw_surface* own = create_offscreen_surface(get_directdraw(), 5, 6);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->image.width, 5);
  delete own;
  EXPECT_EQ(create_offscreen_surface(nullptr, 5, 6), nullptr);
}

}  // namespace
