// The point repeaters: a copy of the frame drawn at each of the effect's points (QX7EAPoint children),
// scaled by the point's depth, with the parent's source centre on the point. viff_reppfronts draws each
// copy in front of what is there; viff_reppoints only where the frame is not yet opaque, behind it.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

class viff_reppfronts : public plain_video_effect {
 public:
  using base = plain_video_effect;
  explicit viff_reppfronts(bool behind = false) : behind(behind) {}

  // The points, and a cross at the repeat centre.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  // The point tools with point_depth, and the crop tools.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  bool UsesPointDepth() override { return true; }

  // The middle of the effect's frame moved by the parent's source centre at the content time; the
  // parent's two values are kept in the offsets (0 without a parent).
  void GetRepeatCentre(pixelimage* image, ticks content_time, double* x, double* y);
  // image's reference point at the parent's source centre, the work image's at its middle.
  void SetSourceCentres(pixelimage* image, ticks content_time);

  double offset_x = 0, offset_y = 0;

 private:
  const bool behind;
};

// The scale of a copy at depth z on a frame w wide seen from view distance d: 1 − z / (d × w / 2).
double depth_scale(double z, double d, double w);
