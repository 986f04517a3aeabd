// a_class: the body parser of class files, which declares members and compiles method bodies.
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/k_patterns.h"
#include "kernel/k_token.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"

namespace {

// Builds the members of a class from its source tokens in two passes. The first splits the body
// into statements and turns property declarations, method declarations and method definitions into
// members, storing the body of a definition on its method. The second compiles the stored bodies,
// so a method can use members that stand below it. A bad member is reported and makes the result a
// failure, but the members after it are still handled.
kscripttoken* token_at(kobjlist* list, int32_t i) {
  return (i >= 0 && i < list->GetCount()) ? kitem<kscripttoken>(list->Items()[i]) : nullptr;
}

// Errors name the declaration's first token and its own line.
void report(kobjlist* declaration, const char* path, const char* message) {
  kscripttoken* first = token_at(declaration, 0);
  report_error(path && *path ? path : "?", first ? first->GetLine() : 0, message);
}

// Without b only a stands in the quotes. A lead of "Failed to create Property: " with a "int" and
// b "x" gives: Failed to create Property: "int x".
void report_named(kobjlist* declaration, const char* path, const char* lead, const char* a, const char* b) {
  kstring text(lead);
  text.Append("\"");
  text.Append(a);
  if (b) {
    text.Append(" ");
    text.Append(b);
  }
  text.Append("\"");
  report(declaration, path, text.GetText());
}

void copy_tokens(kobjlist* from, kobjlist* to) {
  for (int32_t i = 0; i < from->GetCount(); i++) {
    kscripttoken* t = token_at(from, i);
    auto* copy = new (std::nothrow) kscripttoken(t->GetText(), t->GetType());
    if (!copy) return;
    copy->SetLine(t->GetLine());
    to->Adopt(copy);
  }
}

}  // namespace

kresult a_class::ParseBody(kobjlist* tokens, const char* path) {
  body_path.SetText(path ? path : "");
  body_tokens.Clear();
  if (!tokens) return K_BADARG;
  if (has_modifier(tokens, "abstract")) is_abstract = true;
  kobjlist header;
  if (skip_until_char(tokens, &header, '{') != K_OK) return K_NOTFOUND;
  kresult r = take_bracketed(tokens, &body_tokens, '{');
  if (r != K_OK) return r;

  kobjlist work, declaration;
  // Splitting takes tokens out of its list, so it runs on a copy and body_tokens keeps the whole
  // body.
  copy_tokens(&body_tokens, &work);
  const char* file = body_path.GetText();
  kresult result = K_OK;
  klist waiting;  // methods whose bodies wait for compilation, in declaration order
  while (work.GetCount() > 0) {
    const int32_t before = work.GetCount();
    r = next_statement(&work, &declaration);
    // A round that takes no token would repeat forever. Tested before r, it only ends the
    // splitting, and the methods gathered so far are still compiled; an error after tokens were
    // taken returns at once, without compiling.
    if (work.GetCount() >= before) break;
    if (r != K_OK) return r;
    kstring type, name, arg_type, arg_name;
    // AddProperty takes a uint8_t, so larger counts are capped: 300 is passed as 255, where a
    // plain cast would give 44.
    int32_t dims = 0;
    if (match_variable_declaration(&declaration, &type, &name, &dims)) {
      if (!find_class(type.GetText())) {
        report(&declaration, file, "Unknown Type in Property Declaration");
        result = K_FAIL;
      } else if (FindDeclaration(name.GetText(), true)) {
        report_named(&declaration, file, "Member already exists: ", name.GetText(), nullptr);
        result = K_FAIL;
      } else if (!AddProperty(type.GetText(), name.GetText(), uint8_t(dims > 255 ? 255 : dims), nullptr,
                              has_modifier(&declaration, "static"), false, has_modifier(&declaration, "volatile"))) {
        report_named(&declaration, file, "Failed to create Property: ", type.GetText(), name.GetText());
        result = K_FAIL;
      }
      continue;
    }
    const bool is_declaration =
        match_method_declaration(&declaration, &type, &name, &arg_type, &arg_name);
    if (!is_declaration && !match_method_definition(&declaration, &type, &name, &arg_type, &arg_name)) continue;
    const char* form = is_declaration ? "Declaration" : "Definition";
    kstring message;
    if (!find_class(type.GetText())) {
      message.SetText("Unknown Type in Method ");
      message.Append(form);
      report(&declaration, file, message.GetText());
      result = K_FAIL;
      continue;
    }
    // An argument class that does not exist also finds nothing here, so it reaches the check below
    // and gets its own message.
    if (FindMethodByTypes(name.GetText(), type.GetText(), arg_type.GetText(), true)) {
      report_named(&declaration, file, "Member already exists: ", name.GetText(), nullptr);
      result = K_FAIL;
      continue;
    }
    if (!find_class(arg_type.GetText())) {
      message.SetText("Unknown Argument Type in Method ");
      message.Append(form);
      report(&declaration, file, message.GetText());
      result = K_FAIL;
      continue;
    }
    a_classmember* method = AddMethod(type.GetText(), name.GetText(), arg_type.GetText(), arg_name.GetText(),
                                      has_modifier(&declaration, "static"));
    if (!method) {
      report_named(&declaration, file, "Failed to create Property: ", type.GetText(), name.GetText());
      result = K_FAIL;
      continue;
    }
    if (is_declaration) {
      // A method without a body makes the class abstract. This is a warning and leaves the result
      // alone; it comes once, since is_abstract is set from then on.
      if (!is_abstract) {
        message.SetText("Warning: Due to Method Declaration \"");
        message.Append(type.GetText());
        message.Append(" ");
        message.Append(name.GetText());
        message.Append("(");
        message.Append(arg_type.GetText());
        message.Append(");\" the class \"");
        message.Append(GetName());
        message.Append("\" has been demoted to \"abstract\".");
        report(&declaration, file, message.GetText());
        is_abstract = true;
      }
      continue;
    }
    if (method->SetBody(&declaration, file) != K_OK) {
      result = K_FAIL;
      continue;
    }
    waiting.AddLast(method);
  }
  // One failed body does not stop the others from being compiled. With several failures the code
  // of the last one is returned.
  for (int32_t i = 0; i < waiting.GetCount(); i++) {
    auto* method = static_cast<a_classmember*>(waiting.Items()[i]);
    const kresult compiled = method->CompileStatements();
    if (compiled != K_OK) result = compiled;
  }
  return result;
}
