// enum: the enumeration class (script name "enum"), whose constants are of class enumid.
#include "kernel/i_enum.h"

#include <new>

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

// Lets an integer object take its value by constant name. The constants are members of the
// object's class and its ancestors; setting, input and description all go through visit_constants,
// which starts at the class itself, so a derived class's constant is met before an ancestor's of
// the same name.
bool describe_constants(a_class* cls, const char* type, kstring* out) {
  out->Clear();
  const int32_t n = visit_constants(cls, type, [out](const char* name, num*) {
    if (out->HasText()) out->Append("|");
    out->Append(name);
    return false;
  });
  return n > 0;
}

kresult i_enum::SetText(const char* text) {
  // The visitor stops at the first constant, so this only asks whether there is one; without
  // constants the text is handled as a plain int's.
  if (visit_constants(cls, "enumid", [](const char*, num*) { return true; }) == 0) return i_int::SetText(text);
  kstring trimmed;
  // Trimming serves the name comparison alone: " Red " finds "red", while text that matches no
  // name goes on to i_int untrimmed.
  trimmed.SetTrimmed(text);
  num* chosen = nullptr;
  visit_constants(cls, "enumid", [&](const char* name, num* value) {
    if (compare_text_nocase(name, trimmed.GetText()) != 0) return false;
    chosen = value;
    return true;
  });
  if (chosen) return i_int::SetInt(chosen->GetInt());
  return i_int::SetText(text);
}

object* i_enum::Input(object* input) {
  if (!input) return input;
  auto* number = input->GetClass() && input->IsType("num") ? dynamic_cast<num*>(input) : nullptr;
  const int32_t wanted = number ? number->GetInt() : 0;
  num* chosen = nullptr;
  visit_constants(cls, "enumid", [&](const char* name, num* value) {
    // Names must match in case here, unlike in SetText; with no match the value stays as it was,
    // and input is returned either way.
    if ((number && value->GetInt() == wanted) || std::strcmp(name, input->GetText()) == 0) {
      chosen = value;
      return true;
    }
    return false;
  });
  if (chosen) i_int::SetInt(chosen->GetInt());
  return input;
}

kresult i_enum::DescribeValues(kstring* out) {
  if (!out) return K_BADARG;
  if (cls && describe_constants(cls, "enumid", out)) return K_OK;
  return num::DescribeValues(out);
}

object* add_enum_value(a_class* enum_class, const char* name, int32_t value, const char* text) {
  if (!enum_class || !enum_class->DerivesFrom("enum") || !name || !*name || value < 0) return nullptr;
  enum_class->SetText(name, text && *text ? text : name);
  return enum_class->AddEnumValue(name, value);
}

object* enum_factory() { return new (std::nothrow) i_enum(); }

kresult register_enum_classes() {
  // enum goes first because enumid names it as its parent.
  if (!register_class("enum", "int", enum_factory)) return K_FAIL;
  return register_class("enumid", "enum", nullptr) ? K_OK : K_FAIL;
}
