// The soft keyers' curve and its steps.
#include "plugin/mmeditor/effects/pixelfilter/soft_key_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/simd.h"

uint32_t soft_key_curve::Exact(double dd) const {
  if (!(dd < far_)) return 255;
  const double d = std::sqrt(dd);
  if (!(d < rho_)) return 255;
  const bool linear = p_ == 1, straight = q_ == 1;
  const double j = linear ? d : std::pow(d, p_);
  const double h = linear ? rho_ - d : std::pow(rho_ - d, p_);
  const double c = clamp_real(j / (j + h), 0, 1);
  return static_cast<uint32_t>(clamp_to_int(255 * (straight ? c : std::pow(c, q_)), 0, 255));
}

void soft_key_curve::Set(double rho, double p, double q) {
  rho_ = rho;
  p_ = p;
  q_ = q;
  // Squares clearly beyond ρ² skip the square root; those near it are decided on d itself.
  far_ = rho * rho * (1 + 1e-9);
  stepped_ = false;
  if (!(rho >= 1 && rho <= 1e6 && p >= 0.05 && p <= 20 && q >= 0.05 && q <= 20)) return;
  if (std::numeric_limits<long double>::digits < 64) return;
  // The distance where the curve's value is v (0 < v < 255): c = (v / 255)^(1/q), and
  // ((ρ − d) / d)^p = 1 / c − 1.
  const long double R = rho, P = p, Q = q;
  auto inverse = [&](long double v) { return R / (1 + std::pow(1 / std::pow(v / 255, 1 / Q) - 1, 1 / P)); };
  constexpr long double kReach = 1e-6L;    // of the value, around each whole number
  constexpr long double kRounding = 1e-7L;  // of d, for the inverse's rounding
  scale_ = kBuckets / rho;
  // Per bucket: the bands that touch it and the first and last place they cover; the steps whose
  // band ends before it.
  uint8_t touching[kBuckets] = {}, ends[kBuckets + 1] = {};
  uint16_t first[kBuckets], last[kBuckets];
  for (int a = 1; a < 256; a++) {
    const double lo = static_cast<double>(inverse(a - kReach) * (1 - kRounding));
    const double hi = a == 255 ? HUGE_VAL : static_cast<double>(inverse(a + kReach) * (1 + kRounding));
    if (!(lo >= 0) || !(hi >= lo)) return;
    int b0, p0, b1, p1;
    Locate(lo, &b0, &p0);
    Locate(hi, &b1, &p1);
    ends[b1 + 1]++;
    for (int b = b0; b <= b1; b++) {
      first[b] = static_cast<uint16_t>(b == b0 ? p0 : 0);
      last[b] = static_cast<uint16_t>(b == b1 ? p1 : kPlaces - 1);
      touching[b] = static_cast<uint8_t>(std::min(touching[b] + 1, 2));
    }
  }
  uint32_t below = 0;
  for (int b = 0; b < kBuckets; b++) {
    below += static_cast<uint32_t>(ends[b]);
    if (touching[b] == 0) first[b] = last[b] = kPlaces - 1;
    if (touching[b] > 1) {
      first[b] = 0;
      last[b] = kPlaces - 1;
    }
    bucket_[b] = below | static_cast<uint32_t>(first[b]) << 8 | static_cast<uint32_t>(last[b]) << 20;
  }
  stepped_ = true;
}

void soft_key_curve::KeyRow(argb* pixels, const argb* words, size_t n, const parts& k) const {
  size_t x = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (stepped_ && avx2) x = KeyRowAvx2(pixels, words, n, k);
#endif
  for (; x < n; x++) {
    const argb w = words[x];
    double dd = 0;
    for (int i = 0; i < 3; i++) {
      const double t = k.weight[i] * (static_cast<double>((w >> k.shift[i]) & 0xFF) - k.key[i]);
      dd = i == 0 ? t * t : dd + t * t;
    }
    pixels[x] = (pixels[x] & 0x00FFFFFFu) | Alpha(dd) << 24;
  }
}

