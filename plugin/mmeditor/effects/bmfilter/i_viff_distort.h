// The geometric distortions of the group viff_distort: two circular lenses, a bulge and a pinch around
// a circle and along a line, and two warps that move the content at one point to another. One class
// serves the eight registered names; each is an inverse mapping over n × n sub-samples of an unchanged
// copy of the frame, and the circular and line ones recompute only the pixels near their circle.
#pragma once
#include <cstdint>
#include <vector>

#include "plugin/mmeditor/effects/i_viff_plain.h"

enum class distortion { circ1, circ2, mouth1, mouth2, mouth3, mouth4, place1, quad1 };

class viff_distortion final : public plain_video_effect {
 public:
  using base = plain_video_effect;
  explicit viff_distortion(distortion kind) : kind(kind) {}

  // The circle, line or ellipse of the effect while its first tool is the preview's tool.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  // The crop variables, then the kind's own (all shown on the panel).
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel's hand-over (the base's tools and the kind's own), and the kind's tools.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // ComposeSavingSource: the work image holds the parent's frame as it was afterwards.
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  distortion Kind() const { return kind; }

  dragtool* first_tool = nullptr;
  dragtool* second_tool = nullptr;  // the line effects' reach

 private:
  const distortion kind;
  std::vector<double> columns;  // quad1: the horizontal shift of each sample column, made once a frame
};

// q(phi) = tan(phi) / phi, the magnification of the bulges: 1 where |phi| is below 1e-12 (0 / 0 at 0).
double tangent_ratio(double phi);

// cos(k theta + phase) for the direction (c, s) = (cos theta, sin theta), given cos and sin of the phase.
double lobe_cosine(double c, double s, int32_t k, double cos_phase, double sin_phase);

// The eight classes under viff_distort, in their order: circ1, circ2, mouth1, mouth2, mouth3, mouth4,
// place1, quad1 (circ2 first declares its variable classes). K_OK; a class that cannot register is
// left out.
[[nodiscard]] kresult register_viff_distortion_classes();
