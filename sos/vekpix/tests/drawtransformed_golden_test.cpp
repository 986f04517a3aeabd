// Golden hashes of the supersampled affine draw over a grid of angles, scales, offsets, modes and
// sample counts: any change of which source pixels a sub-sample reads, or of the blending, shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "sos/vekpix/geometry.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/renderbands.h"

namespace {

// The draw splits its rows into bands over the cores: each golden holds on one thread and on eight.
constexpr int kThreadCounts[] = {1, 8};

struct thread_count_scope {
  explicit thread_count_scope(int n) { renderbands::SetThreads(n); }
  ~thread_count_scope() { renderbands::SetThreads(0); }
};

void fill(pixelimage& img, int seed) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y), us = static_cast<uint32_t>(seed);
      const uint32_t h = ((ux * 73856093u) ^ (uy * 19349663u) ^ (us * 83492791u)) * 2654435761u;
      // Alpha covers 0, 255 and values between (the modes treat each differently).
      const int a = (h >> 24) % 5 == 0 ? 0 : (h >> 24) % 5 == 1 ? 255 : static_cast<int>(h >> 24);
      img.Row(y)[x] = make_argb(a, (h >> 16) & 255, (h >> 8) & 255, h & 255);
    }
}

uint64_t fnv(const pixelimage& img, uint64_t h) {
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(img.Row(y));
    for (int i = 0; i < img.width * 4; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return h;
}

// One hash per mode over every geometry; the sample count and opacity cycle with the geometry.
uint64_t hash_of_mode(int flags) {
  pixelimage src, dst;
  if (src.Allocate(37, 23) != 0 || dst.Allocate(53, 41) != 0) return 0;
  fill(src, 1);
  src.SetCentre(3.5, -2.25, 0);
  const double pi = std::numbers::pi;
  const double angles[] = {0, pi / 2, pi, -pi / 2, 0.3, -2.5, 1e-13, 40 * pi + 0.7};
  const double scales[][2] = {{1, 1}, {0.9, 0.9}, {-1.3, 0.7}, {2.5, -3}, {0.05, 0.08}, {17, 11}};
  const double offsets[][2] = {{0, 0}, {10.5, -3.25}, {30, 12}, {-45, 0.5}, {400, 300}};
  const int alpha_adds[] = {0, -100, 60};
  uint64_t h = 14695981039346656037ull;
  int i = 0;
  for (double a : angles)
    for (const auto& s : scales)
      for (const auto& o : offsets) {
        fill(dst, i);
        dst.DrawTransformed(&src, a, o[0], o[1], s[0], s[1], alpha_adds[i % 3], 1 + i % 4, flags);
        h = fnv(dst, h);
        ++i;
      }
  return h;
}

TEST(DrawTransformedGolden, EveryModeKeepsItsBytes) {
  struct Case {
    int flags;
    uint64_t hash;
  } cases[] = {
      {0, 0xf7ba0ad5363543ecull},     {1, 0x4985698144aa9b22ull},     {2, 0x3213268bf58a4044ull},
      {4, 0x2ff3be53a3fc5ff0ull},     {8, 0x187ac30c57361cb1ull},     {1 | 8, 0xd72322a8f5550808ull},
      {0x100, 0x6f1b3eed431944bcull}, {0x200, 0x992d02f7bba0580full}, {0x400, 0x99e12f4325aa6852ull},
  };
  for (int threads : kThreadCounts) {
    thread_count_scope scope(threads);
    for (const Case& c : cases) {
      const uint64_t h = hash_of_mode(c.flags);
      EXPECT_EQ(h, c.hash) << c.flags << " on " << threads << " threads";
    }
  }
}

// Larger sample counts on an odd-sized pair, one rotated and one axis-aligned draw each.
TEST(DrawTransformedGolden, HighSampleCountsKeepTheirBytes) {
  struct Case {
    int samples;
    double angle;
    uint64_t hash;
  } cases[] = {{5, 0.0, 0x96a9613362acf19bull},
                 {8, 1.1, 0x5738bef435997a3dull},
                 {15, 0.0, 0xfb17426ab77dee0eull},
                 {15, -0.45, 0x5ce973390a92d8f7ull}};
  pixelimage src, dst;
  ASSERT_EQ(src.Allocate(19, 13), 0);
  ASSERT_EQ(dst.Allocate(23, 17), 0);
  fill(src, 7);
  for (int threads : kThreadCounts) {
    thread_count_scope scope(threads);
    for (const Case& c : cases) {
      fill(dst, 3);
      dst.DrawTransformed(&src, c.angle, 1.3, -0.7, 0.83, 1.21, 0, c.samples, 0);
      const uint64_t h = fnv(dst, 14695981039346656037ull);
      EXPECT_EQ(h, c.hash) << c.samples << " on " << threads << " threads";
    }
  }
}

// src becomes the crop of a filled w × h parent: a source whose rows are wider than the view.
bool cropped_source(pixelimage* parent, pixelimage* src, int w, int h, const intrect& crop, int seed) {
  if (parent->Allocate(w, h) != 0) return false;
  fill(*parent, seed);
  src->ViewOf(parent);
  return src->Crop(&crop) == 0;
}

// Numbers in [0, 1) from a fixed seed, the same on every machine.
struct uniform {
  uint32_t seed;
  double operator()() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  }
};

