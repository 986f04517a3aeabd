// The container family's registration list: its root and groups; the containers register at their places.
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult register_container_family() {
  if (!register_effect_group("viff_container", "QX7VideoEffect", viff_container_factory)) return K_FAIL;
  if (register_effect_group("viff_cont_shapesharp", "viff_container", nullptr)) {
    // viff_box, viff_oval, viff_boxi, viff_ovali, viff_policonti, viff_policonto come here.
  }
  if (register_effect_group("viff_cont_shapegrad", "viff_container", nullptr)) {
    // viff_shape_circle, viff_shape_circli, viff_shape_recti, viff_shape_recto, viff_shape_elli,
    // viff_shape_ello, viff_shape_rlini, viff_shape_rlino come here.
  }
  if (register_effect_group("viff_cont_pixelmode", "viff_container", nullptr)) (void)register_viff_pixelmode_classes();
  return K_OK;
}
