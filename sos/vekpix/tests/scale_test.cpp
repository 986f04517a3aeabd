// Tests of the weight-list resampler, the box scalers and the supersampled affine draw.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <limits>
#include <vector>

#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/scaleweights.h"

// Counts every allocation of the process, so that a test can show a loop allocates nothing.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QX7_COUNT_ALLOCATIONS 1
static std::atomic<uint64_t> g_allocations{0};
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

argb grey(int v) { return make_argb(v, v, v, 255); }

std::vector<int> scale_line(const std::vector<int>& values, int dst) {
  heapbuffer buf;
  bool enlarge = false;
  const uint32_t* list = build_scale_weights(static_cast<int>(values.size()), dst, &buf, &enlarge);
  EXPECT_NE(list, nullptr);
  std::vector<argb> in;
  for (int v : values) in.push_back(grey(v));
  std::vector<argb> out(static_cast<size_t>(dst), 0);
  resample_line(in.data(), 1, static_cast<unsigned>(in.size()), out.data(), 1, list, enlarge);
  std::vector<int> result;
  for (argb p : out) {
    EXPECT_EQ(argb_alpha(p), 255u);
    EXPECT_EQ(argb_red(p), argb_blue(p));
    result.push_back(static_cast<int>(argb_green(p)));
  }
  return result;
}

TEST(ScaleWeights, GoldenLines) {
  EXPECT_EQ(scale_line({0, 255}, 8), (std::vector<int>{0, 0, 0, 85, 170, 255, 255, 255}));
  EXPECT_EQ(scale_line({0, 255, 0}, 7), (std::vector<int>{0, 0, 255, 255, 0, 0, 0}));
  EXPECT_EQ(scale_line({0, 255, 0, 255, 100}, 2), (std::vector<int>{102, 142}));
  EXPECT_EQ(scale_line({7, 200, 13}, 3), (std::vector<int>{7, 200, 13}));
  EXPECT_EQ(scale_line({9}, 1), (std::vector<int>{9}));
}

TEST(ScaleWeights, ListShapesAndRefusals) {
  heapbuffer buf;
  bool enlarge = true;
  const uint32_t* list = build_scale_weights(5, 2, &buf, &enlarge);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(enlarge);
  const std::vector<uint32_t> want = {2, SCALE_ADVANCE, 2, SCALE_ADVANCE, 1, SCALE_EMIT, 1, SCALE_ADVANCE, 2,
                                      SCALE_ADVANCE, 2, SCALE_EMIT, SCALE_ADVANCE, SCALE_END};
  EXPECT_EQ(std::vector<uint32_t>(list, list + want.size()), want);
  ASSERT_NE(build_scale_weights(2, 3, &buf, &enlarge), nullptr);
  EXPECT_TRUE(enlarge);
  EXPECT_EQ(build_scale_weights(0, 3, &buf, &enlarge), nullptr);
  EXPECT_EQ(build_scale_weights(3, 0, &buf, &enlarge), nullptr);
  EXPECT_EQ(build_scale_weights(3, 2, nullptr, &enlarge), nullptr);
  // Every list stays inside its reservation, also for far-apart sizes in both directions.
  for (auto [s, d] : {std::pair{1, 4000}, std::pair{4000, 1}, std::pair{1919, 1280}, std::pair{576, 1080}}) {
    ASSERT_NE(build_scale_weights(s, d, &buf, &enlarge), nullptr);
    const uint32_t* w = reinterpret_cast<const uint32_t*>(buf.GetData());
    size_t i = 0;
    while (w[i] != SCALE_END) ++i;
    EXPECT_LT((i + 1) * 4, scale_weights_bytes(s, d)) << s << "->" << d;
  }
}

TEST(ScaleWeights, EnlargeNeverReadsPastTheLine) {
  // The last source pixel is followed by a guard that would show in the result if read.
  std::vector<argb> in = {grey(10), grey(20), grey(30), 0x12345678u};
  heapbuffer buf;
  bool enlarge = false;
  const uint32_t* list = build_scale_weights(3, 11, &buf, &enlarge);
  std::vector<argb> out(11);
  resample_line(in.data(), 1, 3, out.data(), 1, list, enlarge);
  for (argb p : out) EXPECT_EQ(argb_alpha(p), 255u);
  EXPECT_EQ(out.back(), grey(30));
}

