// flags: the flag-set class (script name "flags"), whose constants (class flagbit) are bit numbers.
#include "kernel/i_flags.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_enum.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/ktextutil.h"

// Pieces split at | or + are matched by name, ignoring case, and their bits are ORed together:
// with a at bit 0 and c at bit 2, "A|c" stores 1 | 4 = 5. The text is read as a plain integer when
// the class has no flagbit constants, the text has no pieces, or no piece matches a name.
kresult i_flags::SetText(const char* text) {
  if (visit_constants(cls, "flagbit", [](const char*, num*) { return true; }) == 0) return i_int::SetText(text);
  kobjlist pieces;
  void** items = nullptr;
  const int32_t count = split_text(text, &pieces, &items, "|+", false);
  if (count == 0) return i_int::SetText(text);
  uint32_t value = 0;
  bool named = false;
  for (kstring* piece_text : kitems<kstring>(pieces)) {
    const char* piece = piece_text->GetText();
    visit_constants(cls, "flagbit", [&](const char* name, num* bit) {
      if (compare_text_nocase(name, piece) != 0) return false;
      const int32_t b = bit->GetInt();
      // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such a
      // constant adds no bit. It still counts as named, which keeps the text from being read as a
      // number.
      if (b >= 0 && b <= 31) value |= 1u << b;
      named = true;
      return true;
    });
  }
  // A text naming no bit is a number: the saved "%i" text of a value loads back unchanged.
  if (!named) return i_int::SetText(text);
  return i_int::SetInt(static_cast<int32_t>(value));
}

kresult i_flags::DescribeValues(kstring* out) {
  if (!out) return K_BADARG;
  if (cls && describe_constants(cls, "flagbit", out)) return K_OK;
  return num::DescribeValues(out);
}

object* add_flag_bit(a_class* flags_class, const char* name, int32_t bit, const char* text) {
  // The 0..31 range matches the shift in SetText.
  if (!flags_class || !flags_class->DerivesFrom("flags") || !name || !*name || bit < 0 || bit > 31) return nullptr;
  flags_class->SetText(name, text && *text ? text : name);
  return flags_class->AddFlagBit(name, bit);
}

a_class* add_flags_class(a_class* owner, bool is_static, const char* flags_class_name) {
  if (!owner || owner->DerivesFrom("flags")) return nullptr;
  a_class* from = find_class(flags_class_name);
  if (!from || !from->DerivesFrom("flags")) return nullptr;
  // An owner takes one static flags class. A second instance class is stopped by the name test
  // below, because the name depends on the owner alone: "door" gives "door_flags" each time.
  if (is_static && owner->GetFlagsClass()) return nullptr;
  kstring name;
  name.SetText(owner->GetName());
  name.Append("_flags");
  if (is_static) name.Append("_static");
  if (find_class(name.GetText())) return nullptr;
  a_class* made = register_class(name.GetText(), from->GetName(), nullptr);
  if (!made) return nullptr;
  if (is_static) {
    owner->SetFlagsClass(made);
  } else if (!owner->instance_flags_class) {
    // An instance flags class already remembered on the owner stays in place.
    owner->instance_flags_class = made;
  }
  owner->AddProperty(made->GetName(), made->GetName(), 0, nullptr, is_static, is_static, false);
  return made;
}

object* flags_factory() { return new (std::nothrow) i_flags(); }

kresult register_flags_classes() {
  if (!register_class("flagbit", "int", nullptr)) return K_FAIL;
  return register_class("flags", "int", flags_factory) ? K_OK : K_FAIL;
}
