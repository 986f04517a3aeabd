// The tiled pattern warps: the picture as an endless wallpaper, read at source points that wrap around
// the frame's edges. viff_pattslant shears it, viff_pattwave bends it in sine waves, viff_pattrepe scales
// it geometrically from edge to edge (a factor above 1 shrinks and repeats it). One class serves the
// three; their line tools are the panels' (effect_tools_patterns.cpp).
#pragma once
#include <vector>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

enum class pattern_warp { slant, wave, repe };

namespace fx {

class pattwarp {
 public:
  // Every kind's variables: the slant's, the wave's, the geometric scale's.
  struct params {
    double vert, hori;
    double hamp, hfreq, hpos, vamp, vfreq, vpos;
    double left, top, right, bottom;
  };
  struct scratch : frame_scratch {
    std::vector<double> columns;  // a value per sample column, made once a frame
  };
  static constexpr bool base_variables = true;

  explicit pattwarp(pattern_warp kind) : kind(kind) {}
  // The crop variables, then the kind's own (slant and wave list theirs on the panel).
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
  pattern_warp Kind() const { return kind; }

 private:
  pattern_warp kind;
};

}  // namespace fx

using viff_pattwarp = effect_class<fx::pattwarp>;