TEST(ScaleWeights, BlendLineBlendsByAlpha) {
  // Shrink of two half-transparent white pixels over black: mean alpha 128 → blended, opaque.
  std::vector<argb> in = {make_argb(255, 255, 255, 128), make_argb(255, 255, 255, 128)};
  heapbuffer buf;
  bool enlarge = false;
  const uint32_t* list = build_scale_weights(2, 1, &buf, &enlarge);
  argb out = make_argb(0, 0, 0, 10);
  resample_blend_line(in.data(), 1, 2, &out, 1, list, enlarge);
  EXPECT_EQ(out, make_argb(127, 127, 127, 255));
  // Transparent pixels leave the destination alone.
  in = {0, 0};
  out = 0x11223344u;
  resample_blend_line(in.data(), 1, 2, &out, 1, list, enlarge);
  EXPECT_EQ(out, 0x11223344u);
}

void fill_pattern(pixelimage& img) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.Row(y)[x] = make_argb(x * 37 + y, y * 11, (x ^ y) * 5, 200 + x % 50);
}

TEST(Scale, TwoPassesMatchLineByLine) {
  // Shrink in x (rows first, into a scratch of the smaller width) and enlarge in x (columns first).
  for (auto [dw, dh] : {std::pair{3, 9}, std::pair{11, 4}, std::pair{7, 6}, std::pair{5, 3}}) {
    pixelimage src, dst, mid, expect;
    ASSERT_EQ(src.Allocate(7, 6), 0);
    fill_pattern(src);
    ASSERT_EQ(dst.Allocate(dw, dh), 0);
    ASSERT_EQ(expect.Allocate(dw, dh), 0);
    heapbuffer b1, b2;
    bool e1, e2;
    const bool rows_first = dw < 7;
    ASSERT_EQ(rows_first ? mid.Allocate(dw, 6) : mid.Allocate(7, dh), 0);
    const uint32_t* l1 = build_scale_weights(rows_first ? 7 : 6, rows_first ? dw : dh, &b1, &e1);
    const uint32_t* l2 = build_scale_weights(rows_first ? 6 : 7, rows_first ? dh : dw, &b2, &e2);
    if (rows_first) {
      for (int y = 0; y < 6; ++y) resample_line(src.Row(y), 1, 7, mid.Row(y), 1, l1, e1);
      for (int x = 0; x < dw; ++x) resample_line(mid.pixels + x, mid.stride, 6, expect.pixels + x, dw, l2, e2);
    } else if (dh != 6) {
      for (int x = 0; x < 7; ++x) resample_line(src.pixels + x, 7, 6, mid.pixels + x, 7, l1, e1);
      for (int y = 0; y < dh; ++y) resample_line(mid.Row(y), 1, 7, expect.Row(y), 1, l2, e2);
    } else {
      src.CopyPixels(&expect);
    }
    src.ScaleTo(&dst, nullptr, nullptr);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) ASSERT_EQ(dst.Row(y)[x], expect.Row(y)[x]) << dw << "x" << dh << " " << x << "," << y;
  }
}

