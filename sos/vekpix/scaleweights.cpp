// The weight lists of the separable resampler and the line resamplers that read them.
#include "sos/vekpix/scaleweights.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sos/vekpix/blend.h"

namespace {

constexpr uint32_t CACHE_MAGIC = 0x53434C57u;
constexpr uint64_t CACHE_HEADER = 32;  // magic, four sizes, two enlarge flags, spare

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
  const uint32_t want[5] = {CACHE_MAGIC, static_cast<uint32_t>(src0), static_cast<uint32_t>(dst0),
                            static_cast<uint32_t>(src1), static_cast<uint32_t>(dst1)};
  uint32_t* head = reinterpret_cast<uint32_t*>(buf->GetData());
  const bool hit = head && buf->GetSize() >= CACHE_HEADER + bytes0 + bytes1 && std::memcmp(head, want, sizeof want) == 0;
  if (!hit) {
    if (buf->Reserve(CACHE_HEADER + bytes0 + bytes1) != 0) return false;
    head = reinterpret_cast<uint32_t*>(buf->GetData());
    head[0] = 0;  // not valid while being written
    head[5] = write_weights(src0, dst0, head + CACHE_HEADER / 4) ? 1 : 0;
    head[6] = two && write_weights(src1, dst1, head + (CACHE_HEADER + bytes0) / 4) ? 1 : 0;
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
