// The pixel filter family's registration list: its root, its groups in order, and the members of each
// group at their fixed places.
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_pixelfilter_family() {
  if (!register_effect_group("viff_pixelfilter", "QX7VideoEffect", plain_video_effect_factory)) return K_FAIL;
  if (register_effect_group("viff_coloradjusters", "viff_pixelfilter", nullptr)) {
    // viff_adjrgb, viff_adjyuv, viff_adjhsl, viff_tintrgb (colour adjusters) come here.
    (void)register_viff_quantrgba_class();
    (void)register_viff_quantyuva_class();
    // viff_rotred, viff_rotgreen, viff_rotblue, viff_rotyuv, viff_saturate come here.
  }
  if (register_effect_group("viff_keyers", "viff_pixelfilter", nullptr)) {
    // viff_keyrgb, viff_kezrgb, viff_keyyuv, viff_kezyuv (colour keyers) come here.
  }
  if (register_effect_group("viff_pf_adv", "viff_pixelfilter", nullptr)) {
    // viff_a2rgbgrad comes here.
  }
  (void)register_viff_pf_dumb_classes();
  if (register_effect_group("viff_pixelchan", "viff_pixelfilter", viff_pixelchan_factory)) {
    // Each group's per-channel members come after it.
    static const char* const groups[] = {"i_viff_pxch_negative", "i_viff_pxch_c2a",   "i_viff_pxch_a2c",
                                         "i_viff_pxch_swap",     "i_viff_pxch_xpand", "i_viff_pxch_mul"};
    for (const char* g : groups) (void)register_effect_group(g, "viff_pixelchan", nullptr);
  }
  return K_OK;
}
