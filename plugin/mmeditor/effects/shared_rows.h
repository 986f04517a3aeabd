// The value classes that several effect families read, with the range and default each registers (the
// effect tree's shared variables, the standard item variables and "EffAdjMax"), so that a family's table
// names such a variable and its field only: fx::shared("RedAdjust", &params::red). A name missing here
// does not compile. The kernel registers the classes themselves (viffect_classes.cpp, the item
// variables, the effect bases); each family's test holds its table against them.
#pragma once
#include <string_view>

#include "plugin/mmeditor/effects/effect_params.h"

namespace fx {

struct value_class {
  const char* name;
  double minimum, maximum, dflt;
};

inline constexpr value_class kSharedClasses[] = {
    {"VECircCentreX", -32000, 32000, 0},
    {"VECircCentreY", -32000, 32000, 0},
    {"VECircRadius", 0, 32000, 0},
    {"VEEnlargeFactor", 1, 100, 2},
    {"VETangentRange", 0.001, 89.999, 0.001},
    {"qx7_satu_ratio", 0.1, 10, 1},
    {"qx7_luma_adjust", -1, 1, 0},
    {"qx7_luma_centre", 0, 1, 0.5},
    {"qx7_luma_factor", -16, 16, 1},
    {"qx7_gradient_size", 0, 32000, 0},
    {"qx7_powadj_1", 0.1, 10, 1},
    {"qx7_powadj_2", 0.1, 10, 1},
    {"HAPPINESS", 0, 1, 1},
    {"VEPoint0X", -32000, 32000, 0},
    {"VEPoint0Y", -32000, 32000, 0},
    {"VEPoint1X", -32000, 32000, 0},
    {"VEPoint1Y", -32000, 32000, 0},
    {"qx7_rect_left", -32000, 32000, 0},
    {"qx7_rect_top", -32000, 32000, 0},
    {"qx7_rect_right", -32000, 32000, 0},
    {"qx7_rect_bottom", -32000, 32000, 0},
    {"focus0_x", -32000, 32000, 0},
    {"focus0_y", -32000, 32000, 0},
    {"focus1_x", -32000, 32000, 0},
    {"focus1_y", -32000, 32000, 0},
    {"focal_distadd", -32000, 32000, 0},
    {"RedValue", 0, 1, 0},
    {"GreenValue", 0, 1, 0},
    {"BlueValue", 0, 1, 0},
    {"WhyValue", 0, 1, 0.5},
    {"YouValue", 0, 1, 0.5},
    {"VeeValue", 0, 1, 0.5},
    {"AlphaValue", 0, 1, 0.5},
    {"RedAdjust", -1, 1, 0},
    {"GreenAdjust", -1, 1, 0},
    {"BlueAdjust", -1, 1, 0},
    {"WhyAdjust", -1, 1, 0},
    {"YouAdjust", -1, 1, 0},
    {"VeeAdjust", -1, 1, 0},
    {"AlphaAdjust", -1, 1, 0},
    {"ChannelTolerance", 0, 1, 0.3},
    {"RedTolerance", 0, 1, 0.1},
    {"GreenTolerance", 0, 1, 0.1},
    {"BlueTolerance", 0, 1, 0.1},
    {"WhyTolerance", 0, 1, 0.2},
    {"YouTolerance", 0, 1, 0.1},
    {"VeeTolerance", 0, 1, 0.1},
    {"AlphaTolerance", 0, 1, 1},
    {"ColorTolerance", 0, 1, 0.3},
    {"RedBits", 1, 8, 8},
    {"GreenBits", 1, 8, 8},
    {"BlueBits", 1, 8, 8},
    {"WhyBits", 1, 8, 8},
    {"YouBits", 1, 8, 8},
    {"VeeBits", 1, 8, 8},
    {"AlphaBits", 1, 8, 8},
    {"qx7_text_align", -1, 1, 0},
    {"qx7_text_valign", -1, 1, 0},
    {"remperspect_lt_x", -32000, 32000, 0},
    {"remperspect_lt_y", -32000, 32000, 0},
    {"remperspect_rt_x", -32000, 32000, 100},
    {"remperspect_rt_y", -32000, 32000, 0},
    {"remperspect_lb_x", -32000, 32000, 0},
    {"remperspect_lb_y", -32000, 32000, 100},
    {"remperspect_rb_x", -32000, 32000, 100},
    {"remperspect_rb_y", -32000, 32000, 100},
    // The standard item variables the effects read.
    {"qx7_SourceCenterX", -32000, 32000, 0},
    {"qx7_SourceCenterY", -32000, 32000, 0},
    {"qx7_OutputPositionX", -32000, 32000, 0},
    {"qx7_OutputPositionY", -32000, 32000, 0},
    {"qx7_OutputSizeX", 0.001, 1000, 1},
    {"qx7_OutputSizeY", 0.001, 1000, 1},
    {"qx7_RotationAngle", -360, 360, 0},
    {"qx7_FullRotations", -100, 100, 0},
    // The effect bases' value classes.
    {"EffAdjMax", 0, 1, 1},
};

constexpr const value_class& shared_class(std::string_view name) {
  for (const value_class& c : kSharedClasses)
    if (name == c.name) return c;
  throw "not a shared value class";  // in a constant expression: the table does not compile
}

// A row of a shared variable, on the panel's list.
template <class P>
constexpr param<P> shared(const char* name, double P::*field) {
  const value_class& c = shared_class(name);
  return number(c.name, c.minimum, c.maximum, c.dflt, field);
}

}  // namespace fx
