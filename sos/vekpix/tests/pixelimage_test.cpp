// Tests of pixelimage memory, views, cropping, copying and the whole-image channel operations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/ktext/kresult.h"

namespace {

// Pixel (x, y) = y × 256 + x, alpha 0xA0: every pixel distinct.
void fill_pattern(pixelimage& img) {
  // Pixels stay distinct while the width is at most 256. At x = 256 the value would equal that of
  // pixel 0 in the next row, and tests that tell pixels apart by value would stop working.
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) img.Row(y)[x] = 0xA0000000u | static_cast<argb>(y * 256 + x);
  }
}

// Expected value for the pixel fill_pattern wrote at (x, y), for example pattern(2, 1) =
// 0xA0000102. The two formulas must stay the same, or the tests compare against the wrong picture.
argb pattern(int x, int y) { return 0xA0000000u | static_cast<argb>(y * 256 + x); }

// The empty state is a 1 × 1 image whose pixels pointer refers to the pixel inside the object
// itself, with value 0. Code may therefore read pixels[0] of an empty image without a null check.
void expect_empty(const pixelimage& img) {
  EXPECT_EQ(img.width, 1);
  EXPECT_EQ(img.height, 1);
  EXPECT_EQ(img.pixels, &img.inlinepixel);
  EXPECT_EQ(img.pixels[0], 0u);
}

// Takes one object through its states in order. Each step relies on what the step before left
// behind, so the blocks cannot be reordered.
TEST(PixelImage, ConstructAndAllocate) {
  pixelimage img;
  expect_empty(img);
  EXPECT_EQ(img.stride, 0);
  EXPECT_EQ(img.user, nullptr);

  ASSERT_EQ(img.Allocate(100, 100), VX_OK);
  EXPECT_EQ(img.stride, 100);
  img.Row(0)[0] = 0x12345678u;
  img.SetCentre(1, 2, 3);
  const argb* block = img.pixels;
  ASSERT_EQ(img.Allocate(4, 4), VX_OK);  // keeps the larger block, not cleared
  EXPECT_EQ(img.pixels, block);
  EXPECT_EQ(img.stride, 4);
  EXPECT_EQ(img.pixels[0], 0x12345678u);
  // Filled with 9 so that the zeros below prove two things: GetCentre wrote its output, and the
  // second Allocate reset the centre that had been set to (1, 2, 3).
  realpoint c(9, 9, 9);
  img.GetCentre(&c);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.z, 0);

  // A refused size does not keep the former picture: the image falls back to the empty state.
  EXPECT_EQ(img.Allocate(0, 5), VX_NOMEM);
  expect_empty(img);
  EXPECT_EQ(img.Allocate(5, -1), VX_NOMEM);
  expect_empty(img);

  // Exactly 3 × 2 pixels supplied by the caller. The array lives on the stack, so Free may only
  // let go of it and return to the inline pixel.
  argb external[6] = {};
  ASSERT_EQ(img.Allocate(3, 2, external), VX_OK);
  EXPECT_EQ(img.pixels, external);
  img.Free();
  expect_empty(img);
}

// Each side may be at most 16384. The larger pairs also catch arithmetic that wraps: 65536 × 65536
// is 2^32, which is 0 in 32 bits, and 46341 × 46341 = 2147488281 lies just above INT32_MAX.
TEST(PixelImage, HugeSizesFailAsOutOfMemory) {
  pixelimage img;
  struct size_case {
    int w, h;
  } refused[] = {{16385, 1}, {1, 16385}, {65536, 65536}, {INT32_MAX, INT32_MAX}, {46341, 46341}};
  for (const auto& c : refused) {
    EXPECT_EQ(img.Allocate(c.w, c.h), VX_NOMEM) << c.w << "x" << c.h;
    expect_empty(img);
  }
  uint64_t bytes = 0;
  // The largest accepted size needs 2^30 bytes at the default of 4 bytes per pixel. The optional
  // last argument replaces that 4, so 16384 × 2 at 3 bytes gives 98304.
  EXPECT_EQ(check_image_size(16384, 16384, &bytes), VX_OK);
  EXPECT_EQ(bytes, 16384ull * 16384ull * 4);
  EXPECT_EQ(check_image_size(16384, 2, &bytes, 3), VX_OK);
  EXPECT_EQ(bytes, 16384ull * 2 * 3);
  EXPECT_EQ(check_image_size(0, 1), VX_NOMEM);
}

