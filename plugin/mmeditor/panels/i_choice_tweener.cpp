// choice_tweener: the interpolator selector.
#include "plugin/mmeditor/panels/i_choice_tweener.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_timevalues.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

kresult choice_tweener::SetPeer(object* peer) { return gadget::SetPeer(peer); }

kresult choice_tweener::OnAttach(gui* g) { return base::OnAttach(g) == K_OK ? K_OK : K_FAIL; }

// The class is checked before ClearStrings runs, so a refused call costs the user nothing. A
// failed listing further down still ends in K_OK, with an empty list.
kresult choice_tweener::Fill(a_class* value_class, object* property) {
  if (!value_class || !value_class->DerivesFrom("primitive")) return K_FAIL;
  ClearStrings();
  kobjlist names;
  void** items = nullptr;
  int32_t count = 0;
  if (list_interpolators_for_class(&names, value_class->GetName(), &items, &count) == K_OK) {
    for (int32_t i = 0; i < count; i++) {
      const char* name = kitem<kstring>(items[i])->GetText();
      a_class* tweener = find_class(name);
      // Its display name: the translation, else the source text (the class name).
      object* text = tweener ? tweener->GetText("translation") : nullptr;
      kstring shown;
      if (text && (text->GetMemberString("Text", &shown, "") != K_OK || !shown.HasText()))
        text->GetMemberString("String", &shown, "");
      // An unknown class, or one with neither text filled, leaves shown empty and gets no entry.
      if (!shown.HasText()) continue;
      // The string kept is the class name; the display map only changes what is shown. SetChoice
      // below and GetChosenClass both rely on that, since they work with class names.
      if (AddString(name) == K_OK) DisplayMap().Set(name, shown.GetText());
    }
  }
  object* keys = property ? property->GetTimeValues() : nullptr;
  // Each step may yield null, for a property without time values or without an interpolator;
  // SetChoice is then not called.
  auto* list = dynamic_cast<timevalues*>(keys);
  object* interpolator = list ? list->GetInterpolator() : nullptr;
  if (interpolator && interpolator->GetClass()) SetChoice(interpolator->GetClass()->GetName());
  RefreshStrings();
  return K_OK;
}

a_class* choice_tweener::GetChosenClass() {
  if (!current.HasText()) return nullptr;
  // The current text is looked up afresh and its ancestry tested, so a name of some unrelated
  // class gives null.
  a_class* c = find_class(current.GetText());
  return c && c->DerivesFrom("tweener") ? c : nullptr;
}

object* choice_tweener_factory() { return new (std::nothrow) choice_tweener(); }

kresult register_choice_tweener_class() {
  a_class* c = register_class("choice_tweener", "choice", choice_tweener_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "interpolator");
  return K_OK;
}
