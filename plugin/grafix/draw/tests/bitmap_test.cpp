// Bitmaps: pixels, draw modes, the dirty rectangle, copies over views, scaling and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/a_classmember.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/tests/grafix_fixture.h"
#include "sos/vekpix/renderbands.h"

using gtest_grafix::made;
using gtest_grafix::made_bitmap;

namespace {
// Fills a bitmap with distinct pixels: alpha 0xFF, red x, green y, blue x + y.
void number_pixels(bitmap* b) {
  // Writes through the raw row pointer, so neither the draw mode nor the dirty rectangle takes
  // part.
  for (int32_t y = 0; y < b->Height(); y++)
    for (int32_t x = 0; x < b->Width(); x++) b->GetImage()->Row(y)[x] = make_argb(x, y, x + y, 0xFF);
}
}  // namespace

TEST(Bitmap, AllocationAndItsRefusals) {
  made b("bitmap");
  bitmap* bm = b.as<bitmap>();
  ASSERT_NE(bm, nullptr);
  EXPECT_FALSE(bm->HasPixels());
  EXPECT_EQ(bm->Invalid(), 1);
  struct row {
    int32_t w, h, result;
  };
  // The refused sizes come first, while the bitmap is still empty, so HasPixels must stay false
  // until the last row. The width of 16385 fails on its own length: with a height of 2 it has far
  // fewer pixels than the 700 x 500 bitmap used further down.
  for (const row& r : {row{0, 5, K_NOMEM}, row{5, -1, K_NOMEM}, row{16385, 2, K_NOMEM}, row{3, 2, K_OK}}) {
    EXPECT_EQ(bm->AllocatePixels(r.w, r.h), r.result) << r.w << " x " << r.h;
    EXPECT_EQ(bm->HasPixels(), r.result == K_OK);
  }
  gfxrect rect;
  EXPECT_TRUE(*bm->GetRect(&rect) == gfxrect(0, 0, 3, 2));

  a_classmember init;
  // The same allocation reached by method name, with the size in a point. A zero width is answered
  // with K_BADARG here, while AllocatePixels itself answers K_NOMEM.
  init.SetName("Initialize");
  made size("point"), result("result");
  (void)size.ref.member->SetMemberInt("X", 0);
  (void)size.ref.member->SetMemberInt("Y", 4);
  (void)bm->CallMethod(nullptr, &init, size.ref.member, result.ref.member);
  EXPECT_EQ(gtest_grafix::int_of(result.ref.member), K_BADARG);
  (void)size.ref.member->SetMemberInt("X", 6);
  (void)bm->CallMethod(nullptr, &init, size.ref.member, result.ref.member);
  EXPECT_EQ(gtest_grafix::int_of(result.ref.member), K_OK);
  // The second call worked on a bitmap that already held 3 x 2 pixels, so the new size replaces
  // the old one.
  EXPECT_EQ(bm->Width(), 6);
  EXPECT_EQ(bm->Height(), 4);
}