struct vector_samples_scope {
  explicit vector_samples_scope(bool on) : was(pixelimage::VectorSamples()) { pixelimage::SetVectorSamples(on); }
  ~vector_samples_scope() { pixelimage::SetVectorSamples(was); }
  bool was;
};

struct wide_samples_scope {
  explicit wide_samples_scope(bool on) : was(pixelimage::WideSamples()) { pixelimage::SetWideSamples(on); }
  ~wide_samples_scope() { pixelimage::SetWideSamples(was); }
  bool was;
};

// The ways a processor may sum the samples of a pixel in a block: sixteen or thirty-two lanes (where it
// has the instructions for the latter).
std::vector<bool> block_widths() {
  std::vector<bool> widths{false};
  wide_samples_scope probe(true);
  if (pixelimage::WideSamples()) widths.push_back(true);
  return widths;
}

// Rotated draws sum eight sub-samples (or, with one sample a pixel, eight pixels) at a time where the
// processor allows, picking a pixel's samples out of a 4 × 4 block where they all fall in one: the
// same bytes as one at a time, over random angles, scales, offsets, centres, sample counts and modes,
// including draws whose coordinates are too large for the 16-bit parts, sub-samples right on pixel
// edges (quarter turns, integer scales) and a source view with a stride wider than its rows; tiled
// draws too, whose parts are also wrapped, and unrotated ones; with blocks of sixteen and of
// thirty-two lanes.
TEST(DrawTransformedGolden, VectorSumsMatchOneSampleAtATime) {
  vector_samples_scope vector(true);
  if (!pixelimage::VectorSamples()) GTEST_SKIP() << "no AVX2 on this processor";
  for (const bool wide : block_widths()) {
    wide_samples_scope width(wide);
    pixelimage parent, src, dst, expected;
    ASSERT_TRUE(cropped_source(&parent, &src, 97, 61, intrect(5, 3, 88, 57), 11));
    ASSERT_EQ(dst.Allocate(71, 53), 0);
    const int modes[] = {0, DT_COPY, DT_ALPHA_MIX, DT_FILL_UNDER, DT_UNDER_PREMULTIPLIED, DT_ALPHA_FROM_BRIGHTNESS,
                         DT_TILE | DT_COPY, DT_TILE};
    uniform next{12345};
    const double pi = std::numbers::pi;
    for (int i = 0; i < 560; ++i) {
      double angle = (next() * 2 - 1) * 2 * pi;
      if (i % 7 == 0) angle = pi / 2 * static_cast<int>(next() * 4 + 1);
      if (i % 9 == 0) angle = 0;  // the unrotated pieces
      double sx = 0.2 + next() * 2.5, sy = 0.2 + next() * 2.5;
      if (i % 5 == 0) sx = -sx;
      if (i % 11 == 0) sx = sy = static_cast<int>(next() * 3 + 1);
      double x = (next() * 2 - 1) * 40, y = (next() * 2 - 1) * 30;
      if (i % 13 == 0) x = static_cast<int>(x);
      if (i % 17 == 0) {  // far beyond what 16-bit parts hold: the scalar sums take over
        sx = sy = 1e-3;
        x = 2e4;
      }
      src.SetCentre((next() * 2 - 1) * 10, (next() * 2 - 1) * 10, 0);
      const int samples = 1 + i % 15;
      const int mode = modes[i % 8] | (i % 3 == 0 ? DT_ALPHA_OVER : 0);
      const int alpha_add = static_cast<int>(next() * 200) - 100;
      fill(dst, i);
      {
        vector_samples_scope one(false);
        dst.DrawTransformed(&src, angle, x, y, sx, sy, alpha_add, samples, mode);
      }
      ASSERT_EQ(dst.CopyTo(&expected), 0);
      fill(dst, i);
      dst.DrawTransformed(&src, angle, x, y, sx, sy, alpha_add, samples, mode);
      ASSERT_EQ(fnv(dst, 1), fnv(expected, 1))
          << "draw " << i << ": angle " << angle << ", scale " << sx << " × " << sy << ", " << samples
          << " samples, mode " << mode << (wide ? ", wide" : "");
    }
  }
}