#if defined(__x86_64__)
namespace {
// A mask of four 64-bit lanes as four 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i narrow(__m256d m) {
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}
}  // namespace

// Alpha four pixels at a time, as Alpha gives it: the same terms, sums and square root in the same
// order, every branch a mask; the rare pixel whose place a band covers takes the formula.
__attribute__((target("avx2"))) size_t soft_key_curve::KeyRowAvx2(argb* pixels, const argb* words, size_t n,
                                                                  const parts& k) const {
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i shift[3];
  __m256d key[3], weight[3];
  for (int i = 0; i < 3; i++) {
    shift[i] = _mm_cvtsi32_si128(k.shift[i]);
    key[i] = _mm256_set1_pd(k.key[i]);
    weight[i] = _mm256_set1_pd(k.weight[i]);
  }
  const __m256d far = _mm256_set1_pd(far_), rho = _mm256_set1_pd(rho_), scale = _mm256_set1_pd(scale_);
  const __m256d last_bucket = _mm256_set1_pd(kBuckets - 1), places = _mm256_set1_pd(kPlaces);
  const __m256d last_place = _mm256_set1_pd(kPlaces - 1);
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF), full = _mm_set1_epi32(255), place_bits = _mm_set1_epi32(0xFFF);
  size_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + x));
    __m256d dd = _mm256_setzero_pd();
    for (int i = 0; i < 3; i++) {
      const __m256d v = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srl_epi32(w, shift[i]), byte));
      const __m256d t = _mm256_mul_pd(weight[i], _mm256_sub_pd(v, key[i]));
      dd = i == 0 ? _mm256_mul_pd(t, t) : _mm256_add_pd(dd, _mm256_mul_pd(t, t));
    }
    const __m256d d = _mm256_sqrt_pd(dd);
    const __m128i in =
        narrow(_mm256_and_pd(_mm256_cmp_pd(dd, far, _CMP_LT_OQ), _mm256_cmp_pd(d, rho, _CMP_LT_OQ)));
    // As Locate: min gives the last bucket (and place) to a large or not-a-number value.
    const __m256d xs = _mm256_mul_pd(d, scale);
    const __m128i b = _mm256_cvttpd_epi32(_mm256_min_pd(xs, last_bucket));
    const __m256d t = _mm256_mul_pd(_mm256_sub_pd(xs, _mm256_cvtepi32_pd(b)), places);
    const __m128i place = _mm256_cvttpd_epi32(_mm256_min_pd(t, last_place));
    const __m128i e = _mm_i32gather_epi32(reinterpret_cast<const int*>(bucket_), b, 4);
    const __m128i after = _mm_cmpgt_epi32(place, _mm_srli_epi32(e, 20));
    const __m128i before = _mm_cmplt_epi32(place, _mm_and_si128(_mm_srli_epi32(e, 8), place_bits));
    // Inside the radius and neither before nor after the band: the formula decides.
    const __m128i open = _mm_andnot_si128(_mm_or_si128(after, before), in);
    // after is all ones (-1) where the place lies past the band: subtracting it adds the step.
    const __m128i alpha = _mm_blendv_epi8(full, _mm_sub_epi32(_mm_and_si128(e, byte), after), in);
    __m128i* p = reinterpret_cast<__m128i*>(pixels + x);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colours), _mm_slli_epi32(alpha, 24)));
    if (const int lanes = _mm_movemask_ps(_mm_castsi128_ps(open))) {
      alignas(32) double sums[4];
      _mm256_store_pd(sums, dd);
      for (int l = 0; l < 4; l++)
        if (lanes >> l & 1) pixels[x + l] = (pixels[x + l] & 0x00FFFFFFu) | Exact(sums[l]) << 24;
    }
  }
  return x;
}
#endif
