// The shape containers: the children's result (the work image) comes back into the parent's frame only
// inside (or outside) a shape. Soft shapes blend through their mask; the oval inscribed in the crop
// rectangle and the polygon through the effect's points have hard edges.
#pragma once
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/shape_geometry.h"

namespace fx {

// EffAdjMax, which the boxes and the ovals declare (neither reads it).
struct adjmax_params {
  double adjust;
};

// The work image's pixels replace the parent's inside (viff_box) or outside (viff_boxi) the crop
// rectangle, whole words without blending; a frame of another size composes nothing.
struct box {
  using params = adjmax_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  static constexpr bool reads_crop = true;
  bool outside;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

// The work image's pixels replace the parent's inside (viff_oval) or outside (viff_ovali) the ellipse
// inscribed in the crop rectangle; the panel offers the oval crop tool.
struct oval {
  using params = adjmax_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  static constexpr bool oval_outline = true;
  static constexpr compose_mode composition = compose_mode::own;
  static constexpr bool reads_crop = true;
  bool outside;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

}  // namespace fx

using viff_box = effect_class<fx::box, viff_container>;
using viff_oval = effect_class<fx::oval, viff_container>;
using viff_shape = effect_class<fx::shape_container, viff_container>;
using viff_policont = effect_class<fx::polygon_container, viff_container>;

// The members of viff_cont_shapesharp and viff_cont_shapegrad, each at its place in the caller's list.
kresult register_viff_box_class();
kresult register_viff_boxi_class();
kresult register_viff_oval_class();
kresult register_viff_ovali_class();
kresult register_viff_policont_classes();  // viff_policonti, viff_policonto
kresult register_viff_shape_classes();     // the eight viff_shape_*