TEST(PixelImage, CropAndViews) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(10, 10), VX_OK);
  fill_pattern(img);
  pixelimage view;
  view.ViewOf(&img);
  // Right and bottom are exclusive and the rectangle is clipped to the image, so -5 to 3 leaves
  // columns and rows 0 to 2. The view keeps the stride of 10 because it still walks the rows of
  // img.
  const intrect r(-5, -5, 3, 3);
  ASSERT_EQ(view.Crop(&r), VX_OK);
  EXPECT_EQ(view.width, 3);
  EXPECT_EQ(view.height, 3);
  EXPECT_EQ(view.stride, 10);
  EXPECT_EQ(view.pixels, img.pixels);
  // Starts at x = 12, beyond the view's width of 3. A crop with no overlap fails and leaves the
  // view as it was.
  const intrect outside(12, 0, 20, 5);
  EXPECT_EQ(view.Crop(&outside), VX_FAIL);
  EXPECT_EQ(view.width, 3);
  const intrect inner(1, 1, 3, 3);  // narrows the view further
  ASSERT_EQ(view.Crop(&inner), VX_OK);
  EXPECT_EQ(view.Row(0)[0], pattern(1, 1));
  EXPECT_EQ(view.Row(1)[1], pattern(2, 2));
}

TEST(PixelImage, CopyToAndCopyPixelsClipToDestination) {
  pixelimage src;
  ASSERT_EQ(src.Allocate(6, 5), VX_OK);
  fill_pattern(src);
  pixelimage strided;
  strided.ViewOf(&src);
  // Selects 4 × 3 pixels starting at (1, 1). The view still has stride 6, while the copy is packed
  // to stride 4, so CopyTo has to go row by row.
  const intrect r(1, 1, 5, 4);
  ASSERT_EQ(strided.Crop(&r), VX_OK);
  pixelimage copy;
  ASSERT_EQ(strided.CopyTo(&copy), VX_OK);
  EXPECT_EQ(copy.width, 4);
  EXPECT_EQ(copy.stride, 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(copy.Row(y)[x], pattern(x + 1, y + 1));

  // A smaller destination inside a guarded buffer: nothing beyond it is written.
  std::vector<argb> guard(64, 0xDEADBEEFu);
  pixelimage small;
  ASSERT_EQ(small.Allocate(2, 2, guard.data() + 8), VX_OK);
  // One spare pixel per row: row 0 lies at guard[8] and [9], the gap at [10], row 1 at [11] and
  // [12]. A copy that ignored the destination's stride or size would hit the gap or the pixels
  // after it.
  small.stride = 3;
  src.CopyPixels(&small);
  EXPECT_EQ(guard[8], pattern(0, 0));
  EXPECT_EQ(guard[9], pattern(1, 0));
  EXPECT_EQ(guard[10], 0xDEADBEEFu);
  EXPECT_EQ(guard[11], pattern(0, 1));
  EXPECT_EQ(guard[12], pattern(1, 1));
  for (size_t i = 13; i < guard.size(); ++i) EXPECT_EQ(guard[i], 0xDEADBEEFu) << i;
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(guard[i], 0xDEADBEEFu) << i;
}

TEST(PixelImage, PasteInto) {
  pixelimage src;
  ASSERT_EQ(src.Allocate(4, 4), VX_OK);
  fill_pattern(src);
  pixelimage dst;
  ASSERT_EQ(dst.Allocate(10, 10), VX_OK);
  // Allocate does not clear its memory, so the zeros expected outside the pasted area have to be
  // written first.
  const argb zero = 0;
  dst.Fill(&zero);
  const intpoint at(-2, 8);
  ASSERT_EQ(src.PasteInto(&dst, &at), VX_OK);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      // Pasting at (-2, 8) cuts off source columns 0 and 1 and rows 2 and 3. What remains lands in
      // the bottom left corner: destination (0, 8) receives source (2, 0).
      const argb want = (x < 2 && y >= 8) ? pattern(x + 2, y - 8) : 0;
      EXPECT_EQ(dst.Row(y)[x], want) << x << "," << y;
    }
  }
  const intpoint right(10, 0);
  EXPECT_EQ(src.PasteInto(&dst, &right), VX_FAIL);
  // Adding the source width of 4 to this x would overflow an int. The call must still report that
  // nothing overlaps.
  const intpoint far(INT32_MAX - 1, INT32_MIN + 1);
  EXPECT_EQ(src.PasteInto(&dst, &far), VX_FAIL);
  ASSERT_EQ(src.PasteIntoAtOrigin(&dst), VX_OK);
  EXPECT_EQ(dst.Row(3)[3], pattern(3, 3));
  EXPECT_EQ(dst.Row(4)[4], 0u);
}