TEST(Bitmap, DrawModesAndTheDirtyRectangle) {
  // One write: fg is the colour of the drawing surface, pixel what the bitmap holds before, colour
  // what is written and result what must be there afterwards.
  struct row {
    int32_t mode;
    argb fg, pixel, colour, result;
  };
  // Modes 4 and 5 compare alpha and then store the written colour whole: over 0x0A, mode 4 accepts
  // 0x0B and mode 5 accepts 0x09. An equal alpha changes nothing in either.
  const row rows[] = {
      {0, 0xFF000000u, 0xFF000000u, 0x80FF0000u, 0x80FF0000u},
      {7, 0xFF000000u, 0xFF000000u, 0x80FF0000u, 0x80FF0000u},  // unknown modes copy
      {2, 0xFF000000u, 0xFF000000u, 0x80FF0000u, 0xFF7F0000u},  // (255 × 128) >> 8, alpha kept
      {2, 0xFF000000u, 0x40102030u, 0x00FF0000u, 0x40102030u},  // alpha 0: nothing
      {1, 0xFF00FF00u, 0xFF000000u, 0x80FF0000u, 0xFF007F00u},  // tint: the surface colour
      {3, 0x80FFFFFFu, 0xFF000000u, 0x00FF0000u, 0xFF7F0000u},  // weight from the surface colour
      {3, 0x00FFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF000000u},
      {4, 0xFF000000u, 0x0A000000u, 0x0AFFFFFFu, 0x0A000000u},  // not more opaque
      {4, 0xFF000000u, 0x0A000000u, 0x0BFFFFFFu, 0x0BFFFFFFu},
      {5, 0xFF000000u, 0x0A000000u, 0x09FFFFFFu, 0x09FFFFFFu},
      {5, 0xFF000000u, 0x0A000000u, 0x0AFFFFFFu, 0x0A000000u},
  };
  made_bitmap b(4, 4);
  made drawing("surface");
  surface* d = drawing.as<surface>();
  for (const row& r : rows) {
    // Set directly, so that no row depends on the result of the row before it.
    b.get()->GetImage()->Row(1)[2] = r.pixel;
    (void)d->SetDrawMode(r.mode);
    (void)d->SetColor(r.fg);
    (void)b.get()->PutPixel(2, 1, r.colour, d);
    EXPECT_EQ(b.at(2, 1), r.result) << "mode " << r.mode;
  }
  argb mixed = 0xFF000000u;
  const argb red = 0x80FF0000u;
  blend_rgb(&red, &mixed, 128);
  EXPECT_EQ(mixed, 0xFF7F0000u);

  // The table leaves d in mode 5, so the mode goes back to 0 before the dirty rectangle is
  // checked.
  made_bitmap wide(100, 50);
  bitmap* w = wide.get();
  (void)d->SetDrawMode(0);
  // An empty dirty rectangle is inside out: left and top at the size of the bitmap, right and
  // bottom at 0. Taking minimum and maximum with the first pixel then gives exactly that pixel:
  // (3, 4) makes (3, 4, 4, 5).
  EXPECT_TRUE(w->Dirty() == gfxrect(100, 50, 0, 0));
  for (int32_t x : {-1, 100}) (void)w->PutPixel(x, 0, 0xFFFFFFFFu, d);
  (void)w->PutPixel(0, 50, 0xFFFFFFFFu, d);
  EXPECT_TRUE(w->Dirty() == gfxrect(100, 50, 0, 0));
  (void)w->PutPixel(3, 4, 0xFFFFFFFFu, d);
  EXPECT_TRUE(w->Dirty() == gfxrect(3, 4, 4, 5));
  (void)d->SetDrawMode(4);
  (void)w->PutPixel(9, 9, 0, d);  // unchanged pixel, still dirty
  EXPECT_TRUE(w->Dirty() == gfxrect(3, 4, 10, 10));
  argb out = 0;
  EXPECT_EQ(*w->GetPixel(&out, 3, 4), 0xFFFFFFFFu);
  // Reading outside the bitmap is allowed and yields this colour instead of an error.
  EXPECT_EQ(*w->GetPixel(&out, 100, 4), 0x00FFFFFFu);  // the background colour
}

TEST(Bitmap, RowWritersMatchPixelWritesInEveryMode) {
  made drawing("surface");
  surface* d = drawing.as<surface>();
  (void)d->SetColor(0x9040C080u);
  std::vector<argb> src(37);
  // Spreads colours and alphas over the source, so that modes which weigh or compare alpha take
  // different paths along one row.
  for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<argb>(i * 0x07130B05u + 0x11000000u * (i % 5));
  for (int32_t mode = 0; mode <= 6; mode++) {
    // New bitmaps for each mode, so the dirty rectangles compared at the end hold the writes of
    // this mode only.
    made_bitmap rows(32, 4), pixels(32, 4);
    for (bitmap* b : {rows.get(), pixels.get()})
      for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 32; x++) b->GetImage()->Row(y)[x] = static_cast<argb>((x * 31 + y * 7) * 0x01020304u);
    (void)d->SetDrawMode(mode);
    // The spans hang over the edges on purpose. The fill covers columns -3 to 19; the first copy
    // loses its first 5 pixels and ends exactly at column 31; the second starts at column 30 and
    // loses its last 3. Row 0 is never written and shows stray writes.
    rows.get()->FillSpan(1, -3, 20, 0x7F336699u, d);
    rows.get()->CopySpan(2, -5, src.data(), 37, d);
    rows.get()->CopySpan(3, 30, src.data(), 5, d);
    // The reference: the same three rows written one pixel at a time, including the positions off
    // the bitmap.
    for (int32_t x = -3; x < 20; x++) (void)pixels.get()->PutPixel(x, 1, 0x7F336699u, d);
    for (int32_t i = 0; i < 37; i++) (void)pixels.get()->PutPixel(-5 + i, 2, src[i], d);
    for (int32_t i = 0; i < 5; i++) (void)pixels.get()->PutPixel(30 + i, 3, src[i], d);
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 32; x++) ASSERT_EQ(rows.at(x, y), pixels.at(x, y)) << "mode " << mode << " at " << x << "," << y;
    EXPECT_TRUE(rows.get()->Dirty() == pixels.get()->Dirty()) << "mode " << mode;
  }
}

