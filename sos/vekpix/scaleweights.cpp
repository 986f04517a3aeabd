// The weight lists of the separable resampler and the line resamplers that read them.
#include "sos/vekpix/scaleweights.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sos/vekpix/blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t CACHE_MAGIC = 0x53434C58u;
// Words: magic, four sizes, two enlarge flags, spare, then for each list its taps' place (word
// offset from the block's start), outputs and narrow flag, then each list's padded tap count.
constexpr uint64_t CACHE_HEADER = 64;

// Words a list's decoded taps may take: start (dst + 1), divisor (dst), index and weight
// ((src + dst) × 2 each), then the padded form: first (dst) and the weight pairs (src + 4 × dst).
uint64_t decoded_words(int src, int dst) {
  return 2 * static_cast<uint64_t>(dst) + 1 + 4 * (static_cast<uint64_t>(src) + static_cast<uint64_t>(dst));
}
uint64_t pair_room(int src, int dst) { return static_cast<uint64_t>(src) + 4 * static_cast<uint64_t>(dst); }
uint64_t taps_words(int src, int dst) {
  return decoded_words(src, dst) + static_cast<uint64_t>(dst) + pair_room(src, dst);
}

// Decodes list (src → dst, so src pixels per line) into the arrays at words; the number of outputs,
// or 0 when the list does not fit the arrays or reads outside the line.
uint32_t decode_taps(const uint32_t* list, bool enlarge, int src, int dst, uint32_t* words, bool* narrow) {
  const uint64_t max_taps = 2 * (static_cast<uint64_t>(src) + static_cast<uint64_t>(dst));
  uint32_t* start = words;
  uint32_t* divisor = start + dst + 1;
  uint32_t* index = divisor + dst;
  uint32_t* weight = index + max_taps;
  uint64_t outputs = 0, taps = 0, cur = 0;
  *narrow = true;
  start[0] = 0;
  auto tap = [&](uint64_t at, uint32_t w) {
    if (w == 0) return true;
    if (at >= static_cast<uint64_t>(src) || taps >= max_taps) return false;
    index[taps] = static_cast<uint32_t>(at);
    weight[taps++] = w;
    if (w >= 0x8000u) *narrow = false;
    return true;
  };
  auto close = [&](uint32_t d) {
    if (outputs >= static_cast<uint64_t>(dst)) return false;
    divisor[outputs++] = d;
    start[outputs] = static_cast<uint32_t>(taps);
    return true;
  };
  for (;;) {
    const uint32_t w = *list++;
    if (w == SCALE_END) return outputs == static_cast<uint64_t>(dst) ? static_cast<uint32_t>(outputs) : 0;
    if (w == SCALE_ADVANCE) {
      ++cur;
      continue;
    }
    if (enlarge) {
      const uint32_t w1 = *list++;
      if (w1 == SCALE_END || w1 == SCALE_ADVANCE || w1 == SCALE_EMIT) return 0;
      if (!tap(cur, w) || !tap(cur + 1, w1) || !close(w + w1)) return 0;
      continue;
    }
    if (w == SCALE_EMIT) {
      if (!close(static_cast<uint32_t>(src))) return 0;
      continue;
    }
    if (!tap(cur, w)) return 0;
  }
}