TEST(PixelImage, SwapRBAndLoadRgb24) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(3, 3), VX_OK);
  const argb c = 0x10203040u;
  img.Fill(&c);
  pixelimage out;
  const intrect r(1, 1, 9, 9);
  ASSERT_EQ(img.CopyRegionSwapRB(&out, &r), VX_OK);
  EXPECT_EQ(out.width, 2);
  // 0x20 and 0x40 change places, and the alpha of 0x10 is replaced by 255.
  EXPECT_EQ(out.Row(1)[1], 0xFF403020u);
  const intrect none(5, 5, 9, 9);
  EXPECT_EQ(img.CopyRegionSwapRB(&out, &none), VX_FAIL);

  // Rows of 2 × 3 bytes follow each other without padding, so row 1 starts at byte 6. The first
  // byte of each triple becomes red.
  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(img.LoadRgb24(rgb, 2, 2), VX_OK);
  EXPECT_EQ(img.Row(0)[0], 0xFF010203u);
  EXPECT_EQ(img.Row(1)[1], 0xFF0A0B0Cu);
  EXPECT_EQ(img.LoadRgb24(nullptr, 2, 2), VX_BADARG);
  EXPECT_EQ(img.LoadRgb24(rgb, 0, 2), VX_BADARG);
  // Too wide, and reported as VX_FAIL where Allocate itself says VX_NOMEM. The array holds just 12
  // bytes, so the size must be refused before the source is read.
  EXPECT_EQ(img.LoadRgb24(rgb, 20000, 1), VX_FAIL);
}

// A 3 × 2 view of a 5-wide image: operations must stay inside the view.
struct strided_fixture {
  pixelimage base;
  pixelimage view;
  strided_fixture() {
    // EXPECT rather than ASSERT, because the fatal assertions return from the function and cannot
    // be used in a constructor.
    EXPECT_EQ(base.Allocate(5, 4), VX_OK);
    fill_pattern(base);
    view.ViewOf(&base);
    const intrect r(1, 1, 4, 3);
    EXPECT_EQ(view.Crop(&r), VX_OK);
  }
  // Pixels of base outside the view keep the pattern.
  void expect_outside_untouched() const {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        if (!(x >= 1 && x < 4 && y >= 1 && y < 3)) {
          EXPECT_EQ(base.Row(y)[x], pattern(x, y)) << x << "," << y;
        }
      }
    }
  }
};

