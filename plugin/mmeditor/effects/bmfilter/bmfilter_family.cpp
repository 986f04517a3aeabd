// The bitmap filter family's registration list: its root, its groups in order, and the members of each
// group at their fixed places.
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphamod.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphashape.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_distort.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_dither.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_fields.h"
#include "plugin/mmeditor/effects/bmfilter/i_viff_remperspect.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_bmfilter_family() {
  if (!register_effect_group("viff_bmfilter", "QX7VideoEffect", plain_video_effect_factory)) return K_FAIL;
  register_alphamod_classes();
  register_viff_dither_classes();
  if (register_effect_group("viff_distort", "viff_bmfilter", nullptr)) {
    register_viff_distortion_classes();
    register_viff_remperspect_class();
  }
  if (register_effect_group("viff_alphashape", "viff_bmfilter", nullptr)) register_viff_alphashape_classes();
  register_viff_bmf_misc_classes();
  register_viff_fields_classes();
  return K_OK;
}
