// QX7EffectArgument and QX7EAPoint.
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"

// Gives an effect's argument item its inert answers, no picture and no sound, and builds on it a
// point whose position lives in the three timed properties named by kPointVariables.
// DeclareTimeVariables creates those properties, GetPointAt reads them into cached members and
// SetPointAt keys them. Registration goes from the argument class to the value classes and then to
// the point class, so that each parent exists before a class names it.
bool QX7EffectArgument::HasAudio() { return false; }
bool QX7EffectArgument::HasVideo() { return false; }
kresult QX7EffectArgument::EnsureFrameSize() { return K_OK; }
kresult QX7EffectArgument::DeclareTimeVariables() { return K_OK; }
bool QX7EffectArgument::IsEffect() { return true; }
pixelimage* QX7EffectArgument::RenderVideoFrame(render_request*, ticks, pixelimage*, heapbuffer*) { return nullptr; }
kresult QX7EffectArgument::PrepareAudio(render_request*, int32_t) { return K_FAIL; }  // never ready
int32_t* QX7EffectArgument::GetAudioFrame(render_request*, ticks) { return nullptr; }

namespace {
constexpr const char* kPointVariables[] = {"EAPointX", "EAPointY", "EAPointZ"};
}  // namespace

kresult QX7EAPoint::DeclareTimeVariables() {
  for (const char* name : kPointVariables) {
    GetOrCreateTimedProperty(name);  // a missing value class leaves the value at 0
    variable_names.SetInt(name, 1);
  }
  return K_OK;
}

// The result and *point refer to members, so the next read overwrites them, including any scaling
// done through ScaledPoint.
const realpoint* QX7EAPoint::GetPointAt(ticks t, bool* is_key, const intpoint** point) {
  double* const parts[] = {&real.x, &real.y, &real.z};
  for (int i = 0; i < 3; i++) *parts[i] = GetValueAt(t, kPointVariables[i]);
  whole.x = clamp_to_int(real.x);
  whole.y = clamp_to_int(real.y);
  if (point) *point = &whole;
  // Keys are looked up only when is_key is given; a read without it leaves KeyedAtLastRead false
  // even on a key.
  keyed = 0;
  if (is_key) {
    for (const char* name : kPointVariables)
      if (HasKeyAt(t, name)) keyed = 1;
    *is_key = keyed != 0;
  }
  return &real;
}

// A failure stops the loop without undoing earlier keys: if y fails, x stays keyed at t.
kresult QX7EAPoint::SetPointAt(ticks t, double x, double y, double z) {
  const double values[] = {x, y, z};
  for (int i = 0; i < 3; i++)
    if (SetKeyframe(t, kPointVariables[i], values[i]) != K_OK) return K_FAIL;
  return K_OK;
}

object* qx7effectargument_factory() { return new (std::nothrow) QX7EffectArgument(); }
object* qx7eapoint_factory() { return new (std::nothrow) QX7EAPoint(); }

kresult register_qx7_effect_argument_class() {
  a_class* c = register_class("QX7EffectArgument", "timevanda", qx7effectargument_factory);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  register_qx7_eapoint_class();
  return K_OK;
}

kresult register_qx7_eapoint_class() {
  if (!find_class("EAPoints")) register_ranged_float_class("EAPoints", 0, 0, 0, nullptr);
  for (const char* name : kPointVariables)
    if (!find_class(name)) register_ranged_float_class(name, -32000, 32000, 0, "EAPoints");
  return register_class("QX7EAPoint", "QX7EffectArgument", qx7eapoint_factory) ? K_OK : K_FAIL;
}
