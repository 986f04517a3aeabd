// What the frame path lends an effect's render step besides its parameters: the spare image and buffer,
// the request's quality with the sub-steps it gives, the frame's content time and the crop rectangle.
// An effect that keeps caches between frames (tables, copies, measured text) derives its own scratch
// from frame_scratch; the kernel class keeps one for the effect's life.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/effect_math.h"
#include "sos/vekpix/intrect.h"

class heapbuffer;
class pixelimage;

namespace fx {

// How the work image comes back into the parent's frame.
enum class compose_mode : uint8_t {
  crop,         // the video effect base's: the work image replaces the parent's frame inside the crop
  keep_source,  // the same, after which the work image holds the parent's frame as it was before
  own,          // the effect's own compose step
};

// Supersampling: n × n samples a pixel, n = trunc(quality × 15) within 1..15, at (k + 1/2) / n.
struct substeps {
  int32_t raw;   // trunc(quality × 15) before the limits
  int32_t n;
  double half;   // 1 / (2n), the first sample's offset
  double width;  // 1 / n, the step between samples

  explicit substeps(double quality) : raw(clamp_to_int(quality * 15)) {
    n = raw < 1 ? 1 : raw > 15 ? 15 : raw;
    width = 1.0 / n;
    half = 1.0 / (2.0 * n);
  }
};

// A request's quality asks for sub-steps from 0.01 on.
constexpr bool uses_substeps(double quality) { return quality >= 0.01; }

struct frame_scratch {
  pixelimage* image = nullptr;    // a spare image the step may reallocate and use freely
  heapbuffer* weights = nullptr;  // a spare buffer for resampling
  double quality = 0;             // the request's quality, 0 to 1
  // The frame's time and what follows from it; a step without parameters that reads no crop is not lent
  // these (effect_core::reads_frame_time).
  int64_t time = 0;               // the effect's content time of the frame
  intrect crop;                   // the crop rectangle (the whole frame without crop variables), lent to an
                                  // own compose step that says it reads it (reads_crop)
  double view_distance = 4;       // the depth view distance at the frame's time

  substeps Substeps() const { return substeps(quality); }
  bool UsesSubsteps() const { return uses_substeps(quality); }
};

}  // namespace fx