TEST(Bitmap, ViewsAndCopiesTouchOnlyTheirOwnPixels) {
  pixelimage big;
  ASSERT_EQ(big.Allocate(20, 20), 0);
  const argb mark = 0xFF123456u;
  big.Fill(&mark);
  pixelimage part;
  part.ViewOf(&big);
  // Right and bottom are exclusive: the view is 10 wide and 8 high, and its pixel (0, 0) is pixel
  // (4, 4) of big.
  const intrect inner(4, 4, 14, 12);
  ASSERT_EQ(part.Crop(&inner), 0);

  made view("bitmap");
  bitmap* v = view.as<bitmap>();
  pixelimage small;
  ASSERT_EQ(small.Allocate(7, 100), 0);
  // A refused image leaves the bitmap without pixels. The width of 7 is turned down here, while
  // the 10 x 8 view below is accepted.
  EXPECT_EQ(v->SetImage(&small), K_FAIL);
  EXPECT_FALSE(v->HasPixels());
  ASSERT_EQ(v->SetImage(&part), K_OK);
  EXPECT_EQ(v->Width(), 10);
  EXPECT_EQ(v->Height(), 8);
  // The view's rows lie 20 pixels apart in big. A clear that ran through 80 pixels in one piece
  // would wipe four full rows of big instead of the 10 x 8 block.
  ASSERT_EQ(v->Clear(), K_OK);
  int cleared = 0;
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      const bool inside = x >= 4 && x < 14 && y >= 4 && y < 12;
      EXPECT_EQ(big.Row(y)[x], inside ? 0u : mark) << x << "," << y;
      cleared += inside;
    }
  EXPECT_EQ(cleared, 80);

  // Copies read the view row by row through its stride.
  for (int y = 4; y < 12; y++) big.Row(y)[4 + (y - 4)] = 0xFF000000u | static_cast<argb>(y);
  // Both targets start at 1 x 1, so the copies must also bring them to the size of the source.
  made_bitmap copy(1, 1), swapped(1, 1);
  ASSERT_EQ(copy.get()->CopyFrom(v), K_OK);
  EXPECT_EQ(copy.get()->Width(), 10);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 10; x++) EXPECT_EQ(copy.at(x, y), big.Row(y + 4)[x + 4]);
  // Pixel (5, 5) of big is (1, 1) of the view. The swap exchanges 0x20 and 0x40 and makes the
  // pixel opaque: the alpha of 0x10 becomes 0xFF.
  big.Row(5)[5] = 0x10203040u;
  ASSERT_EQ(swapped.get()->CopySwapRB(v), K_OK);
  EXPECT_EQ(swapped.at(1, 1), 0xFF403020u);
  EXPECT_EQ(copy.get()->CopyFrom(nullptr), K_BADARG);
  made empty("bitmap");
  EXPECT_EQ(copy.get()->CopyFrom(empty.as<bitmap>()), K_BADARG);
  const argb kept = copy.at(1, 1);
  EXPECT_EQ(copy.get()->CopyFrom(copy.get()), K_OK);  // itself: kept as it is
  EXPECT_EQ(copy.at(1, 1), kept);
}

