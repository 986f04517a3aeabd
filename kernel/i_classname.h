// classname: a class name as a value (script name "classname"), and one "classname_X" class per class X.
#pragma once
#include <cstdint>

#include "kernel/i_string.h"
#include "sos/ktext/kresult.h"

class classname : public string {
 public:
  using base = string;

  // A new object of a class-name class starts with its class's default text (unmarked).
  kresult OnCreated() override;
};

// "classname_" + name into out; K_BADARG for an empty name or a null out.
kresult make_classname_name(const char* name, kstring* out);

object* classname_factory();
// The class "classname_X" for the registered class X, made once (an existing one is returned);
// null when X is not registered or the registration fails.
a_class* register_classname_class(const char* name);
// Registers classname (default text "object") and the class-name classes of classname and stream;
// K_FAIL when classname fails.
kresult register_classname_classes();
