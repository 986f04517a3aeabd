// The bitmap filter family's registration list: its root, its groups in order, and the members of each
// group at their fixed places.
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_dither.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_fields.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_bmfilter_family() {
  if (!register_effect_group("viff_bmfilter", "QX7VideoEffect", plain_video_effect_factory)) return K_FAIL;
  if (register_effect_group("viff_alphamod", "viff_bmfilter", nullptr)) {
    // viff_am_wipe, viff_am_elli, viff_am_ello come here, then the group viff_am_simple.
    if (register_effect_group("viff_am_simple", "viff_alphamod", nullptr)) {
      // viff_am_lr, viff_am_tb, viff_am_rl, viff_am_bt, viff_am_cirgro, viff_am_cirshr come here.
    }
  }
  (void)register_viff_dither_classes();
  if (register_effect_group("viff_distort", "viff_bmfilter", nullptr)) {
    (void)register_viff_distortion_classes();
    (void)register_viff_remperspect_class();
  }
  if (register_effect_group("viff_alphashape", "viff_bmfilter", nullptr)) {
    // The alpha shapes, viff_polialph and viff_polialpo come here.
  }
  (void)register_viff_bmf_misc_classes();
  (void)register_viff_fields_classes();
  return K_OK;
}
