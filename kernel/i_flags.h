// flags: the flag-set class (script name "flags"), whose constants (class flagbit) are bit numbers.
#pragma once
#include <cstdint>

#include "kernel/i_int.h"
#include "sos/ktext/kresult.h"

class a_class;

class i_flags : public i_int {
 public:
  using base = i_int;
  explicit i_flags(int32_t value = 0) : i_int(value) {}

  kresult SetText(const char* text) override;
  kresult DescribeValues(kstring* out) override;
};

// A flag bit of a flags class: null unless the class derives from flags, the name is given and bit is
// 0..31. text (default: the name) goes to the class's text table under the name.
object* add_flag_bit(a_class* flags_class, const char* name, int32_t bit, const char* text = nullptr);

// Registers owner's flags class "<owner>_flags" ("<owner>_flags_static" for static flags) from the
// named flags class, remembers it on the owner and adds the property of that class and name.
a_class* add_flags_class(a_class* owner, bool is_static, const char* flags_class_name);

object* flags_factory();
// Registers flagbit (without factory) and flags (with); K_FAIL when one fails.
kresult register_flags_classes();
