// The container family's registration list: its root and groups; the containers register at their places.
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/container/i_viff_shapecont.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

// The root comes first because the three groups name it as their parent, and without it nothing
// else is registered. A group that fails skips only its own members.
kresult register_container_family() {
  if (!register_effect_group("viff_container", "QX7VideoEffect", viff_container_factory)) return K_FAIL;
  if (register_effect_group("viff_cont_shapesharp", "viff_container", nullptr)) {
    register_viff_box_class();
    register_viff_oval_class();
    register_viff_boxi_class();
    register_viff_ovali_class();
    register_viff_policont_classes();
  }
  // Results of the member registrations are not looked at: the family reports K_OK once its root
  // exists.
  if (register_effect_group("viff_cont_shapegrad", "viff_container", nullptr)) register_viff_shape_classes();
  if (register_effect_group("viff_cont_pixelmode", "viff_container", nullptr)) register_viff_pixelmode_classes();
  return K_OK;
}
