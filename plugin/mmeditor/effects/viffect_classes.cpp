// The registration of the video effect class tree and of the variable classes the families share.
#include "plugin/mmeditor/effects/viffect_classes.h"

#include <span>
#include <string>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/effects/shared_rows.h"

namespace {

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

void declare_rows(std::span<const fx::value_class> rows) {
  for (const fx::value_class& c : rows)  // a declaration that fails is left out
    (void)register_ranged_float_class(c.name, c.minimum, c.maximum, c.dflt, c.base);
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
  declare_rows(fx::kSharedBefore);
  declare_rows(fx::kSharedPoints);
  declare_rows(fx::kSharedAfter);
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
