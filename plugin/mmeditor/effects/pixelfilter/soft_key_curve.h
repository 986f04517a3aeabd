// The soft keyers' curve: a pixel's alpha from its weighted squared distance dd to the key colour.
// Inside the radius ρ the curve is c = d^p / (d^p + (ρ − d)^p) with d = √dd, and alpha is
// trunc(255 c^q); at ρ and beyond it is 255.
//
// The formula costs two or three powers a pixel. For the usual powers the curve rises strictly with d,
// so alpha is a step function of d: the steps are found once a frame from the curve's inverse (in long
// double), each widened to a band where the curve's value lies within 1e-6 of the step's whole number
// (and by a further 1e-7 of d for the inverse's own rounding). The formula's rounding is below 1e-10
// of a step (within these powers both parts stay normal numbers wherever the value is 1 or more and
// 255 less a step or less), so outside every band its truncation is the number of steps below d;
// pixels inside a band take the formula itself.
//
// A table of buckets over 0..ρ gives each pixel the steps wholly below its bucket and the part of the
// bucket a band covers, in 4096ths of the bucket. A distance's bucket and place are found by the same
// rounded product whatever the distance, and rounding never reverses an order, so a place before the
// band's first place lies before the band and one after its last lies after it.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"

class soft_key_curve {
 public:
  // rho: the radius; p: the power of the two parts; q: the power of their ratio (1 / qx7_powadj_2).
  // Values the steps cannot serve (not finite, powers outside 0.05..20, a radius below 1 or above
  // 10^6) leave every distance to the formula.
  void Set(double rho, double p, double q);
  // The formula: alpha 0..255 for the squared distance dd.
  uint32_t Exact(double dd) const;
  // The same value through the steps.
  uint32_t Alpha(double dd) const {
    if (!stepped_) return Exact(dd);
    if (!(dd < far_)) return 255;
    const double d = std::sqrt(dd);
    if (!(d < rho_)) return 255;
    int bucket, place;
    Locate(d, &bucket, &place);
    const uint32_t e = bucket_[bucket];
    if (place > static_cast<int>(e >> 20)) return (e & 0xFF) + 1;
    if (place < static_cast<int>((e >> 8) & 0xFFF)) return e & 0xFF;
    return Exact(dd);
  }

  // The three weighted parts of the distance: part i is byte (word >> shift[i]) & 0xFF, its term
  // (weight[i] × (byte − key[i]))², and dd the sum of the terms in the order 0, 1, 2.
  struct parts {
    double key[3], weight[3];
    int shift[3];
  };
  // Each pixel's alpha from the distance of its word; the colours stay.
  void KeyRow(argb* pixels, const argb* words, size_t n, const parts& k) const;
  // Whether the steps serve this curve (else Alpha is Exact).
  bool Stepped() const { return stepped_; }

  static constexpr int kBuckets = 4096;
  static constexpr int kPlaces = 4096;  // per bucket

 private:
  // The bucket of d and its place within it (0..kPlaces − 1).
  void Locate(double d, int* bucket, int* place) const {
    const double x = d * scale_;
    *bucket = x < kBuckets - 1 ? static_cast<int>(x) : kBuckets - 1;
    const double t = (x - *bucket) * kPlaces;
    *place = t < kPlaces - 1 ? static_cast<int>(t) : kPlaces - 1;
  }

  double rho_ = 0, p_ = 1, q_ = 1, far_ = 0;
  bool stepped_ = false;
  double scale_ = 0;  // buckets per unit of d
  // Per bucket: bits 0..7 the steps wholly below it, bits 8..19 and 20..31 the first and last place
  // a band covers (the formula decides there). A bucket no band touches covers only its last place; a
  // crowded one (two bands, or inside one) all of them.
  uint32_t bucket_[kBuckets] = {};
#if defined(__x86_64__)
  // The processor's form of KeyRow over the first pixels (a multiple of its width): how many it did.
  size_t KeyRowAvx2(argb* pixels, const argb* words, size_t n, const parts& k) const;
#endif
};
