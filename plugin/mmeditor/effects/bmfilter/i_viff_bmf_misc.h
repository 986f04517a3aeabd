// Bitmap filters of the group viff_bmf_misc: mirror and flip, rotate-move-scale, rotation along the
// parent's motion and an alpha gradient along a line.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

// Every row reversed.
class viff_l2r final : public plain_video_effect {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// Rows exchanged top for bottom.
class viff_t2b final : public plain_video_effect {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// A tool (a line, named tool_name) that keys the effect's rotation angle from its direction. An
// effect without that variable keeps nothing: the key is not made.
class angle_tool_effect : public plain_video_effect {
 public:
  using base = plain_video_effect;
  explicit angle_tool_effect(const char* tool_name = "angle") : angle_tool_name(tool_name) {}
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  dragtool* angle_tool = nullptr;

 private:
  const char* angle_tool_name;
};

// The crop rectangle rotated, moved and scaled onto a cleared parent frame.
class viff_effrms : public angle_tool_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 protected:
  // The standard placement variables at the content time of t: the angle in radians (turns included),
  // the position from the middle, the sizes, and the sub-samples of the request's quality.
  struct placement {
    double angle, x, y, sx, sy;
    int samples;
  };
  placement PlacementAt(ticks t);
};

// The whole frame turned by its own angle less the direction of the parent's motion.
class viff_rotfwd final : public angle_tool_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// Alpha rising from the line through VEPoint0 across to the line through VEPoint1 (both perpendicular
// to P0 P1); colours kept.
class viff_alphagrad final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  dragtool* line_tool = nullptr;
};

// The rule of viff_alphagrad (and of the gradient generator): the lines through P0 and P1 at right
// angles to P0 P1, made once a frame, and the alpha of a pixel between them.
class alpha_gradient {
 public:
  alpha_gradient(double p0x, double p0y, double p1x, double p1y);
  uint32_t At(double x, double y) const;
  // The point's distances to the line through P0 and to the line through P1.
  void Distances(double x, double y, double* d0, double* d1) const;
  // |P0 P1| + 0.001.
  double Length() const { return h; }

 private:
  double p0x, p0y, p1x, p1y, ux, uy, vx, vy, h;
};

[[nodiscard]] kresult register_viff_bmf_misc_classes();
