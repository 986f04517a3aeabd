// The weight lists of the separable resampler and the line resamplers that read them.
#pragma once

#include <cstdint>
#include <cstddef>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/heapbuffer.h"

// Marker words of a weight list; every other word is a weight.
constexpr uint32_t SCALE_ADVANCE = 0xA0000000u;  // advance the current source pixel by one step
constexpr uint32_t SCALE_EMIT = 0xD0000000u;     // (shrink lists) write the finished pixel, start the next
constexpr uint32_t SCALE_END = 0xF0000000u;      // end of list

// Bytes a list for src → dst may take: (src + dst) × 16.
uint64_t scale_weights_bytes(int src, int dst);

// Builds the list for a line of src pixels resampled to dst pixels in buf (reserved at
// scale_weights_bytes). Null when src < 1, dst < 1, buf is null or the reservation fails.
// *enlarge is set exactly when src < dst.
const uint32_t* build_scale_weights(int src, int dst, heapbuffer* buf, bool* enlarge);

// Builds the lists of a two-pass scale (src0 → dst0, then src1 → dst1; a second pair of 0, 0 means
// none) in buf and keeps them there: when buf already holds the lists of the same four sizes they
// are returned as they are, so a stream of frames of one size builds them once. False when a list
// cannot be built.
bool cached_scale_weights(heapbuffer* buf, int src0, int dst0, int src1, int dst1, const uint32_t** list0,
                          bool* enlarge0, const uint32_t** list1, bool* enlarge1);

// Resamples one row (steps 1) or column (steps = the image's stride) of src_count source pixels.
void resample_line(const argb* src, int src_step, unsigned src_count, argb* dst, int dst_step, const uint32_t* list,
                   bool enlarge);
// As resample_line, but each finished pixel is blended over the destination by its alpha.
void resample_blend_line(const argb* src, int src_step, unsigned src_count, argb* dst, int dst_step,
                         const uint32_t* list, bool enlarge);

// A weight list decoded for the line loops: output j is the sum of weight[k] × source pixel index[k]
// over k in [start[j], start[j + 1]), each channel divided by divisor[j] (0: the output is
// 0xFFFFFFFF), exactly as the list walk computes it. The loops then run over the taps with no test
// of a marker per sample. Taps of weight 0 are left out (they add nothing and may point one pixel
// past the line). The arrays live in the weight buffer beside the lists (cached_scale_weights).
struct scale_taps {
  const uint32_t* start = nullptr;
  const uint32_t* index = nullptr;
  const uint32_t* weight = nullptr;
  const uint32_t* divisor = nullptr;
  int count = 0;       // outputs; 0 when the list could not be decoded (the list walk is used then)
  bool narrow = true;  // every weight below 2^15 (the shrink lists): 16-bit multiplies suffice
  // The same taps padded to `fixed` (even, 0 when not built) per output with zero weights: output j
  // reads source pixels first[j] .. first[j] + fixed − 1, pair word i of it (pairs[j × fixed / 2 + i])
  // holding the weights of pixels first[j] + 2i and + 2i + 1 in its low and high 16 bits. Built only
  // for narrow lists with one divisor whose quotients a multiply gives.
  const uint32_t* first = nullptr;
  const uint32_t* pairs = nullptr;
  int fixed = 0;
  int outputs() const { return count; }
};

// The decoded taps of the lists cached_scale_weights returned last from buf (list 0 or 1); count 0
// when there are none.
scale_taps cached_scale_taps(const heapbuffer* buf, int which);

// Output pixels [j0, j1) of a row resampled along the row: src is the source row, out[j - j0] the
// results (unblended).
void resample_taps_row(const scale_taps& t, const argb* src, int j0, int j1, argb* out);
// Output row j of a resampling down the columns of the image at base (stride in pixels): out[x - x0]
// gets the results for the columns [x0, x1) (unblended).
void resample_taps_column_row(const scale_taps& t, int j, const argb* base, ptrdiff_t stride, int x0, int x1,
                              argb* out);
