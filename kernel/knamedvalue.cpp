// knamedvalue: the name and value pair.
#include "kernel/knamedvalue.h"

#include "sos/ktext/kresult.h"

// Holds one pair of strings whose setters ignore null and empty parts, so a text once set can be
// replaced but not blanked through them.
knamedvalue::knamedvalue() : name_(nullptr, 16), value_(nullptr, 0) {}

knamedvalue::~knamedvalue() = default;

kresult knamedvalue::SetValue(const char* value) {
  if (!value || !*value) return K_OK;
  return value_.SetText(value);
}

kresult knamedvalue::Set(const char* name, const char* value) {
  if (name && *name) {
    kresult r = name_.SetText(name);
    if (r != K_OK) return r;
  }
  return SetValue(value);
}
