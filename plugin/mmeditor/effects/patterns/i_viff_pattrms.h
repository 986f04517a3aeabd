// viff_pattrms: the crop as a tile, rotated, moved and scaled, repeated over the whole parent frame.
#pragma once
#include "plugin/mmeditor/effects/bmfilter/i_viff_bmf_misc.h"

// The variables and the "angle" tool are those of viff_effrms; only the composition differs.
class viff_pattrms final : public viff_effrms {
 public:
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  pixelimage source_copy;  // the parent's frame before the last composition
};
