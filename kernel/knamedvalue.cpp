// knamedvalue: the name and value pair.
#include "kernel/knamedvalue.h"

#include "kernel/kresult.h"

knamedvalue::knamedvalue() : name_(nullptr, 16), value_(nullptr, 0) {}

knamedvalue::~knamedvalue() = default;

int32_t knamedvalue::SetValue(const char* value) {
  if (!value || !*value) return K_OK;
  return value_.SetText(value);
}

int32_t knamedvalue::Set(const char* name, const char* value) {
  if (name && *name) {
    int32_t r = name_.SetText(name);
    if (r != K_OK) return r;
  }
  return SetValue(value);
}
