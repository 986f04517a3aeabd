// The soft keyers' curve: the steps give the formula's alpha at every distance, the steps' edges
// included.
#include "plugin/mmeditor/effects/pixelfilter/soft_key_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Distances around the place where the formula's alpha changes between a and b (a < b, differing
// values): the last double before it and a few hundred on either side.
int misses_around(const soft_key_curve& k, double a, double b) {
  const uint32_t at_a = k.Exact(a);
  while (std::nextafter(a, b) < b) {
    const double m = a + (b - a) / 2;
    if (m <= a || m >= b) break;
    (k.Exact(m) == at_a ? a : b) = m;
  }
  int misses = 0;
  double x = a;
  for (int i = 0; i < 300; i++) x = std::nextafter(x, 0.0);
  for (int i = 0; i < 600; i++, x = std::nextafter(x, HUGE_VAL)) misses += k.Alpha(x) != k.Exact(x);
  return misses;
}

TEST(SoftKeyCurve, TheStepsGiveTheFormulasAlphaEverywhere) {
  struct curve {
    double rho, p, q;
  };
  // The radius at the default tolerance, a linear and a straight curve, steep and flat powers, the ends
  // of the powers the steps serve, and the largest radius.
  const curve curves[] = {{133.02, 1.5, 1},  {133.02, 1, 1},   {443.4, 10, 0.1}, {1, 0.1, 10},
                          {50, 0.05, 1.3},   {1e6, 20, 0.05},  {50, 2, 20},  {200, 3, 2.5},    {7.5, 0.7, 0.4}};
  for (const curve& c : curves) {
    soft_key_curve k;
    k.Set(c.rho, c.p, c.q);
    EXPECT_TRUE(k.Stepped()) << c.rho << " " << c.p << " " << c.q;
    // A sweep of squared distances up to beyond ρ², and the edges of every change it passes.
    constexpr int kSteps = 200000;
    const double top = c.rho * c.rho * 1.01;
    int misses = 0, changes = 0;
    double prev = 0;
    for (int i = 0; i <= kSteps; i++) {
      const double dd = top * i / kSteps;
      misses += k.Alpha(dd) != k.Exact(dd);
      if (i > 0 && k.Exact(dd) != k.Exact(prev)) {
        changes++;
        misses += misses_around(k, prev, dd);
      }
      prev = dd;
    }
    EXPECT_EQ(misses, 0) << c.rho << " " << c.p << " " << c.q;
    EXPECT_GT(changes, 10) << c.rho << " " << c.p << " " << c.q;
  }
}

TEST(SoftKeyCurve, ARowOfPixelsGetsTheFormulasAlphaAndKeepsItsColours) {
  // Weighted parts about a key colour (one weight 0, one above 1), every pixel of a 2^18 sample of
  // colours, and a row length that is no multiple of any vector width.
  const soft_key_curve::parts parts = {{51, 102, 153}, {1, 0.37, 1.6}, {16, 8, 0}};
  double squares[3][256];
  for (int i = 0; i < 3; i++)
    for (int v = 0; v < 256; v++) {
      const double t = parts.weight[i] * (v - parts.key[i]);
      squares[i][v] = t * t;
    }
  std::vector<argb> words(262147);
  uint32_t x = 7;
  for (argb& w : words) w = x = x * 1664525u + 1013904223u;
  for (double tolerance : {0.3, 0.05, 1.0})
    for (double p : {1.0, 1.5, 7.0})
      for (double q : {1.0, 0.4}) {
        soft_key_curve k;
        k.Set(std::sqrt(196608.0) * tolerance, p, q);
        std::vector<argb> pixels = words;
        k.KeyRow(pixels.data(), words.data(), pixels.size(), parts);
        int misses = 0;
        for (size_t i = 0; i < words.size(); i++) {
          const argb w = words[i];
          const double dd = squares[0][(w >> 16) & 0xFF] + squares[1][(w >> 8) & 0xFF] + squares[2][w & 0xFF];
          misses += pixels[i] != ((w & 0x00FFFFFFu) | k.Exact(dd) << 24);
        }
        EXPECT_EQ(misses, 0) << tolerance << " " << p << " " << q;
      }
}

TEST(SoftKeyCurve, ValuesTheStepsCannotServeTakeTheFormula) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
  const double cases[][3] = {{nan, 1, 1}, {133, nan, 1}, {133, 1, nan}, {inf, 1, 1}, {133, 0, 1},
                             {133, -2, 1}, {133, 1, 0},   {133, 40, 1},  {0.5, 1, 1}, {2e6, 1, 1}};
  for (const auto& c : cases) {
    soft_key_curve k;
    k.Set(c[0], c[1], c[2]);
    EXPECT_FALSE(k.Stepped()) << c[0] << " " << c[1] << " " << c[2];
    for (double dd : {0.0, 1.0, 100.0, 1e4, nan, inf}) EXPECT_EQ(k.Alpha(dd), k.Exact(dd));
  }
}

}  // namespace
