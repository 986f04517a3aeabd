// Per-pixel blend rules with their exact integer arithmetic, the colour accumulator, and the
// per-pixel functions of the neighbourhood filters.
//
// Every rule weighs with a and 255 - a and divides by 256 (a shift): a full-strength blend of a
// channel value v gives (v × 255) >> 8, so 255 becomes 254. That is the rule, not an error.
#pragma once

#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/rootobject.h"

class pixelimage;

// p points at one pixel (bytes blue, green, red, alpha). Blend factors are taken as their low byte.
void invert_pixel(uint8_t* p);
// Blue, green, red: (c × a + p × (255 − a)) >> 8; alpha becomes 255.
void blend_pixel_opaque(const argb* c, uint8_t* p, int a);
// All four channels, alpha included: (c × a + p × (255 − a)) >> 8.
void blend_pixel(const argb* c, uint8_t* p, int a);
// c shows through where p is transparent (weights by p's alpha t).
void blend_pixel_under(const argb* c, uint8_t* p);
// Fills transparency of p with c, weighted k = c.alpha × (255 − p.alpha) / 255.
void fill_pixel_under(const argb* c, uint8_t* p);

// Word forms of the two blends for loops over whole images: the same arithmetic on two channels at
// a time (each 16-bit lane holds at most 255 × 255, so lanes never carry into each other).
inline argb blend_word(argb c, argb p, uint32_t a) {
  a &= 0xFF;
  const uint32_t na = 255 - a;
  const uint32_t rb = ((c & 0x00FF00FFu) * a + (p & 0x00FF00FFu) * na) >> 8 & 0x00FF00FFu;
  const uint32_t ag = (((c >> 8) & 0x00FF00FFu) * a + ((p >> 8) & 0x00FF00FFu) * na) & 0xFF00FF00u;
  return rb | ag;
}

inline argb blend_word_opaque(argb c, argb p, uint32_t a) {
  a &= 0xFF;
  const uint32_t na = 255 - a;
  const uint32_t rb = ((c & 0x00FF00FFu) * a + (p & 0x00FF00FFu) * na) >> 8 & 0x00FF00FFu;
  const uint32_t g = (((c & 0x0000FF00u) * a + (p & 0x0000FF00u) * na) >> 8) & 0x0000FF00u;
  return 0xFF000000u | rb | g;
}

inline argb invert_word(argb p) { return p ^ 0x00FFFFFFu; }

// Four unsigned sums in the order blue, green, red, alpha.
class coloursum : public rootobject {
public:
  uint32_t blue = 0;
  uint32_t green = 0;
  uint32_t red = 0;
  uint32_t alpha = 0;

  void Add(argb c) {
    blue += c & 0xFF;
    green += (c >> 8) & 0xFF;
    red += (c >> 16) & 0xFF;
    alpha += c >> 24;
  }
  // Each sum divided by n (integer division); n = 0 sets all four to 255.
  void DivideBy(unsigned n);
};

// Exact floor(x / d) by a multiply and a shift whenever x × d < 2^32 (the rounding error of the
// reciprocal stays below d, so x × error < 2^32 keeps the quotient); the window means and the edge
// operator divide every pixel by the same count.
struct exact_divider {
  uint64_t mul;
  explicit exact_divider(uint32_t d) : mul(((uint64_t{1} << 32) + d - 1) / d) {}
  uint32_t operator()(uint32_t x) const { return static_cast<uint32_t>((x * mul) >> 32); }
};

// The alpha choke of a window of count pixels: the window's alpha sum at or below half of its
// full sum gives 0, at or above high (half + softness × half, softness clamped to 0..1) 255, and a
// linear ramp between.
struct choke_rule {
  uint32_t half;
  uint32_t high;
  choke_rule(uint32_t count, double softness);
  uint32_t operator()(uint32_t sum) const;
};

// A function of a (2r + 1) × (2r + 1) window image that gives the value of its centre pixel; the
// window's user word carries the caller's data.
using neighbourhood_fn = argb (*)(const pixelimage* window);

// Edge strength e in all four bytes (grey of brightness e with alpha e); 0 for a non-square window.
argb edge_strength(const pixelimage* window);
// The centre's colour with alpha e.
argb edge_strength_alpha(const pixelimage* window);
// Window means of blue, green and red; the centre's alpha.
argb window_mean_colour(const pixelimage* window);
// The window mean of alpha; the centre's colour.
argb window_mean_alpha(const pixelimage* window);
// Alpha thresholded on the window's alpha sum; the user word points at the softness (a double).
argb window_choke_alpha(const pixelimage* window);
