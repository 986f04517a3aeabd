// viff_pattrms: the crop as a tile, rotated, moved and scaled, repeated over the whole parent frame.
#pragma once
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/effect_class.h"

namespace fx {

// The variables and the "angle" tool are those of viff_effrms; only the composition differs.
struct pattrms {
  using params = placement_params;
  struct scratch : frame_scratch {
    pixelimage source_copy;  // the parent's frame before the last composition
  };
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  static constexpr bool reads_crop = true;
  table<params> Table() const { return placement_table(); }
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

}  // namespace fx

using viff_pattrms = effect_class<fx::pattrms>;