// The scalers run over taps decoded from the weight lists; each output must equal the walk of the
// lists by resample_line and resample_blend_line, for shrinking, enlarging (with weights too large
// for 16-bit multiplies), one direction only, and widths not a multiple of four.
TEST(Scale, TapsMatchTheListWalk) {
  struct size4 {
    int sw, sh, dw, dh;
  };
  // The shrinks by rows also cover the padded taps: outputs padded at the line's end (7 → 3), widths
  // that leave one to three outputs after the groups of four, many taps (4000 → 13) and a divisor too
  // large for the padded form (4200 → 5). A mild enlargement gives most outputs one source pixel as it
  // is (1720 × 880 → 1920 × 1080).
  const size4 cases[] = {{1920, 1080, 1280, 720}, {720, 576, 1921, 1083}, {3, 2, 1999, 7},  {5, 700, 5, 3},
                         {913, 1, 17, 1},         {64, 64, 64, 9},         {2, 3, 2, 900}, {301, 207, 1003, 95},
                         {7, 5, 3, 4},            {1281, 3, 1279, 2},      {2, 9, 1, 4},   {4000, 2, 13, 1},
                         {4200, 2, 5, 1},         {19, 6, 6, 6},           {1720, 880, 1920, 1080}};
  for (const size4& c : cases) {
    pixelimage src, got, want, mid;
    ASSERT_EQ(src.Allocate(c.sw, c.sh), 0);
    fill_pattern(src);
    for (int i = 0; i < c.sw * c.sh; i += 7) src.pixels[i] &= 0x00FFFFFFu;  // some clear pixels for the blend
    for (bool blend : {false, true}) {
      ASSERT_EQ(got.Allocate(c.dw, c.dh), 0);
      ASSERT_EQ(want.Allocate(c.dw, c.dh), 0);
      for (int i = 0; i < c.dw * c.dh; ++i) got.pixels[i] = want.pixels[i] = 0x80402010u + static_cast<uint32_t>(i);
      const auto line = blend ? resample_blend_line : resample_line;
      heapbuffer b1, b2;
      bool e1 = false, e2 = false;
      if (c.sh == c.dh) {
        const uint32_t* l = build_scale_weights(c.sw, c.dw, &b1, &e1);
        for (int y = 0; y < c.sh; ++y) line(src.Row(y), 1, c.sw, want.Row(y), 1, l, e1);
      } else if (c.sw == c.dw) {
        const uint32_t* l = build_scale_weights(c.sh, c.dh, &b1, &e1);
        for (int x = 0; x < c.sw; ++x) line(src.pixels + x, src.stride, c.sh, want.pixels + x, want.stride, l, e1);
      } else if (c.dw < c.sw) {
        ASSERT_EQ(mid.Allocate(c.dw, c.sh), 0);
        const uint32_t* l1 = build_scale_weights(c.sw, c.dw, &b1, &e1);
        const uint32_t* l2 = build_scale_weights(c.sh, c.dh, &b2, &e2);
        for (int y = 0; y < c.sh; ++y) resample_line(src.Row(y), 1, c.sw, mid.Row(y), 1, l1, e1);
        for (int x = 0; x < c.dw; ++x) line(mid.pixels + x, mid.stride, c.sh, want.pixels + x, want.stride, l2, e2);
      } else {
        ASSERT_EQ(mid.Allocate(c.sw, c.dh), 0);
        const uint32_t* l1 = build_scale_weights(c.sh, c.dh, &b1, &e1);
        const uint32_t* l2 = build_scale_weights(c.sw, c.dw, &b2, &e2);
        for (int x = 0; x < c.sw; ++x) resample_line(src.pixels + x, src.stride, c.sh, mid.pixels + x, mid.stride, l1, e1);
        for (int y = 0; y < c.dh; ++y) line(mid.Row(y), 1, c.sw, want.Row(y), 1, l2, e2);
      }
      if (blend)
        src.ScaleBlendTo(&got, nullptr, nullptr);
      else
        src.ScaleTo(&got, nullptr, nullptr);
      ASSERT_EQ(std::memcmp(got.pixels, want.pixels, static_cast<size_t>(c.dw) * c.dh * 4), 0)
          << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << (blend ? " blended" : "");
    }
  }
}

// The padded form is built where it applies, so the cases above run it.
TEST(Scale, PaddedTapsWhereOneDivisorFits) {
  heapbuffer buf;
  const uint32_t *l0, *l1;
  bool e0, e1;
  ASSERT_TRUE(cached_scale_weights(&buf, 1920, 1280, 1080, 720, &l0, &e0, &l1, &e1));
  EXPECT_EQ(cached_scale_taps(&buf, 0).fixed, 2);
  EXPECT_EQ(cached_scale_taps(&buf, 1).fixed, 2);
  ASSERT_TRUE(cached_scale_weights(&buf, 7, 3, 4000, 13, &l0, &e0, &l1, &e1));
  EXPECT_EQ(cached_scale_taps(&buf, 0).fixed, 4);
  EXPECT_GT(cached_scale_taps(&buf, 1).fixed, 300);
  ASSERT_TRUE(cached_scale_weights(&buf, 4200, 5, 0, 0, &l0, &e0, nullptr, nullptr));
  EXPECT_EQ(cached_scale_taps(&buf, 0).fixed, 0);
  EXPECT_EQ(cached_scale_taps(&buf, 0).outputs(), 5);
}