TEST(Bitmap, ScalingAveragesCellsAndRepeatsPixels) {
  made_bitmap four(4, 4), two(2, 2), back(4, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) four.get()->GetImage()->Row(y)[x] = make_argb(x * 10, y * 20, 8, 100 + x + y);
  ASSERT_EQ(four.get()->ScaleInto(two.get()), K_OK);
  // Each target pixel is the mean of a 2 x 2 cell, channel by channel: red (0 + 10) / 2 = 5, green
  // (0 + 20) / 2 = 10, alpha 101. The opposite cell has red 25, green 50 and alpha 105.
  EXPECT_EQ(two.at(0, 0), make_argb(5, 10, 8, 101));
  EXPECT_EQ(two.at(1, 1), make_argb(25, 50, 8, 105));
  ASSERT_EQ(two.get()->ScaleInto(back.get()), K_OK);
  // Enlarging picks a source pixel without mixing: column 3 of 4 falls on column 3 * 2 / 4 = 1 of
  // the small bitmap.
  EXPECT_EQ(back.at(0, 1), two.at(0, 0));
  EXPECT_EQ(back.at(3, 2), two.at(1, 1));
  made empty("bitmap");
  EXPECT_EQ(four.get()->ScaleInto(empty.as<bitmap>()), K_BADARG);

  made_bitmap alpha(2, 2);
  // A value unlike the expected one, which shows that the mean alpha replaces all four bytes of
  // the target pixel.
  alpha.get()->GetImage()->Row(0)[0] = 0x77000000u;
  ASSERT_EQ(four.get()->ScaleAlphaInto(alpha.get()), K_OK);
  EXPECT_EQ(alpha.at(0, 0), 0x65656565u);  // (100 + 101 + 101 + 102) / 4 = 101
  made_bitmap one(1, 1), cells(2, 2);
  one.get()->GetImage()->Row(0)[0] = 0x80000000u;
  ASSERT_EQ(one.get()->ScaleAlphaInto(cells.get()), K_OK);
  EXPECT_EQ(cells.at(0, 0), 0u);  // a cell of one pixel is left alone

  struct fit {
    int32_t w, h, max_w, max_h, out_w, out_h;
  };
  // The box is not a hard limit: the first two results are larger than the 10 x 10 asked for, the
  // first still at its ratio of 2 to 1. In the last case the width decides, and the height is 100
  // * 100 / 300 = 33, rounded down.
  for (const fit& f : {fit{100, 50, 10, 10, 16, 8}, fit{12, 12, 10, 10, 12, 12}, fit{50, 100, 20, 40, 20, 40},
                       fit{300, 100, 100, 100, 100, 33}}) {
    made_bitmap src(f.w, f.h);
    made dest("bitmap");
    ASSERT_EQ(src.get()->ScaleToFit(f.max_w, f.max_h, dest.as<bitmap>()), K_OK);
    EXPECT_EQ(dest.as<bitmap>()->Width(), f.out_w) << f.w << "x" << f.h;
    EXPECT_EQ(dest.as<bitmap>()->Height(), f.out_h) << f.w << "x" << f.h;
  }
}

TEST(Bitmap, RotationsByQuarterTurns) {
  made_bitmap b(3, 2);
  number_pixels(b.get());
  // The corner that reaches the top-left tells the direction: the former top-right after a left
  // turn, the former bottom-left after a right turn.
  const argb bottom_left = b.at(0, 1), top_right = b.at(2, 0);
  made_bitmap left(1, 1), right(1, 1);
  ASSERT_EQ(b.get()->RotateLeftInto(left.get()), K_OK);
  EXPECT_EQ(left.get()->Width(), 2);
  EXPECT_EQ(left.get()->Height(), 3);
  EXPECT_EQ(left.at(0, 0), top_right);
  ASSERT_EQ(b.get()->RotateRightInto(right.get()), K_OK);
  EXPECT_EQ(right.at(0, 0), bottom_left);

  struct turn {
    double angle;
    int32_t w;        // width after the turn
    bool clockwise;   // the former bottom-left pixel at the top-left
  };
  // Not a number, infinities and angles beyond the int range count as −2147483648: one clockwise turn.
  const double inf = std::numeric_limits<double>::infinity();
  // Positive angles turn left, negative ones right, and only whole quarters count, so 45 leaves
  // the width at 3. The angle of −2147483648 is 5965232 full turns and 128 degrees to the right,
  // which holds one whole quarter.
  for (const turn& t : {turn{-90, 2, true}, turn{45, 3, false}, turn{180, 3, false}, turn{90, 2, false},
                        turn{std::nan(""), 2, true}, turn{inf, 2, true}, turn{-inf, 2, true}, turn{1e300, 2, true}}) {
    // Rotate changes the bitmap it is called on, so every angle needs a new one.
    made_bitmap r(3, 2);
    number_pixels(r.get());
    ASSERT_EQ(r.get()->Rotate(t.angle, nullptr), K_OK) << t.angle;
    EXPECT_EQ(r.get()->Width(), t.w) << t.angle;
    if (t.clockwise) {
      EXPECT_EQ(r.at(0, 0), bottom_left);
    }
  }
  made_bitmap half(3, 2);
  number_pixels(half.get());
  made_bitmap scratch(1, 1);
  // The width cannot tell a half turn from none, so a pixel is checked: (2, 1) must arrive at (0,
  // 0). The result lands in half itself, also when a second bitmap is passed.
  ASSERT_EQ(half.get()->Rotate(180, scratch.get()), K_OK);
  EXPECT_EQ(half.at(0, 0), make_argb(2, 1, 3, 0xFF));
  made empty("bitmap");
  // Without pixels the two entry points answer differently: Rotate with K_FAIL, RotateLeftInto
  // with K_BADARG.
  EXPECT_EQ(empty.as<bitmap>()->Rotate(90, nullptr), K_FAIL);
  EXPECT_EQ(empty.as<bitmap>()->RotateLeftInto(left.get()), K_BADARG);
}

