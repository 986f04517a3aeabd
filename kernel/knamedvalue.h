// knamedvalue: one name and value pair of a named list.
#pragma once
#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class knamedvalue : public kcounted {
 public:
  knamedvalue();
  ~knamedvalue() override;

  // Only parts given as non-empty texts change: a null or empty value leaves the value as it was.
  virtual kresult SetValue(const char* value);
  virtual kresult Set(const char* name, const char* value);

  kstring* GetName() { return &name_; }
  kstring* GetValue() { return &value_; }

 private:
  kstring name_;
  kstring value_;
};
