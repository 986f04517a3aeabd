// string: the text value class (script name "string") and its named kinds.
#include "kernel/i_string.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/kname.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"

namespace {

// Implements the text value class and registers it with its named kinds, which share this one C++
// class and differ by class record. The enum, the kinds table and the records array run in
// parallel: register_string_classes walks the table and stores each record at its index, and the
// accessors read it back by enum name. It must run before register_string_methods, which looks up
// the string class. At run time, script calls arrive through CallOperator and CallMethod, and text
// is written through SetText, which also updates the current key.
enum kind_index {
  K_STRING,
  K_PASSWORD,
  K_TEXT,
  K_LABEL,
  K_LOCALFILE,
  K_VENDORNAME,
  K_SCRIPTTOKEN,
  K_SCRIPTKEYWORD,
  K_SCRIPTSPECIALCHAR,
  K_SCRIPTCOMMENT,
  K_KIND_COUNT
};

struct kind_row {
  const char* name;
  const char* parent;
};

// Registration order: every parent comes before its kinds.
const kind_row kinds[] = {
    {"string", "primitive"},     {"password", "string"},         {"text", "string"},
    {"label", "string"},         {"localfile", "string"},        {"vendorname", "string"},
    {"scripttoken", "string"},   {"scriptkeyword", "scripttoken"}, {"scriptspecialchar", "scripttoken"},
    {"scriptcomment", "scripttoken"},
};
// This checks only the number of rows, not their order. A new kind needs its enum name and its row
// at the same position, or an accessor returns another kind's record.
static_assert(sizeof kinds / sizeof kinds[0] == K_KIND_COUNT, "one row per kind");

std::atomic<a_class*> records[K_KIND_COUNT];

}  // namespace

string::string(const char* text) {
  if (text && *text) string::SetText(text);  // a constructor has no status to give
}

// object::SetText marks the object after the text is written.
kresult string::SetText(const char* text) {
  // The status returned is that of the object's own text. The key receives what the object holds
  // after the write, and the result of writing the key is dropped.
  kresult r = object::SetText(text);
  if (object* key = GetCurrentKey()) key->SetText(GetText());
  return r;
}

object* string::CallOperator(k_process* process, const char* op, object* operand, object* output) {
  if (!op) return output;
  if (std::strcmp(op, "=") == 0) {
    // Assignment has two forms. A primitive output receives a copy of the operand's text, or empty
    // text for a null operand; for other outputs the operand itself is returned in place of the
    // output, if it can be assigned.
    if (output && output->GetClass() && output->IsType("primitive")) {
      output->SetText(operand ? operand->GetText() : "");
      return output;
    }
    if (operand && operand->CanAssignTo(output)) return operand;
    return output;
  }
  // Naming object here bypasses primitive, the direct base.
  if (std::strcmp(op, "==") == 0) return object::CallOperator(process, op, operand, output);
  return output;  // "+" and the rest leave the output as it is
}

object* string::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Tokenize"):
      if (method->Is("Tokenize")) return Tokenize(input, output);
      break;
  }
  return base::CallMethod(process, method, input, output);
}

// The type test is on this object, not on the input. K_OK does not promise that Input succeeds,
// since the conversion there can still fail.
kresult string::QueryInput(object* input) { return input && IsType("primitive") ? K_OK : K_FAIL; }

object* string::Input(object* input) {
  if (input && IsType("primitive") && SetFromString(input) == K_OK) return input;
  return nullptr;
}

bool string::GetBool() {
  // Evaluation comes first so that the test sees the text for the current time. "0" counts as
  // true, because only the presence of text matters.
  EvaluateAtCurrentTime();
  return HasText();
}

object* string::Tokenize(object* separators, object* output) {
  if (!output || !output->GetClass() || !output->IsTypeWithDims("string", 1)) return output;
  auto* list = dynamic_cast<array*>(output);
  if (!list) return output;
  // Clearing comes before the separators are checked, so missing or empty separators give an empty
  // array, while an output of the wrong type is returned untouched. With "a,b" and ",", the array
  // ends up holding "a" and "b".
  list->Clear();
  if (!separators || !separators->GetClass() || !separators->IsType("string")) return output;
  if (!separators->HasText() || !HasText()) return output;
  kobjlist pieces;
  void** items = nullptr;
  split_text(GetText(), &pieces, &items, separators->GetText(), false);
  for (kstring* piece : kitems<kstring>(pieces)) {
    a_ref* ref = new_member_ref(&list->Elements(), "string", nullptr, 0, A_REF_HERE);
    if (!ref || !ref->member) continue;  // an element that cannot be made is passed over
    ref->member->SetText(piece->GetText());
  }
  return output;
}

object* string_factory() { return new (std::nothrow) string(); }

a_class* string_class() { return records[K_STRING].load(); }
a_class* password_class() { return records[K_PASSWORD].load(); }
a_class* text_class() { return records[K_TEXT].load(); }
a_class* label_class() { return records[K_LABEL].load(); }
a_class* localfile_class() { return records[K_LOCALFILE].load(); }
a_class* vendorname_class() { return records[K_VENDORNAME].load(); }
a_class* scripttoken_class() { return records[K_SCRIPTTOKEN].load(); }
a_class* scriptkeyword_class() { return records[K_SCRIPTKEYWORD].load(); }
a_class* scriptspecialchar_class() { return records[K_SCRIPTSPECIALCHAR].load(); }
a_class* scriptcomment_class() { return records[K_SCRIPTCOMMENT].load(); }

kresult register_string_classes() {
  // Going in table order means scripttoken at index 6 exists before scriptkeyword at 7 names it as
  // parent. A failure stops the loop but leaves the earlier kinds registered.
  for (int i = 0; i < K_KIND_COUNT; i++) {
    // Only string itself has a factory: the kinds are made by it and carry their own record.
    a_class* c = register_class(kinds[i].name, kinds[i].parent, i == K_STRING ? string_factory : nullptr);
    if (!c) return K_FAIL;
    records[i].store(c);
  }
  // This cannot be null, because the loop returns at the first kind that fails.
  a_class* localfile = records[K_LOCALFILE].load();
  localfile->SetTextForNumber(13, "Home");
  localfile->SetTextForNumber(18, "Drives");
  localfile->SetTextForNumber(14, "Desktop");
  localfile->SetTextForNumber(16, "Bin");
  return K_OK;
}

kresult register_string_methods() {
  a_class* c = find_class("string");
  if (!c) return K_NOTFOUND;
  c->AddMethod("string", "=", "object", nullptr, false);
  c->AddMethod("string", "+", "object", nullptr, false);
  // The declared string[] output matches the one-dimensional string array that Tokenize insists
  // on.
  c->AddMethod("string[]", "Tokenize", "string", nullptr, false);
  return K_OK;
}
