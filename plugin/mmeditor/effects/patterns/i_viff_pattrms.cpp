// The rotated, moved and scaled tile repeated over the frame.
#include "plugin/mmeditor/effects/patterns/i_viff_pattrms.h"

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

kresult viff_pattrms::ComposeOntoSource(pixelimage* source, ticks t, pixelimage*, heapbuffer*) {
  pixelimage tile;
  intrect r;
  if (!source || !CropView(t, &frame, &tile, &r)) return K_FAIL;
  if (source->CopyTo(&source_copy) != VX_OK) return K_FAIL;
  tile.SetCentre(0, 0, 0);
  const placement p = PlacementAt(t);
  // Wrapped source coordinates: the tile repeats over the whole frame, each pixel the samples' mean.
  draw_onto_cleared(source, &tile, p.angle, p.x, p.y, p.sx, p.sy, p.samples, DT_TILE | DT_COPY);
  (void)source_copy.PasteIntoAtOrigin(&frame);
  return K_OK;
}

kresult register_viff_pattrms_class() {
  a_class* c = register_effect_leaf("viff_pattrms", "rotile", effect_factory<viff_pattrms>);
  if (!c) return K_FAIL;
  (void)c->SetText("angle", "draw line to indicate rotation angle");
  return K_OK;
}
