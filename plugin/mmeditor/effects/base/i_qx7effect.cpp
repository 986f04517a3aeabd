// QX7Effect and QX7AudioEffect, and the "EffAdj" value classes.
#include "plugin/mmeditor/effects/base/i_qx7effect.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "kernel/knamedvalue.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"

// An effect takes argument items as children and keeps the names of its shown variables in a list,
// which it hands to a page one at a time. The audio base reports sound but refuses preparation and
// gives null frames until a descendant overrides both. Registration goes from parent to child,
// since each class names its parent by string.
kresult QX7Effect::DeclareTimeVariables() { return K_OK; }

bool QX7Effect::IsEffect() { return true; }

kresult QX7Effect::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out, uint8_t* sounded) {
  return ItemAudioBlock(request, times, frames, out, sounded);
}

kresult QX7Effect::AddArgument(object* arg) {
  if (!arg || !arg->GetClass() || !arg->IsType("QX7EffectArgument")) return K_FAIL;
  // The class name does not prove the C++ type, so the cast is tested too; a failed cast or add
  // returns before anything is declared.
  auto* item = dynamic_cast<timevanda*>(arg);
  if (!item || AddChild(item) != K_OK) return K_FAIL;
  item->DeclareTimeVariables();  // an argument declares what it can; it is added either way
  return K_OK;
}

kresult QX7Effect::ShowVariables(effect_variable_page* page) {
  if (!page) return K_OK;
  for (int32_t i = 0; knamedvalue* v = variable_names.At(i); i++)
    (void)page->ShowVariable(v->GetName()->GetText());  // one the page cannot show stays out of its list
  return K_OK;
}

kresult QX7Effect::AddVariableName(const char* name) {
  if (!name || !*name) return K_BADARG;
  // ShowVariables reads only the names, never the 1; any SetInt failure comes back as K_NOMEM.
  return variable_names.SetInt(name, 1) == K_OK ? K_OK : K_NOMEM;
}

bool QX7AudioEffect::HasAudio() { return true; }
kresult QX7AudioEffect::PrepareAudio(render_request*, int32_t) { return K_FAIL; }
int32_t* QX7AudioEffect::GetAudioFrame(render_request*, ticks) { return nullptr; }
kresult QX7AudioEffect::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out, uint8_t* sounded) {
  // Naming timevanda steps over QX7Effect's override, which would go to ItemAudioBlock instead.
  return timevanda::GetAudioBlock(request, times, frames, out, sounded);
}

object* qx7effect_factory() { return new (std::nothrow) QX7Effect(); }
object* qx7audioeffect_factory() { return new (std::nothrow) QX7AudioEffect(); }

kresult register_qx7_effect_class() {
  static const struct {
    const char* name;
    double minimum, maximum, dflt;
  } adjusters[] = {
      {"EffAdjMax", 0, 1, 1},   {"EffAdjMin", 0, 1, 0},   {"EffAdjHalf", 0, 1, 0.5},
      {"EffAdjNeg", -1, 1, -1}, {"EffAdjMPos", -1, 1, 1}, {"EffAdjNeutral", -1, 1, 0},
  };
  // A name already registered is kept, and a failure here does not change the result.
  for (const auto& a : adjusters)
    if (!find_class(a.name)) register_ranged_float_class(a.name, a.minimum, a.maximum, a.dflt, nullptr);
  a_class* c = register_class("QX7Effect", "timevanda", qx7effect_factory);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  return K_OK;
}

kresult register_qx7_audio_effect_class() {
  a_class* c = register_class("QX7AudioEffect", "QX7Effect", qx7audioeffect_factory);
  // Returning here on null also keeps the abstract mark below from dereferencing it.
  if (!c) return K_FAIL;
  c->is_abstract = true;
  return K_OK;
}
