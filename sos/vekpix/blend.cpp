// Per-pixel blend rules, the colour accumulator and the per-pixel functions of the neighbourhood
// filters.
#include "sos/vekpix/blend.h"

#include <algorithm>
#include <cstdlib>

#include "sos/vekpix/pixelimage.h"

namespace {

// Computes single pixels in integer arithmetic, in two groups. The blend functions change one
// pixel in place, either by loading it into a word for the word forms or channel by channel when
// the pixel's own alpha sets the weights. The window functions sum over a neighbourhood image and
// return a new value for its centre, leaving the window unchanged. They need at least one pixel,
// because they read the centre and the means divide by the pixel count.
inline argb load(const uint8_t* p) {
  return static_cast<argb>(p[0]) | static_cast<argb>(p[1]) << 8 | static_cast<argb>(p[2]) << 16 |
         static_cast<argb>(p[3]) << 24;
}

inline void store(uint8_t* p, argb v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

void invert_pixel(uint8_t* p) {
  p[0] = static_cast<uint8_t>(255 - p[0]);
  p[1] = static_cast<uint8_t>(255 - p[1]);
  p[2] = static_cast<uint8_t>(255 - p[2]);
}

void blend_pixel_opaque(const argb* c, uint8_t* p, int a) {
  store(p, blend_word_opaque(*c, load(p), static_cast<uint32_t>(a)));
}

void blend_pixel(const argb* c, uint8_t* p, int a) { store(p, blend_word(*c, load(p), static_cast<uint32_t>(a))); }

// With c = 200, p = 50 and t = 100 a channel becomes (200 × 155 + 50 × 100) >> 8 = 140.
void blend_pixel_under(const argb* c, uint8_t* p) {
  const argb cv = *c;
  const uint32_t t = p[3];
  for (int i = 0; i < 3; ++i) {
    const uint32_t cc = (cv >> (8 * i)) & 0xFF;
    p[i] = static_cast<uint8_t>((cc * (255 - t) + p[i] * t) >> 8);
  }
  // Alpha follows the same rule with t as the old value, hence t × t.
  p[3] = static_cast<uint8_t>(((cv >> 24) * (255 - t) + t * t) >> 8);
}

void fill_pixel_under(const argb* c, uint8_t* p) {
  const argb cv = *c;
  const uint32_t ca = cv >> 24;
  const uint32_t pa = p[3];
  // Returning here leaves the pixel exactly as it was; the weighting below would darken it
  // slightly even with k = 0, since it divides by 256.
  if (ca == 0 || pa == 255) return;
  // For ca = 128 and pa = 155, k is 12800 / 255 = 50; a channel with c = 200 and p = 40 becomes
  // (10000 + 8200) >> 8 = 71, and alpha is capped at 255.
  const uint32_t k = ca * (255 - pa) / 255;
  if (k < 1) return;
  for (int i = 0; i < 3; ++i) {
    const uint32_t cc = (cv >> (8 * i)) & 0xFF;
    p[i] = static_cast<uint8_t>((cc * k + p[i] * (255 - k)) >> 8);
  }
  p[3] = static_cast<uint8_t>(std::min<uint32_t>(ca + pa, 255));
}

void coloursum::DivideBy(unsigned n) {
  if (n == 0) {
    blue = green = red = alpha = 255;
    return;
  }
  blue /= n;
  green /= n;
  red /= n;
  alpha /= n;
}

namespace {

inline argb window_centre(const pixelimage* w) { return w->Row(w->height / 2)[w->width / 2]; }

// e of the directional edge operator, or -1 for a window that is not square.
int edge_value(const pixelimage* w) {
  if (w->width != w->height) return -1;
  const int n = w->width;
  const int h = n / 2;
  // top, bottom, left, right, below the diagonal, above it, above the anti-diagonal, below it
  coloursum s[8];
  for (int y = 0; y < n; ++y) {
    const argb* row = w->Row(y);
    for (int x = 0; x < n; ++x) {
      const argb c = row[x];
      // The comparisons include the middle row, column or diagonal in both halves of a pair, so
      // its pixels cancel out in the difference.
      if (y <= h) s[0].Add(c);
      if (y >= h) s[1].Add(c);
      if (x <= h) s[2].Add(c);
      if (x >= h) s[3].Add(c);
      if (x <= y) s[4].Add(c);
      if (x >= y) s[5].Add(c);
      if (x <= n - 1 - y) s[6].Add(c);
      if (x >= n - 1 - y) s[7].Add(c);
    }
  }
  int64_t largest = 0;
  for (int i = 0; i < 8; i += 2) {
    // The sums are unsigned, so they are widened to signed 64 bits before subtracting; otherwise a
    // negative difference would wrap.
    const int64_t d = std::llabs(static_cast<int64_t>(s[i].red) - s[i + 1].red) +
                      std::llabs(static_cast<int64_t>(s[i].green) - s[i + 1].green) +
                      std::llabs(static_cast<int64_t>(s[i].blue) - s[i + 1].blue);
    largest = std::max(largest, d);
  }
  // Averages over three channels and n × n pixels. A 3 × 3 black window with a white left column
  // differs by 765 per channel between left and right, so e = 2295 / 27 = 85.
  const int64_t e = largest / (3 * static_cast<int64_t>(n) * n);
  return static_cast<int>(std::min<int64_t>(e, 255));
}

}  // namespace

argb edge_strength(const pixelimage* window) {
  const int e = edge_value(window);
  if (e < 0) return black_alpha(0);
  // The multiplication copies e into all four bytes: 85 gives 0x55555555.
  return static_cast<argb>(e) * 0x01010101u;
}

argb edge_strength_alpha(const pixelimage* window) {
  // A non-square window gives e = 0 here, as the word 0 of edge_strength has alpha 0.
  const int e = std::max(edge_value(window), 0);
  return (window_centre(window) & 0x00FFFFFFu) | static_cast<argb>(e) << 24;
}

argb window_mean_colour(const pixelimage* window) {
  // A 32-bit channel sum has room for 16,843,009 pixels of value 255.
  coloursum s;
  for (int y = 0; y < window->height; ++y) {
    const argb* row = window->Row(y);
    for (int x = 0; x < window->width; ++x) s.Add(row[x]);
  }
  const unsigned n = static_cast<unsigned>(window->width) * static_cast<unsigned>(window->height);
  return (window_centre(window) & 0xFF000000u) | (s.red / n) << 16 | (s.green / n) << 8 | (s.blue / n);
}

argb window_mean_alpha(const pixelimage* window) {
  uint32_t sum = 0;
  for (int y = 0; y < window->height; ++y) {
    const argb* row = window->Row(y);
    for (int x = 0; x < window->width; ++x) sum += row[x] >> 24;
  }
  const unsigned n = static_cast<unsigned>(window->width) * static_cast<unsigned>(window->height);
  return (window_centre(window) & 0x00FFFFFFu) | (sum / n) << 24;
}

choke_rule::choke_rule(uint32_t count, double softness) {
  double s = softness;
  if (!(s > 0)) s = 0;  // NaN too
  if (s > 1) s = 1;
  // Nine pixels give half = 2295 / 2 = 1147, and softness 0.5 then gives high = 1720.
  half = count * 255 / 2;
  high = static_cast<uint32_t>(half + s * half);
}

uint32_t choke_rule::operator()(uint32_t sum) const {
  if (sum <= half) return 0;
  // With those limits a sum of 1400 gives 253 × 255 / 573 = 112. At softness 0 high equals half,
  // so this branch is not reached and the division never sees a zero.
  if (sum < high) return (sum - half) * 255 / (high - half);
  return 255;
}

argb window_choke_alpha(const pixelimage* window) {
  const argb centre = window_centre(window);
  // A fully transparent centre stays as it is, so opaque neighbours cannot make it visible.
  if ((centre >> 24) == 0) return centre;
  const double s = window->user ? *static_cast<const double*>(window->user) : 0.0;
  const choke_rule rule(static_cast<uint32_t>(window->height) * static_cast<uint32_t>(window->width), s);
  uint32_t sum = 0;
  for (int y = 0; y < window->height; ++y) {
    const argb* row = window->Row(y);
    for (int x = 0; x < window->width; ++x) sum += row[x] >> 24;
  }
  return (centre & 0x00FFFFFFu) | rule(sum) << 24;
}
