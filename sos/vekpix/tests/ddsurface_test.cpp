// Tests of the memory surfaces: creation over pixels, bitmaps and icons, validity, clipped copies.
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

namespace {

TEST(DDSurface, FromBitmapIntoAnImagesOwnPixels) {
  // A pixel image filled with 0, made into a surface, receives a copy of a surface holding a red bitmap.
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 2), 0);
  const argb zero = 0;
  img.Fill(&zero);
  ddsurface target;
  ASSERT_EQ(target.CreateFromPixels(3, 2, img.pixels), 0);
  gdi_bitmap* red = create_gdi_bitmap(3, 2, 32);
  ASSERT_NE(red, nullptr);
  const argb r = make_argb(255, 0, 0, 255);
  red->pixels.Fill(&r);
  ddsurface holder;
  ASSERT_EQ(holder.CreateFromBitmap(red), 0);
  delete_gdi_bitmap(red);  // the surface holds its own copy
  EXPECT_EQ(holder.GetWidth(), 3);
  EXPECT_EQ(holder.GetHeight(), 2);
  ASSERT_EQ(holder.BlitToSurface(&target, 0, 0, 0, 0, 3, 2), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(argb_red(img.Row(y)[x]), 255u);

  // A monochrome bitmap copies as black and white.
  gdi_bitmap* mono = create_gdi_bitmap(2, 1, 1);
  ASSERT_NE(mono, nullptr);
  mono->pixels.Row(0)[1] = 0xFFFFFFFFu;
  ddsurface m;
  ASSERT_EQ(m.CreateFromBitmap(mono), 0);
  ASSERT_EQ(m.BlitToSurface(&target, 0, 0, 0, 0, 2, 1), 0);
  EXPECT_EQ(img.Row(0)[0], 0xFF000000u);
  EXPECT_EQ(img.Row(0)[1], 0xFFFFFFFFu);
  delete_gdi_bitmap(mono);

  // Bad bitmaps fail with 1 and leave the surface invalid; blits without a context give 32.
  ddsurface bad;
  EXPECT_EQ(bad.CreateFromBitmap(nullptr), 1);
  gdi_bitmap* other_type = create_gdi_bitmap(2, 2, 32);
  other_type->type = 1;
  EXPECT_EQ(bad.CreateFromBitmap(other_type), 1);
  delete_gdi_bitmap(other_type);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(holder.BlitTo(nullptr, 0, 0, 0, 0, 1, 1), 32);
  EXPECT_EQ(bad.BlitFrom(nullptr, 0, 0, 0, 0, 1, 1), 32);
  EXPECT_EQ(create_gdi_bitmap(0, 5, 32), nullptr);
  EXPECT_EQ(create_gdi_bitmap(5, 5, 24), nullptr);
}

TEST(DDSurface, BlitToAndFromAContext) {
  ddsurface s;
  pixelimage img;
  ASSERT_EQ(img.Allocate(4, 4), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) img.Row(y)[x] = static_cast<argb>(y * 4 + x);
  ASSERT_EQ(s.CreateFromPixels(4, 4, img.pixels), 0);
  gdi_bitmap* bmp = create_gdi_bitmap(2, 2, 32);
  ASSERT_NE(bmp, nullptr);
  gdi_dc* dc = create_compatible_dc();
  ASSERT_NE(dc, nullptr);
  select_gdi_bitmap(dc, bmp);
  ASSERT_EQ(s.BlitTo(dc, 0, 0, 2, 1, 2, 2), 0);
  EXPECT_EQ(bmp->pixels.Row(0)[0], 6u);
  EXPECT_EQ(bmp->pixels.Row(1)[1], 11u);
  ASSERT_EQ(s.BlitFrom(dc, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(img.Row(0)[0], 6u);
  EXPECT_EQ(img.Row(1)[1], 11u);
  // A context without a selected bitmap has nothing to copy.
  EXPECT_EQ(gdi_bitmap_info{}.width, 0);
  select_gdi_bitmap(dc, nullptr);
  EXPECT_EQ(s.BlitFrom(dc, 0, 0, 0, 0, 2, 2), 1);
  delete_gdi_dc(dc);
  delete_gdi_bitmap(bmp);
  // Overlapping copies within one surface move the block as a whole.
  ddsurface same;
  ASSERT_EQ(same.CreateFromPixels(4, 4, img.pixels), 0);
  const argb row0[4] = {img.Row(0)[0], img.Row(0)[1], img.Row(0)[2], img.Row(0)[3]};
  ASSERT_EQ(same.BlitToSurface(&same, 1, 1, 0, 0, 3, 3), 0);
  EXPECT_EQ(img.Row(1)[1], row0[0]);
  EXPECT_EQ(img.Row(1)[3], row0[2]);
}

TEST(DDSurface, FromIcon) {
  // A monochrome icon: a 32 × 64 mask holding the AND half over the XOR half makes a 32 × 32 surface.
  gdi_icon mono;
  mono.mask = create_gdi_bitmap(32, 64, 1);
  ASSERT_NE(mono.mask, nullptr);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) mono.mask->pixels.Row(y)[x] = x < 16 ? 0xFFFFFFFFu : 0;  // left: keep target
  mono.mask->pixels.Row(32 + 5)[20] = 0xFFFFFFFFu;                                       // one inverted pixel
  gdi_iconinfo info;
  ASSERT_TRUE(get_icon_info(&mono, &info));
  ddsurface s;
  ASSERT_EQ(s.CreateFromIcon(&info, &mono), 0);
  EXPECT_EQ(s.GetWidth(), 32);
  EXPECT_EQ(s.GetHeight(), 32);
  pixelimage out;
  ASSERT_EQ(out.Allocate(32, 32), 0);
  ddsurface view;
  ASSERT_EQ(view.CreateFromPixels(32, 32, out.pixels), 0);
  ASSERT_EQ(s.BlitToSurface(&view, 0, 0, 0, 0, 32, 32), 0);
  EXPECT_EQ(out.Row(5)[20], 0xFFFFFFFFu);
  EXPECT_EQ(out.Row(5)[21], 0u);
  delete_gdi_bitmap(mono.mask);

  // A colour icon with alpha is blended over the (black) surface by its alpha.
  gdi_icon colour;
  colour.mask = create_gdi_bitmap(2, 2, 1);
  colour.colour = create_gdi_bitmap(2, 2, 32);
  colour.colour->pixels.Row(0)[0] = make_argb(255, 255, 255, 255);
  colour.colour->pixels.Row(0)[1] = make_argb(0, 0, 200, 0);
  ASSERT_TRUE(get_icon_info(&colour, &info));
  ASSERT_EQ(s.CreateFromIcon(&info, &colour), 0);
  EXPECT_EQ(s.GetHeight(), 2);
  ASSERT_EQ(s.BlitToSurface(&view, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(out.Row(0)[0], make_argb(255, 255, 255, 255));
  EXPECT_EQ(argb_blue(out.Row(0)[1]), 0u);
  delete_gdi_bitmap(colour.mask);
  delete_gdi_bitmap(colour.colour);

  // Bad icons give 32.
  EXPECT_EQ(s.CreateFromIcon(nullptr, &colour), 32);
  gdi_iconinfo no_mask;
  EXPECT_EQ(s.CreateFromIcon(&no_mask, &colour), 32);
  EXPECT_FALSE(get_icon_info(nullptr, &info));
}

}  // namespace
