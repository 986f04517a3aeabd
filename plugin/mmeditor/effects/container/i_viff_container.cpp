// The container base and the pixel-mode containers.
#include "plugin/mmeditor/effects/container/i_viff_container.h"

#include <algorithm>
#include <new>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/simd.h"
#include "plugin/mmeditor/effects/yuv_rows.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

namespace {

// Each source word keeps its bits of keep and takes the rest from the work word.
void take_row(argb* s, const argb* w, size_t n, argb keep) {
  size_t i = 0;
#if defined(__SSE2__)
  // The mask is repeated over four pixels; andnot(k, q) yields the bits of q that k does not hold.
  const __m128i k = _mm_set1_epi32(static_cast<int>(keep));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), k), _mm_andnot_si128(k, q)));
  }
#endif
  // Takes the last one to three pixels, or the whole row without SSE2. With keep 0x00FFFFFF,
  // source 0x11223344 and work 0xAABBCCDD give 0xAA223344.
  for (; i < n; i++) s[i] = (s[i] & keep) | (w[i] & ~keep);
}

// The source's alpha becomes the smaller (or the larger) of the two alphas.
void alpha_extreme_row(argb* s, const argb* w, size_t n, bool larger) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    // The byte-wise comparison covers all four channels, but only its alpha is wanted: the mask in
    // the next step puts the source's own colours back.
    const __m128i e = larger ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(a, colours), _mm_andnot_si128(colours, e)));
  }
#endif
  for (; i < n; i++) {
    const argb a = s[i] >> 24, b = w[i] >> 24;
    s[i] = (s[i] & 0x00FFFFFFu) | (larger ? std::max(a, b) : std::min(a, b)) << 24;
  }
}

// Each channel k: (w_k × work + (255 − w_k) × source) >> 8; weights in the order blue, green, red, alpha.
void channel_mix_row(argb* s, const argb* w, size_t n, const uint32_t (&weight)[4]) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128();
  // Two pixels fill one register of 16-bit lanes, so the four weights stand twice, in the byte
  // order of a pixel from its lowest byte up.
  const __m128i wk = _mm_setr_epi16(static_cast<short>(weight[0]), static_cast<short>(weight[1]),
                                    static_cast<short>(weight[2]), static_cast<short>(weight[3]),
                                    static_cast<short>(weight[0]), static_cast<short>(weight[1]),
                                    static_cast<short>(weight[2]), static_cast<short>(weight[3]));
  // The weights must lie in 0..255. Each pair then adds up to 255, and the weighted sum of two
  // bytes is at most 255 × 255 = 65025, which fits an unsigned 16-bit lane.
  const __m128i nk = _mm_sub_epi16(_mm_set1_epi16(255), wk);
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    const __m128i a = _mm_loadu_si128(p), c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    const __m128i lo = pixelrows::sse2::blend16(_mm_unpacklo_epi8(c, z), _mm_unpacklo_epi8(a, z), wk, nk);
    const __m128i hi = pixelrows::sse2::blend16(_mm_unpackhi_epi8(c, z), _mm_unpackhi_epi8(a, z), wk, nk);
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; i++) {
    argb out = 0;
    for (int k = 0; k < 4; k++) {
      const uint32_t sc = (s[i] >> (8 * k)) & 0xFF, wc = (w[i] >> (8 * k)) & 0xFF;
      // Weight 128 with work 200 and source 100 gives (25600 + 12700) >> 8 = 149. The divisor is
      // 256 while the weights add up to 255, so weight 0 does not keep the source exactly: 255
      // becomes 254.
      out |= ((weight[k] * wc + (255 - weight[k]) * sc) >> 8) << (8 * k);
    }
    s[i] = out;
  }
}

#if defined(__x86_64__)
// Eight pixels at a time: the same arithmetic as the SSE2 loop below.
__attribute__((target("avx2"))) size_t source_alpha_mix_avx2(argb* s, const argb* w, size_t n, bool inverse) {
  const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
  size_t i = 0;
  // Only whole groups of eight are handled; the caller finishes the row from the returned index.
  for (; i + 8 <= n; i += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(s + i);
    const __m256i a = _mm256_loadu_si256(p), c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
    const __m256i alo = _mm256_unpacklo_epi8(a, z), ahi = _mm256_unpackhi_epi8(a, z);
    // Selector 0xFF copies lane 3, the alpha, over the four lanes of its pixel. Unpacking,
    // shuffling and packing all work within each 128-bit half, so the pixels come out in their
    // original order without a permutation.
    __m256i wlo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(alo, 0xFF), 0xFF);
    __m256i whi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ahi, 0xFF), 0xFF);
    if (inverse) {
      wlo = _mm256_sub_epi16(full, wlo);
      whi = _mm256_sub_epi16(full, whi);
    }
    // Work × weight + source × (255 − weight), at most 65025, so the low 16 bits of the products
    // are enough, but the shift has to be the unsigned one. Alpha is mixed like a colour: source
    // alpha 128 and work alpha 255 give (32640 + 16256) >> 8 = 191.
    const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(c, z), wlo),
                                                          _mm256_mullo_epi16(alo, _mm256_sub_epi16(full, wlo))),
                                         8);
    const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(c, z), whi),
                                                          _mm256_mullo_epi16(ahi, _mm256_sub_epi16(full, whi))),
                                         8);
    _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
  }
  return i;
}
#endif