TEST(Bitmap, LoadAndSaveNeedARegisteredFilter) {
  made_bitmap b(4, 4);
  EXPECT_EQ(b.get()->Load("picture.xyz", nullptr), K_FAIL);
  EXPECT_EQ(b.get()->Save("picture.xyz", nullptr), K_FAIL);
  EXPECT_EQ(b.get()->Load(nullptr, nullptr), K_FAIL);
  EXPECT_TRUE(b.get()->HasPixels());  // a failed load leaves the bitmap as it was
  // The path of a failed load or save is not kept.
  EXPECT_STREQ(b.get()->GetPath(), "");
}

TEST(Bitmap, RowBandsGiveTheSameBytesOnOneCoreOrMany) {
  made_bitmap src(700, 500);
  number_pixels(src.get());
  for (int y = 0; y < 500; y++)
    for (int x = 0; x < 700; x++) src.get()->GetImage()->Row(y)[x] ^= static_cast<argb>((x * 7 + y * 13) % 256) << 24;
  std::vector<argb> results[2];
  gfxrect dirty[2];
  // Both runs start from the same pixels and make the same calls; only the number of threads
  // differs, 1 and then 8.
  for (int run = 0; run < 2; run++) {
    renderbands::SetThreads(run == 0 ? 1 : 8);
    made_bitmap dst(640, 480);
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) dst.get()->GetImage()->Row(y)[x] = static_cast<argb>(x * 2654435761u + y);
    (void)dst.get()->SetDrawMode(DRAWMODE_BLEND);
    (void)dst.get()->SetColor(0x80FF8040u);
    // Both rectangles reach past the 640 x 480 target: the fill by 10 columns on the left, the
    // bitmap by 20 rows at the top and 60 columns on the right. Clipping therefore takes part in
    // the comparison too.
    const gfxrect fill(-10, 3, 600, 470), at(5, -20, 700, 460);
    // With this offset the last draw, of dst onto itself, reads from rows that it also writes, so
    // a band that overwrote rows another band still had to read would change the result.
    const gfxpoint off(3, 1);
    (void)dst.get()->FillRectWith(0x9020A0F0u, &fill);
    (void)dst.get()->DrawBitmap(src.get(), &at, &off);
    (void)dst.get()->SetDrawMode(DRAWMODE_COPY);
    (void)dst.get()->DrawBitmap(dst.get(), nullptr, &off);  // itself: overlapping rows
    const pixelimage* img = dst.get()->GetImage();
    // Pixels and dirty rectangle are copied out because dst ends with this pass of the loop.
    for (int y = 0; y < 480; y++) results[run].insert(results[run].end(), img->Row(y), img->Row(y) + 640);
    dirty[run] = dst.get()->Dirty();
  }
  // The thread count outlives the test, so it must not stay at 8 for the tests that run
  // afterwards.
  renderbands::SetThreads(0);
  EXPECT_TRUE(results[0] == results[1]);
  EXPECT_TRUE(dirty[0] == dirty[1]);
}
