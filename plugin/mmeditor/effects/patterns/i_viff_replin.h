// viff_replin: copies of the frame as wallpapers on a W × H lattice, each shifted further along a path
// of steps that turn, grow or shrink; each further wallpaper shows only where the ones before leave
// the frame transparent. Its "repe" line is the panels' (effect_tools_patterns.cpp).
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

struct replin {
  // The first step's length and angle and the first copy's size; how each step's length, size and
  // angle change; the count of copies.
  struct params {
    double distance, angle, start_size, grow_distance, grow_size, turn, count;
  };
  using scratch = frame_scratch;
  // The seven variables, none listed; no crop (the whole frame is composed back).
  static constexpr bool base_variables = false;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

}  // namespace fx

using viff_replin = effect_class<fx::replin>;

// The most copies drawn (the class maximum of replin_count), and the largest scale of a copy: beyond
// it one pixel of the copy is wider than any frame.
constexpr int32_t kReplinMaxCount = 32000;
constexpr double kReplinMaxSize = 65536;
