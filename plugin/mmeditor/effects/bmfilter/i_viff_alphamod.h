// The alpha masks and wipes: effects that rewrite only the alpha of their parent's frame, so that the
// parent shows inside a region and is transparent outside it. One variable, wipe_position, runs the
// region from −1 (empty or smallest) to +1 (the whole frame or largest); keyed from −1 to +1 it makes
// a transition. The mask is computed over the whole frame and composed back inside the crop rectangle.
#pragma once
#include <cstdint>

#include "plugin/mmeditor/effects/i_viff_plain.h"

class viff_alphamod : public plain_video_effect {
 public:
  using base = plain_video_effect;
  // The crop variables, then wipe_position.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel gets the base's tools (answered K_OK whatever the base said); other tools go to the base.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

 protected:
  // wipe_position at the content time of t, within −1..1 (NaN as 0): a key set beyond the ends (by a
  // tool, by hand or by a file) renders as the end it passed.
  double PositionAt(ticks t);
};

// An edge moving across the frame from one side: left (opaque x ≤ d), top (y ≤ d), right (x ≥ d),
// bottom (y ≥ d), d the truncated interpolation between −1 and the far side + 1.
class viff_am_edge final : public viff_alphamod {
 public:
  enum class side { left, top, right, bottom };
  explicit viff_am_edge(side s) : from(s) {}
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  side from;
};

// A circle about the frame's centre growing from one pixel to beyond the corners, or (shrink) a hole
// closing from beyond the corners; the tests are on integer squared distances.
class viff_am_circle final : public viff_alphamod {
 public:
  explicit viff_am_circle(bool shrinking) : shrink(shrinking) {}
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  bool shrink;
};

// A soft ellipse by two foci (focus0, focus1) whose edge ramps over qx7_gradient_size of distance sum,
// anti-aliased by the request's sub-steps: opaque inside (viff_am_elli) or outside (viff_am_ello).
class viff_am_ellipse final : public viff_alphamod {
 public:
  explicit viff_am_ellipse(bool outside_opaque) : outside(outside_opaque) {}
  [[nodiscard]] kresult DeclareTimeVariables() override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  dragtool* foci_tool = nullptr;  // "foci": a line between the focal points

 private:
  bool outside;
};

// A soft straight edge swept in any direction (wipe_angle), its ramp steeper as wipe_smoothing falls.
class viff_am_wipe final : public viff_alphamod {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  dragtool* direction_tool = nullptr;  // "direction": a line in the direction of the wipe

 private:
  [[nodiscard]] kresult DirectionTool(ticks t);
};

// wipe_position, viff_alphamod (abstract), the wipe's variables and class, the ellipse masks, the group
// viff_am_simple and its six members: K_FAIL only when viff_alphamod cannot be registered.
[[nodiscard]] kresult register_alphamod_classes();
