// The signal generator family's registration list: its root, the text generators' group and its
// members, and the gradient line.
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_signalgen_family() {
  if (!register_effect_group("viff_signalgen", "QX7VideoEffect", nullptr)) return K_FAIL;
  // Registered here first and without a factory: the text generators' own registration finds it taken.
  if (register_effect_group("viff_sg_text", "viff_signalgen", nullptr)) register_viff_sg_text_classes();
  register_viff_sggr_line_class();
  return K_OK;
}