TEST(PixelImage, ChannelOperationsOnStridedView) {
  {
    strided_fixture f;
    const argb c = 0x11223344u;
    f.view.Fill(&c);
    f.expect_outside_untouched();
    // Base (3, 2) is the view's last pixel, (2, 1), so the fill reached the far corner.
    EXPECT_EQ(f.base.Row(2)[3], c);
    f.view.SetAlpha(0x1FF);
    EXPECT_EQ(f.base.Row(1)[1], 0xFF223344u);
    f.view.InvertAlpha();
    EXPECT_EQ(f.base.Row(1)[1], 0x00223344u);
    // The alpha sum is clamped, not wrapped: 0 + 300 gives 255, then 255 - 100 gives 155, and
    // INT32_MIN brings it to 0.
    f.view.AddAlpha(300);
    EXPECT_EQ(f.base.Row(1)[1] >> 24, 255u);
    f.view.AddAlpha(-100);
    EXPECT_EQ(f.base.Row(1)[1] >> 24, 155u);
    f.view.AddAlpha(INT32_MIN);
    EXPECT_EQ(f.base.Row(2)[2] >> 24, 0u);
    f.expect_outside_untouched();
  }
  {
    strided_fixture f;
    f.view.FlipHorizontal();
    EXPECT_EQ(f.base.Row(1)[1], pattern(3, 1));
    EXPECT_EQ(f.base.Row(1)[2], pattern(2, 1));
    EXPECT_EQ(f.base.Row(2)[3], pattern(1, 2));
    // Undoes the first flip, so that the vertical flip is checked on the original pattern. The
    // view has two rows, which simply change places.
    f.view.FlipHorizontal();
    f.view.FlipVertical();
    EXPECT_EQ(f.base.Row(1)[1], pattern(1, 2));
    EXPECT_EQ(f.base.Row(2)[3], pattern(3, 1));
    f.view.FlipVertical();
    f.expect_outside_untouched();
  }
  pixelimage one;
  ASSERT_EQ(one.Allocate(1, 3), VX_OK);
  fill_pattern(one);
  one.FlipHorizontal();
  EXPECT_EQ(one.Row(2)[0], pattern(0, 2));
}

TEST(PixelImage, Deinterlace) {
  pixelimage img;
  ASSERT_EQ(img.Allocate(1, 1), VX_OK);
  // With both neighbours equal to the row itself, FF becomes 65025 >> 8 = FE, 80 becomes 7F and 01
  // becomes 00. Alpha is filtered like the colours.
  img.pixels[0] = 0xFFFF8001u;
  img.Deinterlace(false);  // the row stands in for both neighbours: (v × 255) >> 8
  EXPECT_EQ(img.pixels[0], 0xFEFE7F00u);

  ASSERT_EQ(img.Allocate(2, 4), VX_OK);
  const argb rows[4] = {0x00000000u, 0x10101010u, 0xFFFFFFFFu, 0x40404040u};
  for (int y = 0; y < 4; ++y) img.Row(y)[0] = img.Row(y)[1] = rows[y];
  img.Deinterlace(true);  // rows 1 and 3 rewritten
  EXPECT_EQ(img.Row(0)[0], rows[0]);
  // The row above weighs 128 and the row below 127, so this gives 32385 >> 8 = 126. The row's own
  // value of 0x10 plays no part.
  EXPECT_EQ(img.Row(1)[1], ((255u * 127 + 0 * 128) >> 8) * 0x01010101u);
  EXPECT_EQ(img.Row(2)[0], rows[2]);
  EXPECT_EQ(img.Row(3)[0], ((0x40u * 127 + 255u * 128) >> 8) * 0x01010101u);  // bottom: itself below
}

TEST(PixelImage, YuvConversionOfImage) {
  strided_fixture f;
  const argb black = 0xFF000000u, white = 0xFFFFFFFFu;
  f.view.Fill(&black);
  f.view.Row(1)[2] = white;
  f.view.RgbToYuv();
  EXPECT_EQ(f.base.Row(1)[1], 0xFF108080u);  // alpha 255, Y 16, V 128, U 128
  EXPECT_EQ((f.base.Row(2)[3] >> 16) & 0xFF, 235u);
  f.expect_outside_untouched();
  f.view.YuvToRgb();
  EXPECT_EQ(f.base.Row(1)[1], 0xFF101010u);  // not an exact inverse
  // The row conversion must give the same result as the single-pixel functions applied one after
  // the other.
  EXPECT_EQ(f.base.Row(2)[3], ayuv_to_argb(argb_to_ayuv(white)));
  f.expect_outside_untouched();
}

}  // namespace
