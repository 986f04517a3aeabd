// The shape containers: the children's result (the work image) comes back into the parent's frame only
// inside (or outside) a shape. Soft shapes blend through their mask; the oval inscribed in the crop
// rectangle and the polygon through the effect's points have hard edges.
#pragma once
#include "plugin/mmeditor/effects/container/i_viff_container.h"
#include "plugin/mmeditor/effects/shape_geometry.h"

// The work image's pixels replace the parent's inside (viff_box) or outside (viff_boxi) the crop
// rectangle, whole words without blending; a frame of another size composes nothing.
class viff_box final : public viff_container {
 public:
  explicit viff_box(bool outside_variant) : outside(outside_variant) {}
  // The crop variables, then EffAdjMax (declared as the ovals do; the boxes do not read it).
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  bool outside;
};

// Every channel (work × a + source × (255 − a)) >> 8, a the shape's mask (255 − it outside).
class viff_shape final : public shape_effect<viff_container> {
 public:
  using shape_effect::shape_effect;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The work image's pixels replace the parent's inside (viff_oval) or outside (viff_ovali) the ellipse
// inscribed in the crop rectangle; the panel offers the oval crop tool.
class viff_oval final : public viff_container {
 public:
  explicit viff_oval(bool outside_variant);
  // The crop variables, then EffAdjMax.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  bool outside;
};

// The work image blended in by the polygon's mask (inverted outside). A polygon that gives no mask
// (fewer than three points, or all on one row or one column) composes nothing.
class viff_policont final : public polygon_effect<viff_container> {
 public:
  using polygon_effect::polygon_effect;
  // HAPPINESS only: no crop variables.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// The members of viff_cont_shapesharp and viff_cont_shapegrad, each at its place in the caller's list.
[[nodiscard]] kresult register_viff_box_class();
[[nodiscard]] kresult register_viff_boxi_class();
[[nodiscard]] kresult register_viff_oval_class();
[[nodiscard]] kresult register_viff_ovali_class();
[[nodiscard]] kresult register_viff_policont_classes();  // viff_policonti, viff_policonto
[[nodiscard]] kresult register_viff_shape_classes();     // the eight viff_shape_*
