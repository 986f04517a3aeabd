// The pixel filter family's registration list: its root, its groups in order, and the members of each
// group at their fixed places.
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pxch.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

// Registers the root first, since each group here names it as base; if the root fails, nothing
// else is tried and the result is K_FAIL. Past that point the result is K_OK: a group that cannot
// be registered loses only its own members, and the next groups still get their turn.
kresult register_pixelfilter_family() {
  if (!register_effect_group("viff_pixelfilter", "QX7VideoEffect", plain_video_effect_factory)) return K_FAIL;
  if (register_effect_group("viff_coloradjusters", "viff_pixelfilter", nullptr)) {
    register_viff_adjuster_classes();
    register_viff_quantrgba_class();
    register_viff_quantyuva_class();
    register_viff_rotation_classes();
  }
  if (register_effect_group("viff_keyers", "viff_pixelfilter", nullptr)) {
    register_viff_keyer_classes();
  }
  if (register_effect_group("viff_pf_adv", "viff_pixelfilter", nullptr)) register_viff_a2rgbgrad_class();
  register_viff_pf_dumb_classes();
  // Unlike the three groups above, this one is registered with a factory of its own.
  if (register_effect_group("viff_pixelchan", "viff_pixelfilter", viff_pixelchan_factory))
    register_viff_pxch_classes();
  return K_OK;
}
