// The value classes that several effect families read, with the range and default each registers (the
// effect tree's shared variables, the standard item variables and "EffAdjMax"), so that a family's table
// names such a variable and its field only: fx::shared("RedAdjust", &params::red). A name missing here
// does not compile. viffect_classes.cpp registers the effect tree's shared classes from these tables;
// the kernel and the effect bases register the others; each family's test holds its table against the
// registered classes.
#pragma once
#include <span>
#include <string_view>

#include "plugin/mmeditor/effects/effect_params.h"

namespace fx {

// A value class: a ranged float class deriving from base. A group of variables has the range 0 to 0.
struct value_class {
  const char* name;
  const char* base;
  double minimum, maximum, dflt;
};

// The effect tree's shared classes, in the order viffect_classes.cpp registers them: these, the point
// variables, the rest.
inline constexpr value_class kSharedBefore[] = {
    {"VEGenericVars", "floatmmd", 0, 0, 0},
    {"VECircCentreX", "VEGenericVars", -32000, 32000, 0},
    {"VECircCentreY", "VEGenericVars", -32000, 32000, 0},
    {"VECircRadius", "VEGenericVars", 0, 32000, 0},
    {"VEEnlargeFactor", "VEGenericVars", 1, 100, 2},
    {"VETangentRange", "VEGenericVars", 0.001, 89.999, 0.001},
    {"qx7_satu_ratio", "VEGenericVars", 0.1, 10, 1},
    {"qx7_luma_adjust", "VEGenericVars", -1, 1, 0},
    {"qx7_luma_centre", "VEGenericVars", 0, 1, 0.5},
    {"qx7_luma_factor", "VEGenericVars", -16, 16, 1},
    {"qx7_gradient_size", "VEGenericVars", 0, 32000, 0},
    {"qx7_powadj_1", "VEGenericVars", 0.1, 10, 1},
    {"qx7_powadj_2", "VEGenericVars", 0.1, 10, 1},
    {"HAPPINESS", "VEGenericVars", 0, 1, 1},
    {"VEPoints", "VEGenericVars", 0, 0, 0},
};

inline constexpr value_class kSharedPoints[] = {
    {"VEPoint0X", "VEPoints", -32000, 32000, 0}, {"VEPoint0Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint1X", "VEPoints", -32000, 32000, 0}, {"VEPoint1Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint2X", "VEPoints", -32000, 32000, 0}, {"VEPoint2Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint3X", "VEPoints", -32000, 32000, 0}, {"VEPoint3Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint4X", "VEPoints", -32000, 32000, 0}, {"VEPoint4Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint5X", "VEPoints", -32000, 32000, 0}, {"VEPoint5Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint6X", "VEPoints", -32000, 32000, 0}, {"VEPoint6Y", "VEPoints", -32000, 32000, 0},
    {"VEPoint7X", "VEPoints", -32000, 32000, 0}, {"VEPoint7Y", "VEPoints", -32000, 32000, 0},
};

inline constexpr value_class kSharedAfter[] = {
    {"qx7_rect", "VEGenericVars", 0, 0, 0},
    {"qx7_rect_left", "qx7_rect", -32000, 32000, 0},
    {"qx7_rect_top", "qx7_rect", -32000, 32000, 0},
    {"qx7_rect_right", "qx7_rect", -32000, 32000, 0},
    {"qx7_rect_bottom", "qx7_rect", -32000, 32000, 0},
    {"ellipse_vars", "VEGenericVars", 0, 0, 0},
    {"focus0_x", "ellipse_vars", -32000, 32000, 0},
    {"focus0_y", "ellipse_vars", -32000, 32000, 0},
    {"focus1_x", "ellipse_vars", -32000, 32000, 0},
    {"focus1_y", "ellipse_vars", -32000, 32000, 0},
    {"focal_distadd", "ellipse_vars", -32000, 32000, 0},
    {"ChannelVariables", "VEGenericVars", 0, 0, 0},
    {"ChannelValue", "ChannelVariables", 0, 0, 0},
    {"RedValue", "ChannelValue", 0, 1, 0},
    {"GreenValue", "ChannelValue", 0, 1, 0},
    {"BlueValue", "ChannelValue", 0, 1, 0},
    {"WhyValue", "ChannelValue", 0, 1, 0.5},
    {"YouValue", "ChannelValue", 0, 1, 0.5},
    {"VeeValue", "ChannelValue", 0, 1, 0.5},
    {"AlphaValue", "ChannelValue", 0, 1, 0.5},
    {"ChannelAdjust", "ChannelVariables", 0, 0, 0},
    {"RedAdjust", "ChannelAdjust", -1, 1, 0},
    {"GreenAdjust", "ChannelAdjust", -1, 1, 0},
    {"BlueAdjust", "ChannelAdjust", -1, 1, 0},
    {"WhyAdjust", "ChannelAdjust", -1, 1, 0},
    {"YouAdjust", "ChannelAdjust", -1, 1, 0},
    {"VeeAdjust", "ChannelAdjust", -1, 1, 0},
    {"AlphaAdjust", "ChannelAdjust", -1, 1, 0},
    // Both the group of the tolerances and a variable of its own.
    {"ChannelTolerance", "ChannelVariables", 0, 1, 0.3},
    {"RedTolerance", "ChannelTolerance", 0, 1, 0.1},
    {"GreenTolerance", "ChannelTolerance", 0, 1, 0.1},
    {"BlueTolerance", "ChannelTolerance", 0, 1, 0.1},
    {"WhyTolerance", "ChannelTolerance", 0, 1, 0.2},
    {"YouTolerance", "ChannelTolerance", 0, 1, 0.1},
    {"VeeTolerance", "ChannelTolerance", 0, 1, 0.1},
    {"AlphaTolerance", "ChannelTolerance", 0, 1, 1},
    {"ColorTolerance", "ChannelTolerance", 0, 1, 0.3},
    {"ChannelBits", "ChannelVariables", 0, 0, 0},
    {"RedBits", "ChannelBits", 1, 8, 8},
    {"GreenBits", "ChannelBits", 1, 8, 8},
    {"BlueBits", "ChannelBits", 1, 8, 8},
    {"WhyBits", "ChannelBits", 1, 8, 8},
    {"YouBits", "ChannelBits", 1, 8, 8},
    {"VeeBits", "ChannelBits", 1, 8, 8},
    {"AlphaBits", "ChannelBits", 1, 8, 8},
    {"AlignmentVars", "VEGenericVars", 0, 0, 0},
    {"qx7_text_align", "AlignmentVars", -1, 1, 0},
    {"qx7_text_valign", "AlignmentVars", -1, 1, 0},
    {"viff_remperspect_vars", "VEGenericVars", 0, 0, 0},
    {"remperspect_lt_x", "viff_remperspect_vars", -32000, 32000, 0},
    {"remperspect_lt_y", "viff_remperspect_vars", -32000, 32000, 0},
    {"remperspect_rt_x", "viff_remperspect_vars", -32000, 32000, 100},
    {"remperspect_rt_y", "viff_remperspect_vars", -32000, 32000, 0},
    {"remperspect_lb_x", "viff_remperspect_vars", -32000, 32000, 0},
    {"remperspect_lb_y", "viff_remperspect_vars", -32000, 32000, 100},
    {"remperspect_rb_x", "viff_remperspect_vars", -32000, 32000, 100},
    {"remperspect_rb_y", "viff_remperspect_vars", -32000, 32000, 100},
};

// Classes the effects read that others register: the standard item variables (the kernel) and the
// effect bases' "EffAdjMax" (no base: a plain ranged float).
inline constexpr value_class kOtherClasses[] = {
    {"qx7_SourceCenterX", "qx7_TimeVariables", -32000, 32000, 0},
    {"qx7_SourceCenterY", "qx7_TimeVariables", -32000, 32000, 0},
    {"qx7_OutputPositionX", "qx7_TimeVariables", -32000, 32000, 0},
    {"qx7_OutputPositionY", "qx7_TimeVariables", -32000, 32000, 0},
    {"qx7_OutputSizeX", "qx7_TimeVariables", 0.001, 1000, 1},
    {"qx7_OutputSizeY", "qx7_TimeVariables", 0.001, 1000, 1},
    {"qx7_RotationAngle", "qx7_TimeVariables", -360, 360, 0},
    {"qx7_FullRotations", "qx7_TimeVariables", -100, 100, 0},
    {"EffAdjMax", nullptr, 0, 1, 1},
};

// The shared class of a variable (not of a group: a class of range 0 to 0 has no value to read).
constexpr const value_class& shared_class(std::string_view name) {
  for (const auto& classes : {std::span<const value_class>(kSharedBefore), std::span<const value_class>(kSharedPoints),
                              std::span<const value_class>(kSharedAfter), std::span<const value_class>(kOtherClasses)})
    for (const value_class& c : classes)
      if (name == c.name && c.minimum != c.maximum) return c;
  throw "not a shared value class";  // in a constant expression: the table does not compile
}

// A row of a shared variable, on the panel's list.
template <class P>
constexpr param<P> shared(const char* name, double P::*field) {
  const value_class& c = shared_class(name);
  return number(c.name, c.minimum, c.maximum, c.dflt, field);
}

}  // namespace fx