// Unturned draws at their own size moved by whole pixels (a clip composited where it lies, at any
// quality): every sub-sample of a pixel reads the same source pixel. The bytes of every mode, opacity
// and sample count, over sources of the target's size and of other sizes, whole and cropped (rows
// wider than the view), partly and wholly outside the target, with and without the vector paths.
TEST(DrawTransformedGolden, WholePixelMovesKeepTheirBytes) {
  struct Case {
    int flags;
    uint64_t hash;
  } cases[] = {
      {0, 0xe0929ca18a7b739bull},
      {DT_COPY, 0x2a4e55518a1c58baull},
      {DT_ALPHA_MIX, 0x4d3d598dc8efbc55ull},
      {DT_FILL_UNDER, 0x6cb34771618b3ee4ull},
      {DT_UNDER_PREMULTIPLIED, 0x9064e18d23c422c5ull},
      {DT_ALPHA_FROM_BRIGHTNESS, 0xa4770d2e1d557e79ull},
      {DT_ALPHA_FROM_DARKNESS, 0xabda3a50837bd9a0ull},
  };
  pixelimage parent, cropped, same, odd, dst;
  ASSERT_TRUE(cropped_source(&parent, &cropped, 61, 45, intrect(4, 2, 41, 25), 9));  // 37 × 23
  ASSERT_EQ(same.Allocate(53, 41), 0);
  ASSERT_EQ(odd.Allocate(36, 23), 0);
  fill(same, 4);
  fill(odd, 6);
  ASSERT_EQ(dst.Allocate(53, 41), 0);
  // Each source with offsets that keep its pixels on the target's (odd 36 against 53 wants half a pixel
  // across) and a centre of whole pixels.
  struct geometry {
    pixelimage* src;
    double x, y, cx, cy;
  } geometries[] = {
      {&same, 0, 0, 0, 0},    {&same, 3, -2, 0, 0},   {&same, -40, 7, 0, 0},  {&same, 60, 0, 0, 0},
      {&cropped, 0, 0, 0, 0}, {&cropped, 5, 9, 2, -1}, {&cropped, -30, -20, 0, 0}, {&odd, 0.5, 0, 0, 0},
      {&odd, -7.5, 3, 1, 0},
  };
  const int alpha_adds[] = {0, -100, 60, -255};
  for (const bool vector : {true, false}) {
    vector_samples_scope scope_vector(vector);
    for (int threads : kThreadCounts) {
      thread_count_scope scope(threads);
      for (const Case& c : cases) {
        uint64_t h = 14695981039346656037ull;
        int i = 0;
        for (const geometry& g : geometries)
          for (int samples : {1, 2, 7, 15}) {
            g.src->SetCentre(g.cx, g.cy, 0);
            fill(dst, i);
            dst.DrawTransformed(g.src, 0, g.x, g.y, 1, 1, alpha_adds[i % 4], samples, c.flags);
            h = fnv(dst, h);
            ++i;
          }
        EXPECT_EQ(h, c.hash) << std::hex << h << std::dec << " mode " << c.flags << " on " << threads << " threads"
                             << (vector ? "" : ", one sample at a time");
      }
    }
  }
}

