// a_classmember: one property or method declaration of a class record; its list is the method body.
#include "kernel/a_classmember.h"

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/kitem.h"
#include "kernel/x_noop.h"

a_classmember::a_classmember() {
  // SetBody declares the argument under whatever arg_name holds, so a method declared without an
  // argument name can still read its argument as "input".
  arg_name.SetText("input");
  static_vars.WatchNames();  // frames search them by name
}

a_classmember::~a_classmember() {
  // The instructions go before the static variables their paths name.
  Clear();
}

void a_classmember::SetName(const char* text) {
  name.SetText(text ? text : "");
  // The hash is taken from the stored text, so a null name gives the same hash as an empty one,
  // which is also the initial value of name_hash.
  name_hash = kname(name.GetText());
}

bool a_classmember::Is(const char* text) const {
  return compare_text(name.GetText(), text) == 0;
}

bool a_classmember::IsProperty() const {
  // The cheap tests first: this is asked of every declaration of every level each time an object is made.
  return !is_method && type_class != nullptr && type_text.HasText() && is_identifier(name.GetText());
}

// Unlike a property, a method may also carry an operator name such as the "=" that AddCall looks
// up, and both its result and its argument need a text and a found class.
bool a_classmember::IsMethod() const {
  const char* n = name.GetText();
  return is_method && type_class != nullptr && arg_class != nullptr && type_text.HasText() && arg_type_text.HasText() &&
         (is_identifier(n) || is_operator_name(n));
}

// Ownership passes to this method whatever the result, so a caller must not delete the instruction
// after a failure. Null is refused, which lets callers pass the result of a nothrow new directly.
kresult a_classmember::AddInstruction(kcounted* instruction) {
  if (!instruction) return K_FAIL;
  if (AddLast(instruction) != K_OK) {
    delete instruction;
    return K_FAIL;
  }
  if (auto* x = dynamic_cast<x_noop*>(instruction)) x->owner = this;
  return K_OK;
}

kresult a_classmember::DeclareLocal(const char* local, const char* type_class_name, uint8_t local_dims) {
  if (!local || !*local || !type_class_name || !*type_class_name) return K_BADARG;
  kstring text;
  text.SetText(type_class_name);
  // A local of class int with two dimensions is stored as "int[][]".
  for (int i = 0; i < local_dims; i++) text.Append("[]");
  return locals.Set(local, text.GetText());
}

// The body, the locals, the static variables and the nesting links are not copied; CompileBlock
// sets up what a block needs of these itself.
void a_classmember::CopyDeclaration(const a_classmember* other) {
  if (!other) return;
  is_static = other->is_static;
  is_volatile = other->is_volatile;
  is_const = other->is_const;
  instance = other->instance;
  made_when_asked = other->made_when_asked;
  is_method = other->is_method;
  breakable = other->breakable;
  type_text.SetText(other->type_text.GetText());
  type_class = other->type_class;
  dims = other->dims;
  arg_type_text.SetText(other->arg_type_text.GetText());
  arg_name.SetText(other->arg_name.GetText());
  arg_class = other->arg_class;
  arg_dims = other->arg_dims;
  // SetName is used instead of a plain text copy so that the dispatch hash follows the name.
  SetName(other->GetName());
  owner = other->owner;
  copied_from = other;
}

kresult a_classmember::Print(kstring* out) const {
  if (!out) return K_BADARG;
  if (is_method) {
    out->Append("   ");
    if (is_static) out->Append("static ");
    if (is_volatile) out->Append("volatile ");
    out->Append(type_text.GetText());
    out->Append(" ");
    out->Append(name.GetText());
    if (arg_type_text.HasText()) {
      out->Append("(");
      out->Append(arg_type_text.GetText());
      if (arg_name.HasText()) {
        out->Append(" ");
        out->Append(arg_name.GetText());
      }
      out->Append(")");
    }
    // A method without instructions is listed as a bare declaration ending in ";", without braces.
    if (GetCount() == 0) {
      out->Append(";\n");
      return K_OK;
    }
    out->Append("\n");
  } else {
    out->Append("   Interpreting...\n");
  }
  out->Append("   {\n");
  for (int32_t i = 0; i < GetCount(); i++)
    if (auto* x = dynamic_cast<x_noop*>(kitem<kcounted>(Items()[i]))) x->Print(2, out);
  out->Append("   }\n");
  return K_OK;
}