TEST(Scale, SameSizeCopiesAndBlendMakesOpaque) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(4, 3), 0);
  fill_pattern(src);
  ASSERT_EQ(dst.Allocate(4, 3), 0);
  src.ScaleTo(&dst, nullptr, nullptr);
  EXPECT_EQ(std::memcmp(src.pixels, dst.pixels, 4 * 3 * 4), 0);
  const argb half = make_argb(200, 100, 0, 128);
  src.Fill(&half);
  const argb black = make_argb(0, 0, 0, 0);
  dst.Fill(&black);
  src.ScaleBlendTo(&dst, nullptr, nullptr);
  EXPECT_EQ(dst.Row(2)[3], make_argb(200 * 128 >> 8, 100 * 128 >> 8, 0, 255));
}

TEST(Scale, BoxScalers) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(4, 2), 0);
  const argb px[8] = {grey(0), grey(100), grey(40), 0, grey(200), grey(100), grey(60), 0};
  for (int i = 0; i < 8; ++i) src.pixels[i] = px[i];
  ASSERT_EQ(dst.Allocate(2, 1), 0);
  src.BoxScaleTo(&dst);
  EXPECT_EQ(dst.pixels[0], grey(100));
  EXPECT_EQ(dst.pixels[1], make_argb(25, 25, 25, 127));
  // Blend variant: a block without alpha leaves the pixel.
  const argb clear = 0;
  src.Fill(&clear);
  dst.pixels[0] = 0x01020304u;
  src.BoxScaleBlendTo(&dst);
  EXPECT_EQ(dst.pixels[0], 0x01020304u);
  // Enlarging copies the nearest block's first pixel.
  ASSERT_EQ(src.Allocate(2, 1), 0);
  src.pixels[0] = grey(1);
  src.pixels[1] = grey(2);
  ASSERT_EQ(dst.Allocate(4, 2), 0);
  src.BoxScaleTo(&dst);
  EXPECT_EQ(dst.Row(1)[1], grey(1));
  EXPECT_EQ(dst.Row(0)[2], grey(2));
}

#ifdef QX7_COUNT_ALLOCATIONS
TEST(Scale, FrameStreamAllocatesNothingAfterTheFirstFrame) {
  pixelimage frame, out, scratch;
  heapbuffer weights;
  ASSERT_EQ(frame.Allocate(192, 108), 0);
  ASSERT_EQ(out.Allocate(128, 72), 0);
  fill_pattern(frame);
  frame.ScaleTo(&out, &scratch, &weights);
  const argb first = out.Row(40)[70];
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < 20; ++i) {
    frame.ScaleTo(&out, &scratch, &weights);
    frame.ScaleBlendTo(&out, &scratch, &weights);
  }
  EXPECT_EQ(g_allocations.load(), before);
  frame.ScaleTo(&out, &scratch, &weights);
  EXPECT_EQ(out.Row(40)[70], first);
}
#endif

TEST(DrawTransformed, IdentityCopiesExactly) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(9, 7), 0);
  fill_pattern(src);
  ASSERT_EQ(dst.Allocate(9, 7), 0);
  for (int samples : {1, 0, 3}) {
    const argb z = 0;
    dst.Fill(&z);
    dst.DrawTransformed(&src, 0, 0, 0, 1, 1, 0, samples, DT_COPY);
    EXPECT_EQ(std::memcmp(src.pixels, dst.pixels, 9 * 7 * 4), 0) << samples;
  }
  // Tiling a shifted copy wraps around.
  dst.DrawTransformed(&src, 0, 2, 0, 1, 1, 0, 1, DT_COPY | DT_TILE);
  // Coordinates truncate toward zero before wrapping: -1.5 → -1 → 8, -0.5 → 0.
  EXPECT_EQ(dst.Row(3)[0], src.Row(3)[8]);
  EXPECT_EQ(dst.Row(3)[1], src.Row(3)[0]);
  EXPECT_EQ(dst.Row(3)[3], src.Row(3)[1]);
}