// The draw as its sub-samples define it, one at a time: each sample's place turned by the polar
// rotation, its source pixel by truncation, the pixel's mean by plain division, copied (DT_COPY).
void reference_copy(const pixelimage& src, pixelimage* dst, double angle, double x, double y, double sx, double sy,
                    int n) {
  const double scx = src.width * 0.5 + src.centre.x, scy = src.height * 0.5 + src.centre.y;
  const double dcx = dst->width * 0.5 + x, dcy = dst->height * 0.5 + y;
  auto pick = [](double v, int size) {
    if (!(v > -1.0 && v < static_cast<double>(size))) return -1;
    const int t = static_cast<int>(v);
    return t < size ? t : -1;
  };
  for (int r = 0; r < dst->height; ++r)
    for (int c = 0; c < dst->width; ++c) {
      uint32_t sum[4] = {}, count = 0;
      for (int l = 0; l < n; ++l)
        for (int k = 0; k < n; ++k) {
          double u = (c + (k + 0.5) / n - dcx) / sx, v = (r + (l + 0.5) / n - dcy) / sy;
          rotate_point(&u, &v, angle);
          const int iu = pick(u + scx, src.width), iv = pick(v + scy, src.height);
          if (iu < 0 || iv < 0) continue;
          const argb p = src.Row(iv)[iu];
          for (int ch = 0; ch < 4; ++ch) sum[ch] += (p >> (8 * ch)) & 255;
          ++count;
        }
      if (count == 0) continue;
      argb mean = 0;
      for (int ch = 0; ch < 4; ++ch) mean |= (sum[ch] / count) << (8 * ch);
      dst->Row(r)[c] = mean;
    }
}

// Many sub-samples a pixel, where a pixel's samples fall in a few source pixels (the shrinking and
// turning of a composited clip), over random angles, scales near 1 and below, offsets, centres and
// sample counts, quarter turns and whole scales among them (samples right on pixel edges): the same
// bytes as one sample at a time, with blocks of sixteen and of thirty-two lanes.
TEST(DrawTransformedGolden, ManySamplesMatchTheSampleDefinition) {
  for (const bool wide : block_widths()) {
    wide_samples_scope width(wide);
    pixelimage parent, src, dst, expected;
    ASSERT_TRUE(cropped_source(&parent, &src, 90, 70, intrect(3, 2, 86, 67), 5));
    ASSERT_EQ(dst.Allocate(61, 47), 0);
    uniform next{777};
    const double pi = std::numbers::pi;
    for (int i = 0; i < 90; ++i) {
      double angle = (next() * 2 - 1) * pi;
      if (i % 6 == 0) angle = pi / 2 * static_cast<int>(next() * 4);
      double sx = 0.3 + next() * 1.2, sy = 0.3 + next() * 1.2;
      if (i % 4 == 0) sy = -sy;
      if (i % 9 == 0) sx = sy = 1;
      double x = (next() * 2 - 1) * 20, y = (next() * 2 - 1) * 15;
      if (i % 5 == 0) {
        x = static_cast<int>(x);
        y = static_cast<int>(y);
      }
      src.SetCentre(i % 3 == 0 ? 0 : (next() * 2 - 1) * 8, (next() * 2 - 1) * 8, 0);
      const int samples = 2 + i % 14;
      fill(dst, i);
      ASSERT_EQ(dst.CopyTo(&expected), 0);
      reference_copy(src, &expected, angle, x, y, sx, sy, samples);
      dst.DrawTransformed(&src, angle, x, y, sx, sy, 0, samples, DT_COPY);
      ASSERT_EQ(fnv(dst, 1), fnv(expected, 1))
          << "draw " << i << ": angle " << angle << ", scale " << sx << " × " << sy << ", offset " << x << ", " << y
          << ", " << samples << " samples" << (wide ? ", wide" : "");
    }
  }
}

