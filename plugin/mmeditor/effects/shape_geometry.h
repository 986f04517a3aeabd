// The shapes that two families share: the shape masks (viff_shalpha_*: the shape becomes the parent's
// alpha) and the shape containers (viff_shape_*: the children's result blended in through the shape),
// and the polygons of the polygon masks and containers. Each geometry's variables, drawing tools and
// outline are written here once, for all four of its classes (inside and outside, mask and container).
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/kresult.h"
#include "plugin/mmeditor/effects/i_viffect.h"

// Four soft-edged shapes; each one's edge ramps over qx7_gradient_size of its distance measure.
enum class shape_kind { circle, ellipse, rectangle, line };

// A shape effect of the family Base (plain_video_effect or viff_container), inside or outside.
template <class Base>
class shape_effect : public Base {
 public:
  using base = Base;
  shape_effect(shape_kind geometry, bool outside_variant) : kind(geometry), outside(outside_variant) {}

  // The geometry's variables, in their order (no crop variables: the whole frame is composed).
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel gets the base's tools and the geometry's; the geometry's tools key its variables.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  // The outline (and the feather's from 2 scaled pixels) while one of the geometry's tools is active.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;

  // The mask at the content time of t into img's alpha (255 inside, 0 outside; reversed with invert).
  void DrawMask(pixelimage* img, ticks t, bool invert);
  bool Outside() const { return outside; }

  dragtool* tools[3] = {nullptr, nullptr, nullptr};  // in the geometry's order; not owned

 private:
  [[nodiscard]] kresult ToolAction(ticks t, int index);
  shape_kind kind;
  bool outside;
};

// A polygon effect of the family Base: the effect's QX7EAPoint children, in child order, are the
// corners; the base's point tools edit them.
template <class Base>
class polygon_effect : public Base {
 public:
  using base = Base;
  explicit polygon_effect(bool outside_variant) : outside(outside_variant) {}
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  // The closed outline through the points and their markers.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  bool Outside() const { return outside; }

 protected:
  // The points at the content time of t as a corner list (valid until the next listing): the count.
  int32_t Corners(ticks t, intpoint*** out);

 private:
  bool outside;
  std::vector<intpoint*> corners;  // grows with the points only: a frame allocates nothing
};

// A shape class: the leaf name from base with factory, and its geometry's tool texts on the record.
a_class* register_shape_class(const char* name, const char* base, kfactory factory, shape_kind kind);

// Each channel of s becomes (w × a + s × (255 − a)) >> 8 with a the alpha of m (255 − it with
// inverse), over the rows of s; w and m have at least s's size.
void blend_through_mask(pixelimage* s, const pixelimage& w, const pixelimage& m, bool inverse);