// Pads the decoded taps at words (outputs outputs of a line of src pixels) to one even count n per
// output: output j reads source pixels first[j] .. first[j] + n − 1, and pair word i of it holds the
// weights of pixels first[j] + 2i and + 2i + 1 in its low and high 16 bits (0 for a pixel the output
// does not use, which adds nothing to the sums). first[j] + n ≤ src, so every read stays in the line.
// Returns n, or 0 when the padded form does not apply: a weight of 2^15 or more, divisors that differ,
// a divisor whose quotients need a division, taps that do not fit the room.
uint32_t pad_taps(uint32_t* words, int src, int dst, uint32_t outputs) {
  if (outputs == 0 || outputs != static_cast<uint32_t>(dst)) return 0;
  const uint64_t max_taps = 2 * (static_cast<uint64_t>(src) + static_cast<uint64_t>(dst));
  const uint32_t* start = words;
  const uint32_t* divisor = start + dst + 1;
  const uint32_t* index = divisor + dst;
  const uint32_t* weight = index + max_taps;
  uint32_t* first = words + decoded_words(src, dst);
  uint32_t* pairs = first + dst;
  const uint32_t d = divisor[0];
  if (d <= 1 || uint64_t{255} * d * d >= (uint64_t{1} << 32)) return 0;
  uint64_t span = 1;
  for (int j = 0; j < dst; ++j) {
    if (divisor[j] != d) return 0;
    if (start[j + 1] > start[j]) span = std::max<uint64_t>(span, index[start[j + 1] - 1] - index[start[j]] + 1);
  }
  const uint64_t n = (span + 1) & ~uint64_t{1};
  if (n > static_cast<uint64_t>(src) || n / 2 * static_cast<uint64_t>(dst) > pair_room(src, dst)) return 0;
  std::memset(pairs, 0, n / 2 * static_cast<uint64_t>(dst) * 4);
  for (int j = 0; j < dst; ++j) {
    const uint32_t lo = start[j + 1] > start[j] ? index[start[j]] : 0;
    first[j] = static_cast<uint32_t>(std::min<uint64_t>(lo, static_cast<uint64_t>(src) - n));
    uint32_t* p = pairs + static_cast<uint64_t>(j) * (n / 2);
    for (uint32_t k = start[j]; k < start[j + 1]; ++k) {
      const uint32_t at = index[k] - first[j];  // taps rise within an output, so below n
      if (weight[k] >= 0x8000u || (k > start[j] && index[k] <= index[k - 1])) return 0;
      p[at / 2] |= weight[k] << (16 * (at % 2));
    }
  }
  return static_cast<uint32_t>(n);
}

// Ramp weight of step k for the enlarge lists.
uint32_t ramp_weight(int64_t k, int64_t m) { return static_cast<uint32_t>(((k - 1) * m + 256) * k / 256); }

// Writes the list for src → dst at out (room for (src + dst) × 4 words); returns whether it enlarges.
bool write_weights(int src, int dst, uint32_t* out) {
  uint32_t* o = out;
  if (src >= dst) {
    if (src == dst) {
      for (int j = 0; j < dst; ++j) {
        *o++ = static_cast<uint32_t>(src);
        *o++ = SCALE_ADVANCE;
        *o++ = SCALE_EMIT;
      }
    } else {
      // Sub-units: source k covers k × dst .. (k + 1) × dst − 1, destination j covers j × src ..
      // (j + 1) × src − 1. Walking from one boundary to the next counts the same sub-units as
      // walking them one by one.
      const int64_t total = static_cast<int64_t>(src) * dst;
      int64_t pos = 0;
      int64_t next_dst = src;
      int64_t next_src = dst;
      uint32_t weight = 0;
      while (pos < total) {
        const int64_t next = std::min(next_dst, next_src);
        weight += static_cast<uint32_t>(next - pos);
        pos = next;
        bool open = true;
        if (next == next_dst) {
          *o++ = weight;
          *o++ = SCALE_EMIT;
          open = false;
          next_dst += src;
        }
        if (next == next_src) {
          if (open) *o++ = weight;
          *o++ = SCALE_ADVANCE;
          next_src += dst;
        }
        weight = 0;
      }
    }
    *o = SCALE_END;
    return false;
  }
  const int64_t m = std::clamp<int64_t>(dst / src, 1, 256);
  for (int64_t i = 0; i < src; ++i) {
    const int64_t c = i * dst / src;
    const int64_t e = (i + 1) * dst / src;
    const int64_t h = (e - c) / 2;
    const uint32_t wh = ramp_weight(h, m);
    if (i == 0) {
      for (int64_t k = 0; k < e - h; ++k) {
        *o++ = 1;
        *o++ = 0;
      }
    } else {
      for (int64_t k = h - 1; k >= 0; --k) {
        *o++ = ramp_weight(k, m);
        *o++ = wh;
      }
      for (int64_t k = 0; k < e - c - 2 * h; ++k) {
        *o++ = 0;
        *o++ = 1;
      }
      *o++ = SCALE_ADVANCE;
    }
    if (i < src - 1) {
      for (int64_t k = 0; k < h; ++k) {
        *o++ = wh;
        *o++ = ramp_weight(k, m);
      }
    } else {
      for (int64_t k = 0; k < h; ++k) {
        *o++ = 1;
        *o++ = 0;
      }
    }
  }
  *o = SCALE_END;
  return true;
}

