// The alpha shapes: the parent's alpha becomes a soft shape (circle, focal ellipse, rectangle, capsule)
// or a polygon through the effect's points, 255 inside and 0 outside (the outside variants the
// reverse); colours stay.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/shape_geometry.h"

class viff_shalpha final : public shape_effect<plain_video_effect> {
 public:
  using shape_effect::shape_effect;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// With fewer than three points, or all on one row or one column, the parent's alpha stays.
class viff_polialpha final : public polygon_effect<plain_video_effect> {
 public:
  using polygon_effect::polygon_effect;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The eight shapes, then viff_polialph and viff_polialpo, under viff_alphashape (registered by the
// caller): K_OK.
[[nodiscard]] kresult register_viff_alphashape_classes();