// Every channel weighed by the source pixel's alpha c, or by 255 − c; the weight is taken before any
// channel of the pixel is written.
void source_alpha_mix_row(argb* s, const argb* w, size_t n, bool inverse) {
  size_t i = 0;
#if defined(__x86_64__)
  // The index runs on through all three stages. For 15 pixels, AVX2 takes eight, SSE2 four and the
  // last loop three. The check at run time is needed because the AVX2 function is compiled for
  // that instruction set whatever the rest of the build targets.
  if (yuv_rows::avx2::available()) i = source_alpha_mix_avx2(s, w, n, inverse);
#endif
#if defined(__SSE2__)
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    const __m128i a = _mm_loadu_si128(p), c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
    const __m128i alo = _mm_unpacklo_epi8(a, z), ahi = _mm_unpackhi_epi8(a, z);
    // Each pixel's alpha (16-bit lane 3 of its four) over its four lanes.
    __m128i wlo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(alo, 0xFF), 0xFF);
    __m128i whi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(ahi, 0xFF), 0xFF);
    if (inverse) {
      wlo = _mm_sub_epi16(full, wlo);
      whi = _mm_sub_epi16(full, whi);
    }
    const __m128i lo = pixelrows::sse2::blend16(_mm_unpacklo_epi8(c, z), alo, wlo, _mm_sub_epi16(full, wlo));
    const __m128i hi = pixelrows::sse2::blend16(_mm_unpackhi_epi8(c, z), ahi, whi, _mm_sub_epi16(full, whi));
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; i++) {
    const uint32_t c = s[i] >> 24;
    // The work word comes first and the weight applies to it; the source gets the remainder.
    s[i] = blend_word(w[i], s[i], inverse ? 255 - c : c);
  }
}

using fx::shared;
using Mix = fx::conmix::params;
constexpr fx::param<Mix> kMix[] = {shared<Mix>("RedValue", &Mix::red), shared<Mix>("GreenValue", &Mix::green),
                                   shared<Mix>("BlueValue", &Mix::blue), shared<Mix>("AlphaValue", &Mix::alpha)};
// The same variable name as in kMix with another reach: here it weighs all four channels, there
// only the alpha channel.
constexpr fx::param<fx::copaq::params> kOpacity[] = {
    shared<fx::copaq::params>("AlphaValue", &fx::copaq::params::opacity)};

}  // namespace

namespace container_rows {
// The mask names what the source keeps, so taking the alpha means keeping the colours, and the
// next function is the reverse. These six wrappers have the exact signature that pixel_mode
// expects as its template argument, with the flags already fixed.
void take_alpha(argb* s, const argb* w, size_t n) { take_row(s, w, n, 0x00FFFFFFu); }
void take_colours(argb* s, const argb* w, size_t n) { take_row(s, w, n, 0xFF000000u); }
void smaller_alpha(argb* s, const argb* w, size_t n) { alpha_extreme_row(s, w, n, false); }
void larger_alpha(argb* s, const argb* w, size_t n) { alpha_extreme_row(s, w, n, true); }
void by_source_alpha(argb* s, const argb* w, size_t n) { source_alpha_mix_row(s, w, n, false); }
void by_inverse_source_alpha(argb* s, const argb* w, size_t n) { source_alpha_mix_row(s, w, n, true); }
}  // namespace container_rows

namespace fx {

table<conmix::params> conmix::Table() const { return kMix; }

kresult conmix::compose(const params& p, pixelimage& source, pixelimage& work, scratch&) const {
  // Ordered by byte position, blue lowest, unlike the table, which starts with red. In the table's
  // order, red and blue would swap their weights.
  const uint32_t weights[4] = {channel_of(p.blue), channel_of(p.green), channel_of(p.red), channel_of(p.alpha)};
  // The weights are captured by reference, so every band has to be finished before this function
  // returns.
  return mix_frames(source, work, [&](argb* s, const argb* w, size_t n) { channel_mix_row(s, w, n, weights); });
}

table<copaq::params> copaq::Table() const { return kOpacity; }

kresult copaq::compose(const params& p, pixelimage& source, pixelimage& work, scratch&) const {
  const uint32_t opacity = channel_of(p.opacity);
  // blend_row takes the work row first and the source row second, the reverse of the callback's
  // order.
  return mix_frames(source, work, [&](argb* s, const argb* w, size_t n) { pixelrows::best::blend_row(w, s, n, opacity); });
}

}  // namespace fx

// Returns nullptr when memory runs out, since the allocation does not throw.
object* viff_container_factory() { return new (std::nothrow) viff_container(); }

kresult register_viff_pixelmode_classes() {
  const struct {
    const char* name;
    kfactory factory;
  } members[] = {
      {"viff_calpha", effect_factory<viff_calpha>},       {"viff_calphi", effect_factory<viff_calphi>},
      {"viff_calphl", effect_factory<viff_calphl>},       {"viff_calphm", effect_factory<viff_calphm>},
      {"viff_destblend", effect_factory<viff_destblend>}, {"viff_destbleni", effect_factory<viff_destbleni>},
      {"viff_conmix", effect_factory<viff_conmix>},       {"viff_copaq", effect_factory<viff_copaq>},
  };
  // The first failure ends the loop; members registered before it are not taken back.
  for (const auto& m : members)
    if (!register_effect_leaf(m.name, "viff_cont_pixelmode", m.factory)) return K_FAIL;
  return K_OK;
}