inline argb mix_pair(const argb* cur, ptrdiff_t step, uint32_t w0, uint32_t w1) {
  const uint32_t t = w0 + w1;
  if (t == 0) return 0xFFFFFFFFu;
  uint32_t b = 0, g = 0, r = 0, a = 0;
  if (w0) {
    const argb p = *cur;
    b += w0 * argb_blue(p);
    g += w0 * argb_green(p);
    r += w0 * argb_red(p);
    a += w0 * argb_alpha(p);
  }
  if (w1) {
    const argb p = cur[step];
    b += w1 * argb_blue(p);
    g += w1 * argb_green(p);
    r += w1 * argb_red(p);
    a += w1 * argb_alpha(p);
  }
  return (a / t) << 24 | (r / t) << 16 | (g / t) << 8 | (b / t);
}

template <bool Blend>
void resample(const argb* src, int src_step, unsigned src_count, argb* dst, int dst_step, const uint32_t* list,
              bool enlarge) {
  if (!src || !dst || !list) return;
  const ptrdiff_t ss = src_step;
  const ptrdiff_t ds = dst_step;
  if (enlarge) {
    for (;;) {
      const uint32_t w = *list++;
      if (w == SCALE_END) return;
      if (w == SCALE_ADVANCE) {
        src += ss;
        continue;
      }
      const uint32_t w1 = *list++;
      const argb p = mix_pair(src, ss, w, w1);
      if constexpr (Blend) {
        if (argb_alpha(p) != 0) blend_pixel_opaque(&p, reinterpret_cast<uint8_t*>(dst), static_cast<int>(argb_alpha(p)));
      } else {
        *dst = p;
      }
      dst += ds;
    }
  }
  // Two channels per 64-bit lane pair: each sum stays below 255 × src_count < 2^32.
  uint64_t rb = 0;
  uint64_t ag = 0;
  for (;;) {
    const uint32_t w = *list++;
    if (w == SCALE_END) return;
    if (w == SCALE_ADVANCE) {
      src += ss;
      continue;
    }
    if (w == SCALE_EMIT) {
      const uint32_t b = static_cast<uint32_t>(rb);
      const uint32_t r = static_cast<uint32_t>(rb >> 32);
      const uint32_t g = static_cast<uint32_t>(ag);
      const uint32_t a = static_cast<uint32_t>(ag >> 32);
      if constexpr (Blend) {
        if (a != 0) {
          coloursum s;
          s.blue = b;
          s.green = g;
          s.red = r;
          s.alpha = a;
          s.DivideBy(src_count);
          if (s.alpha != 0) {
            const argb p = s.alpha << 24 | s.red << 16 | s.green << 8 | s.blue;
            blend_pixel_opaque(&p, reinterpret_cast<uint8_t*>(dst), static_cast<int>(s.alpha));
          }
        }
      } else if (src_count == 0) {
        *dst = 0xFFFFFFFFu;
      } else {
        *dst = (a / src_count) << 24 | (r / src_count) << 16 | (g / src_count) << 8 | (b / src_count);
      }
      rb = 0;
      ag = 0;
      dst += ds;
      continue;
    }
    const uint64_t p = *src;
    rb += ((p & 0xFF) | (p & 0xFF0000) << 16) * w;
    ag += (((p >> 8) & 0xFF) | (p & 0xFF000000u) << 8) * w;
  }
}

}  // namespace

uint64_t scale_weights_bytes(int src, int dst) {
  return (static_cast<uint64_t>(src) + static_cast<uint64_t>(dst)) * 16;
}

const uint32_t* build_scale_weights(int src, int dst, heapbuffer* buf, bool* enlarge) {
  if (src < 1 || dst < 1 || !buf) return nullptr;
  if (buf->Reserve(scale_weights_bytes(src, dst)) != 0) return nullptr;
  uint32_t* list = reinterpret_cast<uint32_t*>(buf->GetData());
  const bool e = write_weights(src, dst, list);
  if (enlarge) *enlarge = e;
  return list;
}

