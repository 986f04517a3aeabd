// enum: the enumeration class (script name "enum"), whose constants are of class enumid.
#pragma once
#include <cstdint>
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_int.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

class i_enum : public i_int {
 public:
  using base = i_int;
  explicit i_enum(int32_t value = 0) : i_int(value) {}

  kresult SetText(const char* text) override;
  object* Input(object* input) override;
  kresult DescribeValues(kstring* out) override;
};

// Walks the named constants of type `type` ("enumid" or "flagbit") of cls and then of its ancestors,
// each class's in declaration order, calling visit(name, number object) until it returns true.
// Returns the number of constants visited.
template <typename F>
int32_t visit_constants(a_class* cls, const char* type, F&& visit) {
  int32_t seen = 0;
  for (a_class* c = cls; c; c = c->GetParent()) {
    for (a_ref* r : kitems<a_ref>(c->Members())) {
      object* m = r->member;
      if (!r->IsAttached() || !m || !m->GetClass() || !m->TestFlag(OBJ_CONST) || !m->IsType(type)) continue;
      auto* value = dynamic_cast<num*>(m);
      if (!value) continue;
      seen++;
      if (visit(r->GetName(), value)) return seen;
    }
  }
  return seen;
}

// Joins the names of the constants of type `type` of cls with "|" into out (cleared first); false when
// there are none.
bool describe_constants(a_class* cls, const char* type, kstring* out);

// A named constant of an enumeration class: null unless the class derives from enum, the name is given
// and value >= 0. text (default: the name) goes to the class's text table under the name.
object* add_enum_value(a_class* enum_class, const char* name, int32_t value, const char* text = nullptr);

object* enum_factory();
// Registers enum (with factory) and enumid (without); K_FAIL when one fails.
kresult register_enum_classes();
