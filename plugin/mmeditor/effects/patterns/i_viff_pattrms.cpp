// The rotated, moved and scaled tile repeated over the frame.
#include "plugin/mmeditor/effects/patterns/i_viff_pattrms.h"

#include <numbers>

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace fx {

kresult pattrms::compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const {
  pixelimage tile;
  if (!crop_view(&work, s.crop, &tile)) return K_FAIL;
  if (source.CopyTo(&s.source_copy) != VX_OK) return K_FAIL;
  tile.SetCentre(0, 0, 0);
  const double angle = rotation_angle(p.degrees, p.turns);
  // Wrapped source coordinates: the tile repeats over the whole frame, each pixel the samples' mean.
  draw_onto_cleared(&source, &tile, angle, p.x, p.y, p.size_x, p.size_y, clamp_to_int(s.quality * 15),
                    DT_TILE | DT_COPY);
  s.source_copy.PasteIntoAtOrigin(&work);
  return K_OK;
}

}  // namespace fx

kresult register_viff_pattrms_class() {
  a_class* c = register_effect_leaf("viff_pattrms", "rotile", effect_factory<viff_pattrms>);
  if (!c) return K_FAIL;
  c->SetText("angle", "draw line to indicate rotation angle");
  return K_OK;
}
