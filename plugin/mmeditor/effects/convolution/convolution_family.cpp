// The convolution family's registration list: its root and groups; the filters register at their places.
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_convolution_family() {
  if (!register_effect_group("viff_convolution", "QX7VideoEffect", nullptr)) return K_FAIL;
  if (register_effect_group("BlurrFilters", "viff_convolution", nullptr)) {
    // viff_blurr, viff_blura, viff_blurr_chroma come here.
  }
  if (register_effect_group("EdgeFilters", "viff_convolution", nullptr)) {
    // viff_edge, viff_edga come here.
  }
  // viff_keysmoothe comes here.
  return K_OK;
}
