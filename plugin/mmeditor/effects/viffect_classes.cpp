// The registration of the video effect class tree and of the variable classes the families share.
#include "plugin/mmeditor/effects/viffect_classes.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/i_viffect.h"

namespace {

struct ranged {
  const char* name;
  const char* base;
  double minimum, maximum, dflt;
};

// Groups have the range 0 to 0. In the order of declaration; rows of the 16 point variables and the
// colour variables are made by code below.
constexpr ranged kSharedBefore[] = {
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

constexpr ranged kSharedAfter[] = {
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

// The tooltips of the base's tools, keyed by tool name on the "QX7VideoEffect" record.
constexpr const char* kToolTexts[][2] = {
    {"noop", "Turn all drawing tools off"},
    {"effrect", "Limit effect to rectangular area"},
    {"effrclk", "move effect rectangle position along line"},
    {"effoval", "select oval with mouse pointer"},
    {"point_select", "select a point"},
    {"point_new", "click to add new point"},
    {"point_move", "click to move closest point"},
    {"point_delete", "click to delete point"},
    {"point_depth", "draw line to indicate depth/size"},
};

void declare_rows(const ranged* rows, size_t count) {
  for (size_t i = 0; i < count; i++)  // a declaration that fails is left out
    (void)register_ranged_float_class(rows[i].name, rows[i].minimum, rows[i].maximum, rows[i].dflt, rows[i].base);
}

}  // namespace

a_class* register_effect_group(const char* name, const char* base, kfactory factory) {
  a_class* c = register_class(name, base, factory);
  if (c) c->is_abstract = true;
  return c;
}

a_class* register_effect_leaf(const char* name, const char* base, kfactory factory) {
  return factory ? register_class(name, base, factory) : nullptr;
}

kresult declare_colour_variable_classes(const char* name) {
  if (!name || !*name) return K_BADARG;
  if (!find_class("RGBA") && !register_ranged_float_class("RGBA", 0, 0, 0, "VEGenericVars")) return K_FAIL;
  const std::string group = std::string("RGBA_") + name;
  if (!register_ranged_float_class(group.c_str(), 0, 0, 0, "RGBA")) return K_FAIL;
  for (const char* part : {"_red", "_green", "_blue", "_alpha"})
    if (!register_ranged_float_class((group + part).c_str(), 0, 1, 0, group.c_str())) return K_FAIL;
  return K_OK;
}

kresult register_video_effect_classes() {
  declare_rows(kSharedBefore, std::size(kSharedBefore));
  for (int point = 0; point < 8; point++) {
    for (const char axis : {'X', 'Y'}) {
      char name[16];
      std::snprintf(name, sizeof name, "VEPoint%d%c", point, axis);
      (void)register_ranged_float_class(name, -32000, 32000, 0, "VEPoints");
    }
  }
  declare_rows(kSharedAfter, std::size(kSharedAfter));
  (void)declare_colour_variable_classes("from");
  (void)declare_colour_variable_classes("to");
  a_class* record = register_qx7_video_effect_class();
  if (!record) return K_FAIL;
  // The families' results are not read: a family that cannot register is simply absent.
  (void)register_pixelfilter_family();
  (void)register_convolution_family();
  (void)register_container_family();
  (void)register_bmfilter_family();
  (void)register_signalgen_family();
  for (const auto& text : kToolTexts) (void)record->SetText(text[0], text[1]);
  return K_OK;
}
