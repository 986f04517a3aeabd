// Script classes of style data: "gadgetstate" (the state a style applies to), "styleclass" (keyed style
// values of one state) and "stylesheet" (named style classes), with add_style_class, through which a
// gadget class declares its default style values.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/vekpix/argb.h"

class a_class;
class a_ref;
class keyvalues;

// Values of "gadgetstate".
enum : int32_t {
  GAD_STATE_NORMAL = 0,
  GAD_STATE_HOVER = 1,
  GAD_STATE_PRESSED = 2,
  GAD_STATE_FOCUS = 3,
};

// Members KeyValues ("keyvalues"), ClassName ("string") and GadgetState ("gadgetstate").
class styleclass : public object {
 public:
  using base = object;
  styleclass() = default;
  ~styleclass() override = default;

  // The KeyValues object when the three members exist, else null.
  keyvalues* Resolve();
  // Attaches reference to the value stored under the key; that value, or null.
  object* GetKey(const char* key, a_ref* reference);
  // Find or make the value under name (of class "gfxbool", "gfxintsize", "color", "gfxstring"), enter
  // name as the class's text for that key and set the value; the value, or null.
  object* SetBoolKey(const char* name, bool value);
  object* SetSizeKey(const char* name, int32_t value);
  object* SetColorKey(const char* name, argb value);
  object* SetStringKey(const char* name, const char* text);

 private:
  object* KeyOfClass(const char* name, const char* class_name);
};

object* styleclass_factory();
// "gadgetstate" (from "gfxenum", its four values) and "styleclass" (from "gfxobject"); 0, or 1 when
// either cannot be registered.
[[nodiscard]] int32_t register_styleclass_classes();
// "stylesheet" (from "gfxobject") with Name, StyleResources, StyleClasses, the static const volatile
// StyleDefault and the static StyleSheets; 0 or 1.
[[nodiscard]] int32_t register_stylesheet_class();

// Gives the class its own static const StyleDefault sheet when it declares none, appends a new style
// class for the state to the sheet's StyleClasses and returns it; null when that fails.
styleclass* add_style_class(a_class* cls, int32_t state);
