// Style data classes: gadgetstate, styleclass, stylesheet and add_style_class.
#include "plugin/grafix/core/i_styleclass.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/i_keyvalues.h"
#include "plugin/grafix/core/i_color.h"
#include "sos/ktext/kresult.h"

namespace {

// Stores style values by key for one gadget state and builds the default sheets of gadget classes
// from them. A gadget class calls add_style_class for a state and then fills the returned
// styleclass through the typed setters, which share KeyOfClass to find or create the value object.
// Members are looked up by name through object's own FindMember, bypassing overrides, and count
// only when attached. Both registrations declare the members that these lookups depend on, so a
// renamed property makes them return null.
object* member_object(object* o, const char* name) {
  a_ref* r = o ? o->object::FindMember(name) : nullptr;
  return r && r->IsAttached() ? r->member : nullptr;
}

}  // namespace

keyvalues* styleclass::Resolve() {
  if (!member_object(this, "ClassName") || !member_object(this, "GadgetState")) return nullptr;
  return dynamic_cast<keyvalues*>(member_object(this, "KeyValues"));
}

// The value comes back whatever its class, so the caller has to check the type. A null or empty
// key, or no reference, gives null.
object* styleclass::GetKey(const char* key, a_ref* reference) {
  keyvalues* kv = Resolve();
  return kv && key && *key && reference ? kv->AttachValue(key, reference) : nullptr;
}

// Callers get a pointer they do not own: it is good only while the entry stays in KeyValues.
object* styleclass::KeyOfClass(const char* name, const char* class_name) {
  keyvalues* kv = Resolve();
  if (!kv || !name || !*name) return nullptr;
  a_ref* entry = nullptr;
  if (a_ref* found = kv->Find(name, &entry)) {
    // A value of the right class is reused, so setting a key twice changes the same object and
    // references to it see the new value.
    if (found->member && found->member->IsType(class_name)) return found->member;
    // A value of another class under the name would shadow the new one: it goes.
    if (entry && entry->member) kv->Remove(entry->member);
  }
  a_ref made(A_REF_HERE);
  object* value = kv->CreateValue(&made, name, class_name, 0);
  if (!value) return nullptr;
  // The text goes to the class, which all styleclass objects share, and only when a value is
  // created.
  if (a_class* c = GetClass()) c->SetText(name, name);
  return value;  // the entry holds it once made releases
}

object* styleclass::SetBoolKey(const char* name, bool value) {
  object* o = KeyOfClass(name, "gfxbool");
  if (o) o->SetBool(value);
  return o;
}

object* styleclass::SetSizeKey(const char* name, int32_t value) {
  object* o = KeyOfClass(name, "gfxintsize");
  if (o) o->SetInt(value);
  return o;
}

object* styleclass::SetColorKey(const char* name, argb value) {
  // The cast also passes null through, so a failed lookup and a value that is no color both end in
  // a null return.
  auto* c = dynamic_cast<color*>(KeyOfClass(name, "color"));
  if (c) c->SetARGB(value);
  return c;
}

object* styleclass::SetStringKey(const char* name, const char* text) {
  object* o = KeyOfClass(name, "gfxstring");
  if (o) o->SetText(text ? text : "");
  return o;
}

styleclass* add_style_class(a_class* cls, int32_t state) {
  if (!cls) return nullptr;
  // Each class keeps a sheet of its own: a subclass does not add to its base's defaults.
  if (!cls->FindDeclaration("StyleDefault", true) &&
      !cls->AddProperty("stylesheet", "StyleDefault", 0, nullptr, true, true, false))
    return nullptr;
  // Looked up again because the property may have been added just above; the new class is appended
  // to this sheet's array.
  a_ref* sheet = cls->FindMember("StyleDefault");
  auto* classes = dynamic_cast<array*>(sheet && sheet->member ? member_object(sheet->member, "StyleClasses") : nullptr);
  if (!classes) return nullptr;
  auto* made = dynamic_cast<styleclass*>(classes->CreateElement("styleclass", 0));
  if (!made) return nullptr;
  object* s = member_object(made, "GadgetState");
  // The element is already in the array by now, so it is taken out again if its state cannot be
  // set; otherwise a style for the wrong state would remain.
  if (!s || s->SetInt(state) != K_OK) {
    classes->Remove(made);
    return nullptr;
  }
  return made;
}

object* styleclass_factory() { return new (std::nothrow) styleclass(); }

kresult register_styleclass_classes() {
  a_class* state = register_class("gadgetstate", "gfxenum", nullptr);
  if (!state) return K_FAIL;
  add_enum_value(state, "GAD_STATE_NORMAL", GAD_STATE_NORMAL);
  add_enum_value(state, "GAD_STATE_PRESSED", GAD_STATE_PRESSED);
  add_enum_value(state, "GAD_STATE_HOVER", GAD_STATE_HOVER);
  add_enum_value(state, "GAD_STATE_FOCUS", GAD_STATE_FOCUS);
  a_class* c = register_class("styleclass", "gfxobject", styleclass_factory);
  if (!c) return K_FAIL;
  c->AddProperty("keyvalues", "KeyValues", 0, nullptr, false, false, false);
  c->AddProperty("string", "ClassName", 0, nullptr, false, false, false);
  c->AddProperty("gadgetstate", "GadgetState", 0, nullptr, false, false, false);
  return K_OK;
}

kresult register_stylesheet_class() {
  a_class* c = register_class("stylesheet", "gfxobject", nullptr);
  if (!c) return K_FAIL;
  c->AddProperty("string", "Name", 0, nullptr, false, false, false);
  c->AddProperty("keyvalues", "StyleResources", 0, nullptr, false, false, false);
  // add_style_class casts this member to an array and creates "styleclass" elements in it, so the
  // declaration has to keep matching that.
  c->AddProperty("styleclass", "StyleClasses", 1, nullptr, false, false, false);
  c->AddProperty("stylesheet", "StyleDefault", 0, nullptr, true, true, true);
  c->AddProperty("stylesheet", "StyleSheets", 1, nullptr, true, false, false);
  return K_OK;
}
