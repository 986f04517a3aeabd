// ktoken: error reports that name the token's line.
#include "kernel/k_token.h"

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/ktextutil.h"

// Reports errors at a token's line and turns a script token from a bare name into a typed path.
// Resolve comes first and gives the name its declared type; ApplyMember and ApplyIndex then
// lengthen the path one step at a time, relying on the class and dimensions left by the step
// before. All three store their result through SetTyped, which also declares the path as a local
// of the member being compiled.
kresult ktoken::ReportError(const char* source_path, const char* message) {
  return report_error(source_path ? source_path : "?", line_, message ? message : "?");
}

// Only an unknown variable is reported here; the other failures return false silently. A token
// already typed is left as it is.
bool kscripttoken::Resolve(a_classmember* member) {
  if (type_ == KTOK_TYPED_PATH) return true;
  if (!is_identifier(GetText()) || !member) return false;
  kstring type;
  if (!member->LookupVariableType(GetText(), &type)) {
    kstring message("variable \"");
    message.Append(GetText());
    message.Append("\" not found.");
    member->Report(this, message.GetText());
    return false;
  }
  kstring class_name;
  uint8_t dims = 0;
  if (parse_type_text(type.GetText(), &class_name, &dims) != K_OK) return false;
  kstring path(GetText());
  return SetTyped(member, path.GetText(), class_name.GetText(), dims) == K_OK;
}

kresult kscripttoken::SetTyped(a_classmember* member, const char* path, const char* class_name, uint8_t dims) {
  a_class* c = find_class(class_name);
  if (!c) return K_NOTFOUND;
  // Copied first, since the arguments may point into this token's own text, which SetText
  // replaces.
  kstring keep_path(path);
  kstring keep_class(class_name);
  SetText(keep_path.GetText());
  type_name_.SetText(keep_class.GetText());
  dims_ = dims;
  type_ = KTOK_TYPED_PATH;
  type_class_ = c;
  // Names checked by the compiler: only no memory fails.
  if (member) member->DeclareLocal(keep_path.GetText(), keep_class.GetText(), dims);
  return K_OK;
}

// A "num" with dims_ 2 gives "num[][]".
void kscripttoken::AppendTypeText(kstring* out) const {
  out->Append(type_name_.GetText());
  for (int i = 0; i < dims_; i++) out->Append("[]");
}

kresult kscripttoken::ApplyMember(a_classmember* member, const char* name) {
  // A token without a class finds nothing and gets the same report as a missing property.
  a_classmember* d = type_class_ ? type_class_->FindDeclaration(name, false) : nullptr;
  if (!d) {
    kstring message("variable \"");
    message.Append(GetText());
    message.Append("\" has no property called \"");
    message.Append(name);
    message.Append("\".");
    if (member) member->Report(this, message.GetText());
    return K_FAIL;
  }
  kstring path(GetText());
  path.Append(".");
  path.Append(name);
  return SetTyped(member, path.GetText(), d->type_text.GetText(), d->dims) == K_OK ? K_OK : K_FAIL;
}

kresult kscripttoken::ApplyIndex(a_classmember* member, kscripttoken* index) {
  // The report is placed at the token at fault, the index or this one.
  auto refuse = [&](kscripttoken* who, const char* tail) {
    kstring message("variable \"");
    message.Append(who->GetText());
    message.Append(tail);
    if (member) member->Report(who, message.GetText());
    return K_FAIL;
  };
  if (!index) return K_FAIL;
  if (index->dims_ > 0) return refuse(index, "\" is not a valid numerical index.");
  if (!index->type_class_ || !index->type_class_->DerivesFrom("num"))
    return refuse(index, "\" is not a valid numerical index.");
  // This also keeps dims_ - 1 below from wrapping round to 255.
  if (dims_ == 0) return refuse(this, "\" is not an array.");
  kstring path(GetText());
  path.Append("[");
  path.Append(index->GetText());
  path.Append("]");
  kstring class_name(type_name_.GetText());
  // One index takes off one dimension: "a" with 2 becomes "a[i]" with 1, then "a[i][j]" with 0,
  // and a third index is refused.
  return SetTyped(member, path.GetText(), class_name.GetText(), uint8_t(dims_ - 1)) == K_OK ? K_OK : K_FAIL;
}
