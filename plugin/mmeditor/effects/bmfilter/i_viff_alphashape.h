// The alpha shapes: the parent's alpha becomes a soft shape (circle, focal ellipse, rectangle, capsule)
// or a polygon through the effect's points, 255 inside and 0 outside (the outside variants the
// reverse); colours stay.
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/shape_geometry.h"

using viff_shalpha = effect_class<fx::shape_mask>;
using viff_polialpha = effect_class<fx::polygon_mask>;

// The eight shapes, then viff_polialph and viff_polialpo, under viff_alphashape (registered by the
// caller): K_OK.
kresult register_viff_alphashape_classes();
