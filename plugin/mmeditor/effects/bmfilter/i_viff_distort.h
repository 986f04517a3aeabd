// The geometric distortions of the group viff_distort: two circular lenses, a bulge and a pinch around
// a circle and along a line, and two warps that move the content at one point to another. One class
// serves the eight registered names; each is an inverse mapping over n × n sub-samples of an unchanged
// copy of the frame, and the circular and line ones recompute only the pixels near their circle. Their
// tools are the panels' (effect_tools_bmfilter.cpp).
#pragma once
#include <cstdint>
#include <vector>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

enum class distortion { circ1, circ2, mouth1, mouth2, mouth3, mouth4, place1, quad1 };

namespace fx {

class distort {
 public:
  // Every kind's variables (each kind reads some of them).
  struct params {
    double cx, cy, radius, enlarge, tangent, bumps, angle;
    double x0, y0, x1, y1;
  };
  struct scratch : frame_scratch {
    std::vector<double> columns;  // quad1: the horizontal shift of each sample column, made once a frame
  };
  static constexpr bool base_variables = true;
  // The work image holds the parent's frame as it was afterwards.
  static constexpr compose_mode composition = compose_mode::keep_source;

  explicit distort(distortion kind) : kind(kind) {}
  // The kind's own variables after the crop, all on the panel's list.
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;

  distortion Kind() const { return kind; }

 private:
  distortion kind;
};

// A distortion's drawing tools: the first (a circle, or a line) and the line kinds' reach; their names,
// tool classes and tooltips (no name: none).
struct distort_tool {
  const char* name;
  const char* tool_class;
  const char* text;
};
const distort_tool& first_distort_tool(distortion kind);
const distort_tool& second_distort_tool(distortion kind);

}  // namespace fx

using viff_distortion = effect_class<fx::distort>;

// q(phi) = tan(phi) / phi, the magnification of the bulges: 1 where |phi| is below 1e-12 (0 / 0 at 0).
double tangent_ratio(double phi);

// cos(k theta + phase) for the direction (c, s) = (cos theta, sin theta), given cos and sin of the phase.
double lobe_cosine(double c, double s, int32_t k, double cos_phase, double sin_phase);

// The eight classes under viff_distort, in their order: circ1, circ2, mouth1, mouth2, mouth3, mouth4,
// place1, quad1 (circ2 first declares its variable classes). K_OK; a class that cannot register is
// left out.
kresult register_viff_distortion_classes();
