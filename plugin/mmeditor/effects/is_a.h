// A type test by class name that answers no for a null object and for one made without a class record
// (IsType asks the record), as the effects and their tools test what a list or a member holds.
#pragma once
#include "kernel/i_object.h"

namespace fx {

inline bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

}  // namespace fx
