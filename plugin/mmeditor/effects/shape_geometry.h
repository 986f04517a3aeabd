// The shapes that two families share: the shape masks (viff_shalpha_*: the shape becomes the parent's
// alpha) and the shape containers (viff_shape_*: the children's result blended in through the shape),
// and the polygons of the polygon masks and containers. Each geometry's variables and the names and
// tooltips of its drawing tools are written here once, for all four of its classes (inside and outside,
// mask and container); what the tools do is the panels' (effect_tools_shapes.cpp).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"

// Four soft-edged shapes; each one's edge ramps over qx7_gradient_size of its distance measure.
enum class shape_kind { circle, ellipse, rectangle, line };

namespace fx {

// A geometry's values: (x0, y0) the circle's centre, the first focus, the rectangle's top left or the
// line's start; (x1, y1) the second focus, the bottom right or the line's end; size the radius (circle,
// line) or what the ellipse adds to the focal distance; gradient the width of the edge's ramp.
struct shape_params {
  double x0, y0, x1, y1, size, gradient;
};

// The geometry's variables, in their order (no crop variables: the whole frame is composed).
table<shape_params> shape_table(shape_kind kind);
// The shape's mask into img's alpha (255 inside, 0 outside; reversed with invert).
void draw_shape_mask(shape_kind kind, const shape_params& p, pixelimage* img, bool invert);

// What a geometry's tool sets: the circle (centre and radius), the two foci or the line's ends, the
// size through a clicked point, the rectangle, the gradient.
enum class shape_action { circ, focs, daad, rect, grad };
struct shape_tool {
  const char* name;
  const char* tool_class;
  const char* text;
  shape_action act;
};
std::span<const shape_tool> shape_tools(shape_kind kind);

// The shape as the parent's alpha.
struct shape_mask {
  using params = shape_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = false;
  shape_kind kind;
  bool outside;
  table<params> Table() const { return shape_table(kind); }
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// The work image blended into the parent's frame through the shape: every channel
// (work × a + source × (255 − a)) >> 8, a the shape's mask (255 − it outside).
struct shape_container {
  using params = shape_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = false;
  static constexpr compose_mode composition = compose_mode::own;
  shape_kind kind;
  bool outside;
  table<params> Table() const { return shape_table(kind); }
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

// The corners of a polygon: the effect's points in child order.
struct polygon_params {
  double happiness;
  std::vector<point> points;
};
// The corner list the support library's polygon masks take, kept between frames.
struct polygon_scratch : frame_scratch {
  std::vector<intpoint> at;
  std::vector<intpoint*> corners;
  // The points' positions as corners: their count.
  int32_t Corners(const polygon_params& p);
};

// The polygon as the parent's alpha (inverted outside). With fewer than three points, or all on one row
// or one column, the parent's alpha stays. The crop variables come first.
struct polygon_mask {
  using params = polygon_params;
  using scratch = polygon_scratch;
  static constexpr bool base_variables = true;
  bool outside;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// The work image blended in by the polygon's mask (inverted outside). A polygon that gives no mask
// (fewer than three points, or all on one row or one column) composes nothing. HAPPINESS only: no crop
// variables.
struct polygon_container {
  using params = polygon_params;
  using scratch = polygon_scratch;
  static constexpr bool base_variables = false;
  static constexpr compose_mode composition = compose_mode::own;
  bool outside;
  table<params> Table() const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;
};

}  // namespace fx

// A shape class: the leaf name from base with factory, and its geometry's tool texts on the record.
a_class* register_shape_class(const char* name, const char* base, kfactory factory, shape_kind kind);

// Each channel of s becomes (w × a + s × (255 − a)) >> 8 with a the alpha of m (255 − it with
// inverse), over the rows of s; w and m have at least s's size.
void blend_through_mask(pixelimage* s, const pixelimage& w, const pixelimage& m, bool inverse);
