// The colour adjusters: channel offsets in RGB and in YUV, the hue, saturation and luma adjuster, the
// rotations of the colour vector about one axis, the saturation scaler, the tint with its colour tool,
// and the gradient from alpha to two chosen colours with their colour tools.
#pragma once
#include <cstdint>
#include <memory>

#include "plugin/mmeditor/effects/i_viff_plain.h"

class dragtool;

// A pair table (yuv_rows) kept between frames and rebuilt only when its parameters change: each entry is a
// function of them alone. Built on the first frame, so frames allocate nothing.
class pair_table_cache {
 public:
  // The rotation by theta scaled by s, or the scaling by s alone; null without memory.
  const int32_t* Rotation(double theta, double s);
  const int32_t* Scale(double s);

 private:
  const int32_t* Get(bool rotate, double theta, double s);
  std::unique_ptr<int32_t[]> table;
  bool built = false, rotated = false;
  double theta_ = 0, s_ = 0;
};

// R, G, B and alpha each offset by trunc(variable × 255) and clamped.
class viff_adjrgb final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
};

// Y, U, V and alpha offset likewise between the two conversions.
class viff_adjyuv final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
};

// Luma shifted and stretched about a centre, chroma turned and scaled.
class viff_adjhsl final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  pair_table_cache chroma;
};

// The colour vector of two channels (at bit places XShift and YShift, each less 128) turned about the
// third channel's axis.
template <int XShift, int YShift>
class viff_rotplane final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  pair_table_cache turn;
};
using viff_rotred = viff_rotplane<8, 0>;     // (G, B)
using viff_rotgreen = viff_rotplane<0, 16>;  // (B, R)
using viff_rotblue = viff_rotplane<16, 8>;   // (R, G)

// The chroma pair turned.
class viff_rotyuv final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  pair_table_cache turn;
};

// The chroma pair scaled about 128.
class viff_saturate final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  pair_table_cache scale;
};

// The colour blended towards a tint by AlphaValue; the result is opaque. Its tool "colorselect" asks for
// the tint in the screen's colour chooser.
class viff_tintrgb final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

  dragtool* colour_tool = nullptr;  // the panel's "colorselect" tool (not owned)
};

// Each pixel's colour becomes the blend of the colours "from" and "to" by its own alpha. Its tools
// "from_color" and "to_color" ask for the two colours.
class viff_a2rgbgrad final : public plain_video_effect {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

  dragtool* from_tool = nullptr;  // the panel's tools (not owned)
  dragtool* to_tool = nullptr;
};

// The angle of the rotation variables: qx7_RotationAngle degrees plus qx7_FullRotations turns, in radians.
double rotation_angle(double degrees, double turns);

// viff_adjrgb, viff_adjyuv, viff_adjhsl, viff_tintrgb (before the quantizers), then viff_rotred,
// viff_rotgreen, viff_rotblue, viff_rotyuv, viff_saturate, under viff_coloradjusters; viff_a2rgbgrad
// under viff_pf_adv. K_OK, or K_FAIL at the first class that cannot be registered.
[[nodiscard]] kresult register_viff_adjuster_classes();
[[nodiscard]] kresult register_viff_rotation_classes();
[[nodiscard]] kresult register_viff_a2rgbgrad_class();