bool cached_scale_weights(heapbuffer* buf, int src0, int dst0, int src1, int dst1, const uint32_t** list0,
                          bool* enlarge0, const uint32_t** list1, bool* enlarge1) {
  if (!buf || src0 < 1 || dst0 < 1) return false;
  const bool two = src1 != 0 || dst1 != 0;
  if (two && (src1 < 1 || dst1 < 1)) return false;
  const uint64_t bytes0 = scale_weights_bytes(src0, dst0);
  const uint64_t bytes1 = two ? scale_weights_bytes(src1, dst1) : 0;
  const uint64_t taps0 = taps_words(src0, dst0) * 4;
  const uint64_t taps1 = two ? taps_words(src1, dst1) * 4 : 0;
  const uint32_t want[5] = {CACHE_MAGIC, static_cast<uint32_t>(src0), static_cast<uint32_t>(dst0),
                            static_cast<uint32_t>(src1), static_cast<uint32_t>(dst1)};
  uint32_t* head = reinterpret_cast<uint32_t*>(buf->GetData());
  const uint64_t total = CACHE_HEADER + bytes0 + bytes1 + taps0 + taps1;
  const bool hit = head && buf->GetSize() >= total && std::memcmp(head, want, sizeof want) == 0;
  if (!hit) {
    if (buf->Reserve(total) != 0) return false;
    head = reinterpret_cast<uint32_t*>(buf->GetData());
    head[0] = 0;  // not valid while being written
    head[5] = write_weights(src0, dst0, head + CACHE_HEADER / 4) ? 1 : 0;
    head[6] = two && write_weights(src1, dst1, head + (CACHE_HEADER + bytes0) / 4) ? 1 : 0;
    const uint32_t at0 = static_cast<uint32_t>((CACHE_HEADER + bytes0 + bytes1) / 4);
    const uint32_t at1 = static_cast<uint32_t>(at0 + taps0 / 4);
    bool narrow = true;
    head[8] = at0;
    head[9] = decode_taps(head + CACHE_HEADER / 4, head[5] != 0, src0, dst0, head + at0, &narrow);
    head[10] = narrow ? 1 : 0;
    head[11] = at1;
    head[12] = two ? decode_taps(head + (CACHE_HEADER + bytes0) / 4, head[6] != 0, src1, dst1, head + at1, &narrow) : 0;
    head[13] = narrow ? 1 : 0;
    head[14] = pad_taps(head + at0, src0, dst0, head[9]);
    head[15] = two ? pad_taps(head + at1, src1, dst1, head[12]) : 0;
    std::memcpy(head, want, sizeof want);
  }
  if (list0) *list0 = head + CACHE_HEADER / 4;
  if (enlarge0) *enlarge0 = head[5] != 0;
  if (list1) *list1 = two ? head + (CACHE_HEADER + bytes0) / 4 : nullptr;
  if (enlarge1) *enlarge1 = head[6] != 0;
  return true;
}

void resample_line(const argb* src, int src_step, unsigned src_count, argb* dst, int dst_step, const uint32_t* list,
                   bool enlarge) {
  resample<false>(src, src_step, src_count, dst, dst_step, list, enlarge);
}

void resample_blend_line(const argb* src, int src_step, unsigned src_count, argb* dst, int dst_step,
                         const uint32_t* list, bool enlarge) {
  resample<true>(src, src_step, src_count, dst, dst_step, list, enlarge);
}

namespace {

// floor(x / d) for every x of a line's sums: a multiply and a shift while 255 × d² < 2^32 (the
// sums are at most 255 × d), else a division.
struct line_divider {
  uint64_t mul = 0;
  uint32_t d = 0;
  explicit line_divider(uint32_t divisor) : d(divisor) {
    if (d != 0 && uint64_t{255} * d * d < (uint64_t{1} << 32)) mul = ((uint64_t{1} << 32) + d - 1) / d;
  }
  uint32_t operator()(uint32_t x) const { return mul ? static_cast<uint32_t>((x * mul) >> 32) : x / d; }
};

inline argb finish_sums(uint32_t b, uint32_t g, uint32_t r, uint32_t a, const line_divider& div) {
  if (div.d == 0) return 0xFFFFFFFFu;
  return div(a) << 24 | div(r) << 16 | div(g) << 8 | div(b);
}

// The divider of output j, remade only when the divisor changes (a shrink list has one divisor).
inline const line_divider& divider_of(const scale_taps& t, int j, line_divider* cache) {
  if (cache->d != t.divisor[j]) *cache = line_divider(t.divisor[j]);
  return *cache;
}

// Whether output j takes one source pixel as it is: a single tap whose weight is the divisor, small
// enough that the sums do not wrap (each channel c × w / w = c; the list walk gives the same).
inline bool single_tap(const scale_taps& t, int j) {
  const uint32_t k = t.start[j];
  return t.start[j + 1] == k + 1 && t.weight[k] == t.divisor[j] && t.weight[k] <= 0xFFFFFFu;
}

// The sums of one output over its taps in 32-bit arithmetic (wrapping as the list walk's does).
inline argb taps_pixel(const scale_taps& t, int j, const argb* src, line_divider* cache) {
  uint32_t b = 0, g = 0, r = 0, a = 0;
  for (uint32_t k = t.start[j]; k < t.start[j + 1]; ++k) {
    const argb p = src[t.index[k]];
    const uint32_t w = t.weight[k];
    b += w * argb_blue(p);
    g += w * argb_green(p);
    r += w * argb_red(p);
    a += w * argb_alpha(p);
  }
  return finish_sums(b, g, r, a, divider_of(t, j, cache));
}

#if defined(__SSE2__)
// The four channels of p as 32-bit lanes.
inline __m128i widen(argb p) {
  const __m128i z = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), z), z);
}
#endif

}  // namespace

