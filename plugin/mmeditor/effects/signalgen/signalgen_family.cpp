// The signal generator family's registration list: its root and groups; the generators register at
// their places.
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_signalgen_family() {
  if (!register_effect_group("viff_signalgen", "QX7VideoEffect", nullptr)) return K_FAIL;
  // Registered here first and without a factory: the text generators' own registration finds it taken.
  if (register_effect_group("viff_sg_text", "viff_signalgen", nullptr)) {
    // viff_sgtx_digitime, viff_sgtx_string come here.
  }
  // viff_sggr_line comes here.
  return K_OK;
}
