// classname: a class name as a value (script name "classname"), and one "classname_X" class per class X.
#include "kernel/i_classname.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

// Gives a registered class X a companion class whose new objects hold the text X: registration
// stores X as the companion's default text, and creation copies that text into the object when its
// class derives from classname.
kresult classname::OnCreated() {
  if (cls && cls->DerivesFrom("classname") && cls->default_text.HasText()) kstring::SetText(cls->default_text.GetText());
  return K_OK;
}

kresult make_classname_name(const char* name, kstring* out) {
  if (!name || !*name || !out) return K_BADARG;
  out->SetText("classname_");
  return out->Append(name);
}

object* classname_factory() { return new (std::nothrow) classname(); }

a_class* register_classname_class(const char* name) {
  if (!find_class(name)) return nullptr;
  kstring made_name;
  if (make_classname_name(name, &made_name) != K_OK) return nullptr;
  if (a_class* existing = find_class(made_name.GetText())) return existing;
  a_class* c = register_class(made_name.GetText(), "classname", classname_factory);
  // With X "stream", the class classname_stream gets the default text "stream", which OnCreated
  // puts into its new objects.
  if (c) c->default_text.SetText(name);
  return c;
}

kresult register_classname_classes() {
  // Goes first, because the companion classes made below name classname as their parent and the
  // first of them also looks it up.
  a_class* c = register_class("classname", "scripttoken", classname_factory);
  if (!c) return K_FAIL;
  c->default_text.SetText("object");
  register_classname_class("classname");
  register_classname_class("stream");  // when the stream class exists
  return K_OK;
}