scale_taps cached_scale_taps(const heapbuffer* buf, int which) {
  scale_taps t;
  const uint32_t* head = buf ? reinterpret_cast<const uint32_t*>(buf->GetData()) : nullptr;
  if (!head || buf->GetSize() < CACHE_HEADER || head[0] != CACHE_MAGIC || (which != 0 && which != 1)) return t;
  const uint32_t* h = head + 8 + 3 * which;
  const int src = static_cast<int>(head[1 + 2 * which]), dst = static_cast<int>(head[2 + 2 * which]);
  if (h[1] == 0 || dst < 1) return t;
  const uint32_t* words = head + h[0];
  t.start = words;
  t.divisor = words + dst + 1;
  t.index = t.divisor + dst;
  t.weight = t.index + 2 * (static_cast<uint64_t>(src) + static_cast<uint64_t>(dst));
  t.count = static_cast<int>(h[1]);
  t.narrow = h[2] != 0;
  t.fixed = static_cast<int>(head[14 + which]);
  if (t.fixed > 0) {
    t.first = words + decoded_words(src, dst);
    t.pairs = t.first + dst;
  }
  return t;
}

void resample_taps_row(const scale_taps& t, const argb* src, int j0, int j1, argb* out) {
  line_divider cache(0);
#if defined(__SSE2__)
  if (t.fixed > 0) {
    // Every output has the same even number of taps over neighbouring pixels: a pair of pixels is
    // one 8-byte load, its channels interleaved (b0 b1 g0 g1 r0 r1 a0 a1) times the pair's weights
    // in one multiply-add. Same sums as below (the padding adds 0); the one divisor's quotient
    // by a multiply, as the column pass does, and four results packed to bytes at once.
    const int pairs = t.fixed / 2;
    const uint32_t d = t.divisor[0];
    const __m128i z = _mm_setzero_si128();
    const __m128i mul = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d)));
    const __m128i high_halves = _mm_set_epi32(-1, 0, -1, 0);
    auto quotient = [&](__m128i s) {
      const __m128i p02 = _mm_mul_epu32(s, mul);
      const __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(s, 32), mul);
      return _mm_or_si128(_mm_srli_epi64(p02, 32), _mm_and_si128(p13, high_halves));
    };
    auto sums = [&](int j) {
      const argb* p = src + t.first[j];
      const uint32_t* w = t.pairs + static_cast<ptrdiff_t>(j) * pairs;
      __m128i s = z;
      for (int i = 0; i < pairs; ++i) {
        const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * i)), z);
        s = _mm_add_epi32(s, _mm_madd_epi16(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)),
                                            _mm_set1_epi32(static_cast<int>(w[i]))));
      }
      return quotient(s);
    };
    int j = j0;
    for (; j + 4 <= j1; j += 4) {
      const __m128i q01 = _mm_packs_epi32(sums(j), sums(j + 1));
      const __m128i q23 = _mm_packs_epi32(sums(j + 2), sums(j + 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - j0)), _mm_packus_epi16(q01, q23));
    }
    for (; j < j1; ++j) {
      const __m128i q = _mm_packs_epi32(sums(j), z);
      out[j - j0] = static_cast<argb>(_mm_cvtsi128_si32(_mm_packus_epi16(q, z)));
    }
    return;
  }
  if (t.narrow) {
    // Weights below 2^15 and sums below 2^32: each tap is one 16-bit multiply-add per channel.
    for (int j = j0; j < j1; ++j) {
      if (single_tap(t, j)) {
        out[j - j0] = src[t.index[t.start[j]]];
        continue;
      }
      __m128i sum = _mm_setzero_si128();
      for (uint32_t k = t.start[j]; k < t.start[j + 1]; ++k)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(widen(src[t.index[k]]), _mm_set1_epi32(static_cast<int>(t.weight[k]))));
      alignas(16) uint32_t s[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(s), sum);
      out[j - j0] = finish_sums(s[0], s[1], s[2], s[3], divider_of(t, j, &cache));
    }
    return;
  }