// A layer laid unturned at its own size by whole pixels is blended (or copied) a row span at a time
// straight from its source rows: the same bytes as the general path (one pixel at a time) on random
// pixels, for identity and whole-pixel moves (partly and wholly off the target, the source's first
// column and row falling just inside the target's edge), half-pixel moves (which must not take it),
// an opacity just below full, sources with alpha below 255, sources smaller and larger than the
// target and a cropped one, plain, "over" and copying draws, on one thread and on eight.
TEST(DrawTransformedGolden, WholePixelSpansMatchTheGeneralPath) {
  vector_samples_scope vector(true);
  if (!pixelimage::VectorSamples()) GTEST_SKIP() << "no AVX2 on this processor";
  pixelimage parent, cropped, same, small, large, dst, expected;
  ASSERT_TRUE(cropped_source(&parent, &cropped, 80, 60, intrect(7, 5, 70, 49), 21));  // 63 × 44
  ASSERT_EQ(same.Allocate(53, 41), 0);
  ASSERT_EQ(small.Allocate(20, 13), 0);
  ASSERT_EQ(large.Allocate(91, 77), 0);
  ASSERT_EQ(dst.Allocate(53, 41), 0);
  struct Case {
    pixelimage* src;
    double x, y;
    int alpha_add;
    bool opaque;  // every source alpha 255
    int flags;
  } cases[] = {
      {&same, 0, 0, 0, true, DT_ALPHA_OVER},      // identity, full opacity
      {&same, 0, 0, 0, true, 0},                  //   without "over" (alpha 254)
      {&same, 0, 0, 0, false, DT_ALPHA_OVER},     //   alpha below 255 in the source
      {&same, 0, 0, -1, true, DT_ALPHA_OVER},     //   opacity just below full
      {&same, 0, 0, 0, true, DT_COPY},            //   copied
      {&same, 3, -2, 0, true, DT_ALPHA_OVER},     // whole pixels, first row and column inside
      {&same, -17, 9, 0, false, DT_ALPHA_OVER},   //   partly off the left and bottom
      {&same, 40, -35, 30, true, DT_ALPHA_OVER},  //   mostly off
      {&same, 53, 0, 0, true, DT_ALPHA_OVER},     //   off the right but for the column before it
      {&same, -53, 0, 0, true, DT_ALPHA_OVER},    //   wholly off, left
      {&same, 0, -42, 0, true, DT_ALPHA_OVER},    //   wholly off, top
      {&same, 5, 4, -40, false, DT_COPY},         //   copied, moved
      {&same, 0.5, 0, 0, true, DT_ALPHA_OVER},    // half a pixel: supersampled
      {&same, 2, -0.5, 0, false, 0},              //   the other way
      {&small, 0, 0, 0, true, DT_ALPHA_OVER},     // smaller: centred on whole pixels
      {&small, -20, 12, 0, false, DT_ALPHA_OVER},
      {&small, 0.5, 0.5, 0, true, DT_ALPHA_OVER},  //   on half pixels with the target's odd size
      {&large, 0, 0, 0, true, DT_ALPHA_OVER},      // larger
      {&large, 11, -7, -1, false, 0},
      {&large, 0, 0, 0, true, DT_COPY},
      {&cropped, 0.5, 0.5, 0, true, DT_ALPHA_OVER},  // cropped view (63 × 44): whole pixels at halves
      {&cropped, -8.5, 3.5, 0, false, DT_ALPHA_OVER},
      {&cropped, 1, 1, 0, true, DT_ALPHA_OVER},  //   and half pixels at whole ones
  };
  uniform next{4242};
  auto random_fill = [&](pixelimage* img, bool opaque) {
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        const uint32_t v = static_cast<uint32_t>(next() * 16777216.0) << 8 | static_cast<uint32_t>(next() * 256);
        img->Row(y)[x] = opaque ? (v | 0xFF000000u) : v;
      }
  };
  for (int threads : kThreadCounts) {
    thread_count_scope scope(threads);
    int i = 0;
    for (const Case& c : cases) {
      random_fill(c.src, c.opaque);
      random_fill(&dst, i % 2 == 0);
      ASSERT_EQ(dst.CopyTo(&expected), 0);
      {
        vector_samples_scope general(false);
        expected.DrawTransformed(c.src, 0, c.x, c.y, 1, 1, c.alpha_add, 4, c.flags);
      }
      dst.DrawTransformed(c.src, 0, c.x, c.y, 1, 1, c.alpha_add, 4, c.flags);
      for (int y = 0; y < dst.height; ++y)
        ASSERT_EQ(std::memcmp(dst.Row(y), expected.Row(y), static_cast<size_t>(dst.width) * sizeof(argb)), 0)
            << "case " << i << " row " << y << " on " << threads << " threads";
      ++i;
    }
  }
}

}  // namespace