TEST(DrawTransformed, ScaleRotationAndSupersampling) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(2, 1), 0);
  src.pixels[0] = grey(0);
  src.pixels[1] = grey(200);
  ASSERT_EQ(dst.Allocate(4, 2), 0);
  const argb z = 0;
  dst.Fill(&z);
  // Twice the size: each source pixel covers 2 × 2 target pixels; the rest stays untouched.
  dst.DrawTransformed(&src, 0, 0, 0, 2, 2, 0, 1, DT_COPY);
  EXPECT_EQ(dst.Row(0)[1], grey(0));
  EXPECT_EQ(dst.Row(1)[2], grey(200));
  // Half a pixel of offset with 2 × 2 samples: the middle pixel averages both source pixels.
  ASSERT_EQ(dst.Allocate(2, 1), 0);
  dst.Fill(&z);
  dst.DrawTransformed(&src, 0, 0.5, 0, 1, 1, 0, 2, DT_COPY);
  EXPECT_EQ(dst.pixels[1], grey(100));
  // A half turn of a row swaps its ends.
  dst.Fill(&z);
  dst.DrawTransformed(&src, M_PI, 0, 0, 1, 1, 0, 1, DT_COPY);
  EXPECT_EQ(dst.pixels[0], grey(200));
  EXPECT_EQ(dst.pixels[1], grey(0));
}

TEST(DrawTransformed, ModesOnOnePixel) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(1, 1), 0);
  ASSERT_EQ(dst.Allocate(1, 1), 0);
  src.pixels[0] = make_argb(255, 0, 0, 128);
  struct Case {
    int flags;
    int alpha_add;
    argb before;
    argb after;
  } cases[] = {
      {DT_ALPHA_MIX, 0, make_argb(0, 0, 255, 128), make_argb(126, 0, 127, 128)},
      {DT_ALPHA_MIX, 0, 0, make_argb(254, 0, 0, 128)},
      {0, 0, make_argb(0, 0, 0, 255), make_argb(127, 0, 0, 190)},
      {0, 127, make_argb(0, 0, 0, 255), make_argb(254, 0, 0, 127)},
      {DT_FILL_UNDER, 0, make_argb(1, 2, 3, 255), make_argb(1, 2, 3, 255)},  // opaque pixels are skipped
      // Alpha composed as one layer over another: over an opaque pixel the result stays opaque, over
      // nothing it is the layer's own weight; the colours blend as without the flag.
      {DT_ALPHA_OVER, 0, make_argb(0, 0, 0, 255), make_argb(127, 0, 0, 255)},
      {DT_ALPHA_OVER, 127, make_argb(0, 0, 0, 0), make_argb(254, 0, 0, 255)},
      {DT_ALPHA_OVER, 0, make_argb(0, 0, 0, 0), make_argb(127, 0, 0, 128)},
      {DT_ALPHA_OVER, -64, make_argb(0, 0, 0, 128), make_argb(63, 0, 0, 159)},  // 64 + 128 × 191 / 255
      {DT_ALPHA_OVER | DT_UNDER_PREMULTIPLIED, 0, make_argb(0, 0, 255, 255), make_argb(0, 0, 254, 255)},
  };
  for (const Case& c : cases) {
    dst.pixels[0] = c.before;
    dst.DrawTransformed(&src, 0, 0, 0, 1, 1, c.alpha_add, 1, c.flags);
    EXPECT_EQ(dst.pixels[0], c.after) << c.flags << "/" << c.alpha_add;
  }
}

TEST(DrawTransformed, DegenerateScalesAndCoordinatesEnd) {
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(3, 3), 0);
  fill_pattern(src);
  ASSERT_EQ(dst.Allocate(4, 4), 0);
  const argb mark = 0x01020304u;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int flags : {int(DT_COPY), DT_COPY | DT_TILE}) {
    for (auto [sx, sy, x] : {std::tuple{0.0, 1.0, 0.0}, std::tuple{1.0, 0.0, 0.0}, std::tuple{nan, 1.0, 0.0},
                             std::tuple{1.0, 1.0, inf}, std::tuple{1e-300, 1.0, 0.0}, std::tuple{1.0, 1.0, -1e300}}) {
      dst.Fill(&mark);
      dst.DrawTransformed(&src, 0, x, 0, sx, sy, 0, 15, flags);  // must end, and draw nothing
      EXPECT_EQ(dst.Row(2)[2], mark) << sx << " " << sy << " " << x << " " << flags;
    }
  }
  // Far-off but representable offsets wrap with tiling like near ones.
  dst.DrawTransformed(&src, 0, 3e9, 0, 1, 1, 0, 1, DT_COPY | DT_TILE);
  EXPECT_EQ(dst.Row(1)[1], src.Row(1)[1]);  // u = 1 - 3e9 truncates to -2999999999, which is 1 modulo 3
}

}  // namespace