#endif
  for (int j = j0; j < j1; ++j) out[j - j0] = single_tap(t, j) ? src[t.index[t.start[j]]] : taps_pixel(t, j, src, &cache);
}

void resample_taps_column_row(const scale_taps& t, int j, const argb* base, ptrdiff_t stride, int x0, int x1,
                              argb* out) {
  // Columns [x0, x1): the source rows start at column x0 and out at its first result.
  base += x0;
  const int n = x1 - x0;
  auto row = [&](uint32_t k) { return base + static_cast<ptrdiff_t>(t.index[k]) * stride; };
  const uint32_t k0 = t.start[j], k1 = t.start[j + 1];
  const uint32_t d = t.divisor[j];
  if (single_tap(t, j)) {  // a row of an enlargement that repeats a source row
    std::memcpy(out, row(k0), static_cast<size_t>(n) * sizeof(argb));
    return;
  }
  int x = 0;
#if defined(__SSE2__)
  // (The reciprocal of 1 does not fit a 32-bit lane: such rows take the loop below.)
  if (t.narrow && d > 1 && uint64_t{255} * d * d < (uint64_t{1} << 32)) {
    // Four columns at a time, two source rows per multiply-add: the 16-bit channels of rows a and b
    // interleaved, times (wa, wb), give wa × a + wb × b per channel in a 32-bit lane.
    const __m128i z = _mm_setzero_si128();
    const __m128i mul = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(((uint64_t{1} << 32) + d - 1) / d)));
    const __m128i high_halves = _mm_set_epi32(-1, 0, -1, 0);
    auto quotient = [&](__m128i s) {
      const __m128i p02 = _mm_mul_epu32(s, mul);
      const __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(s, 32), mul);
      return _mm_or_si128(_mm_srli_epi64(p02, 32), _mm_and_si128(p13, high_halves));
    };
    for (; x + 4 <= n; x += 4) {
      __m128i s0 = z, s1 = z, s2 = z, s3 = z;
      for (uint32_t k = k0; k < k1; k += 2) {
        const bool pair = k + 1 < k1;
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(k) + x));
        const __m128i pb = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row(k + 1) + x)) : z;
        const uint32_t wb = pair ? t.weight[k + 1] : 0;
        const __m128i w = _mm_set1_epi32(static_cast<int>(t.weight[k] | wb << 16));
        const __m128i alo = _mm_unpacklo_epi8(pa, z), ahi = _mm_unpackhi_epi8(pa, z);
        const __m128i blo = _mm_unpacklo_epi8(pb, z), bhi = _mm_unpackhi_epi8(pb, z);
        s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
        s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
        s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
      }
      // Quotients of at most 255: packed back to bytes, four pixels at once.
      const __m128i q01 = _mm_packs_epi32(quotient(s0), quotient(s1));
      const __m128i q23 = _mm_packs_epi32(quotient(s2), quotient(s3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(q01, q23));
    }
  }
#endif
  const line_divider div(d);
  for (; x < n; ++x) {
    uint32_t b = 0, g = 0, r = 0, a = 0;
    for (uint32_t k = k0; k < k1; ++k) {
      const argb p = row(k)[x];
      const uint32_t w = t.weight[k];
      b += w * argb_blue(p);
      g += w * argb_green(p);
      r += w * argb_red(p);
      a += w * argb_alpha(p);
    }
    out[x] = finish_sums(b, g, r, a, div);
  }
}
