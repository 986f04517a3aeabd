// a_classmember: the statement compiler that turns a member's body tokens into instructions.
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/k_patterns.h"
#include "kernel/k_process.h"
#include "kernel/k_token.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "kernel/x_noop.h"

namespace {

// An expression is rewritten at most this often before it counts as not reducible.
constexpr int32_t kMaxPasses = 100;
// Blocks nested deeper than this are refused, so that hostile text cannot exhaust the stack.
constexpr int32_t kMaxNesting = 64;
// Not a result code: what a reduction step answers when its pattern is not there.
constexpr kresult kNoChange = static_cast<kresult>(-1);

kscripttoken* at(kobjlist* list, int32_t i) {
  // An index outside the list gives null, and is() answers false for null. The reduction steps
  // rely on both to look at neighbours such as i + 3 or j - 1 without testing the bounds first.
  return (list && i >= 0 && i < list->GetCount()) ? kitem<kscripttoken>(list->Items()[i]) : nullptr;
}

bool is(kscripttoken* t, const char* text) { return t && std::strcmp(t->GetText(), text) == 0; }

void erase(kobjlist* list, int32_t i) {
  kscripttoken* t = at(list, i);
  // The token is deleted here, so any pointer to it or to its text is dead afterwards. Callers
  // copy the texts they still need into a kstring before they erase.
  if (t && list->Remove(kslot(t)) == K_OK) delete t;
}

// The first token that is not a comment: where a statement's errors are reported.
kscripttoken* first_token(kobjlist* list) {
  for (int32_t i = 0; list && i < list->GetCount(); i++) {
    kscripttoken* t = at(list, i);
    if (t->GetType() != KTOK_LINE_COMMENT && t->GetType() != KTOK_BLOCK_COMMENT) return t;
  }
  // A list holding only comments answers with its first comment; an empty or null list answers
  // null, which Report accepts.
  return at(list, 0);
}

void append_type(kstring* out, const char* class_name, uint8_t dims) {
  out->Append(class_name);
  for (int i = 0; i < dims; i++) out->Append("[]");
}

// Appends a call instruction with the three paths split into tokens; 0 or 1.
kresult emit_call(a_classmember* m, const char* context, a_classmember* method, const char* output,
                  const char* input) {
  auto* call = new (std::nothrow) x_meth();
  if (!call) return K_FAIL;
  make_token_path(context, &call->context);
  make_token_path(output, &call->output);
  make_token_path(input, &call->input);
  call->method = method;
  // AddInstruction deletes the call when it cannot append it, so there is nothing to free here,
  // and its failures are all narrowed to K_FAIL.
  return m->AddInstruction(call) == K_OK ? K_OK : K_FAIL;
}

// The class whose methods a context of this type offers: its own, or "array" for an array.
a_class* method_class(kscripttoken* context) {
  return context->GetDims() > 0 ? find_class("array") : context->GetTypeClass();
}

// "No method for operator (R type) R = (X type) X op (Y type) Y."
void report_operator(a_classmember* m, kscripttoken* where, kscripttoken* r, kscripttoken* x, const char* op,
                     kscripttoken* y) {
  kstring text("No method for operator (");
  r->AppendTypeText(&text);
  text.Append(") ");
  text.Append(r->GetText());
  text.Append(" = (");
  x->AppendTypeText(&text);
  text.Append(") ");
  text.Append(x->GetText());
  text.Append(" ");
  text.Append(op);
  text.Append(" (");
  y->AppendTypeText(&text);
  text.Append(") ");
  text.Append(y->GetText());
  text.Append(".");
  m->Report(where, text.GetText());
}

// ---- the reduction steps: kNoChange, 0 (the list changed) or an error ----

kresult step_member_access(a_classmember* m, kobjlist* t) {
  // Joins one "X . name" into X and returns, so "a . b . c" takes two passes: a first becomes the
  // path of a.b, then c is applied to that. A name followed by "(" is a method name and is left
  // for step_call. An X that does not resolve is passed over, not treated as an error.
  for (int32_t i = 0; i + 2 < t->GetCount(); i++) {
    kscripttoken* name = at(t, i + 2);
    if (!is(at(t, i + 1), ".") || name->GetType() == KTOK_TYPED_PATH || !is_identifier(name->GetText()) ||
        is(at(t, i + 3), "("))
      continue;
    if (!at(t, i)->Resolve(m)) continue;
    kstring member_name(name->GetText());
    kresult r = at(t, i)->ApplyMember(m, member_name.GetText());
    if (r != K_OK) return r;
    // The list closes up after each erase, so the same index removes first the "." and then the
    // name.
    erase(t, i + 1);
    erase(t, i + 1);
    return K_OK;
  }
  return kNoChange;
}

kresult step_index(a_classmember* m, kobjlist* t) {
  // The index must already be a single token. In "a [ i + 1 ]" nothing matches at first;
  // step_operator turns i + 1 into a temporary, and a later pass finds "a [ _r_N ]" here.
  for (int32_t i = 0; i + 3 < t->GetCount(); i++) {
    if (!is(at(t, i + 1), "[") || !is(at(t, i + 3), "]")) continue;
    if (!at(t, i)->Resolve(m) || !at(t, i + 2)->Resolve(m)) continue;
    kresult r = at(t, i)->ApplyIndex(m, at(t, i + 2));
    if (r != K_OK) return r;
    for (int k = 0; k < 3; k++) erase(t, i + 1);
    return K_OK;
  }
  return kNoChange;
}

// (R "=") (X ".") name "(" (A) ")", at the last ")" that closes such a pattern.
kresult step_call(a_classmember* m, kobjlist* t) {
  // Only a call with no argument or a one-token argument matches, so inner calls go first. In "f (
  // g ( x ) )" the last ")" has another ")" before it and is skipped; the one before closes g ( x
  // ), whose result then becomes the single argument of f.
  for (int32_t j = t->GetCount() - 1; j >= 0; j--) {
    if (!is(at(t, j), ")")) continue;
    int32_t open = -1;
    kscripttoken* arg = nullptr;
    if (is(at(t, j - 1), "(")) {
      open = j - 1;
    } else if (j >= 2 && is(at(t, j - 2), "(")) {
      open = j - 2;
      arg = at(t, j - 1);
    } else {
      continue;
    }
    kscripttoken* name = at(t, open - 1);
    // Without a name before the "(" this is a plain group, as in "a = ( b )", and step_parentheses
    // deals with it.
    if (!name || name->GetType() == KTOK_TYPED_PATH || !is_identifier(name->GetText())) continue;
    int32_t start = open - 1;
    kscripttoken* context = nullptr;
    if (is(at(t, start - 1), ".") && at(t, start - 2)) {
      context = at(t, start - 2);
      start -= 2;
    }
    kscripttoken* r = nullptr;
    if (is(at(t, start - 1), "=") && at(t, start - 2)) r = at(t, start - 2);
    if (arg && !arg->Resolve(m)) continue;
    if (context && !context->Resolve(m)) continue;
    // After a context, R is used only if it is already a typed path; without a context it is
    // resolved here. When R is dropped, the call writes to a temporary, and "R =" stays in the
    // list for step_assign.
    if (r && (context ? r->GetType() != KTOK_TYPED_PATH : !r->Resolve(m))) r = nullptr;
    if (r) start -= 2;

    // These two tokens live on the stack and fill in what the call leaves out: "f ( )" is compiled
    // as the method f of "this" with the argument "object". Their paths are copied before this
    // step returns.
    kscripttoken this_token("this", KTOK_WORD), object_token("object", KTOK_WORD);
    this_token.SetLine(name->GetLine());
    object_token.SetLine(name->GetLine());
    if (!context) {
      if (!this_token.Resolve(m)) return K_NOTFOUND;
      context = &this_token;
    }
    if (!arg) {
      if (!object_token.Resolve(m)) return K_NOTFOUND;
      arg = &object_token;
    }
    if (!context->GetTypeName()->HasText() || !arg->GetTypeName()->HasText() ||
        (r && !r->GetTypeName()->HasText()))
      return K_NOTFOUND;
    a_class* cls = method_class(context);
    if (!cls) return K_BADARG;
    // With R the method must also have R's result type and dimensions; without R a null result
    // type is passed and the result is taken from the method that was found.
    a_classmember* method =
        r ? cls->FindMethod(name->GetText(), r->GetTypeName()->GetText(), r->GetDims(), arg->GetTypeName()->GetText(),
                            arg->GetDims(), false)
          : cls->FindMethod(name->GetText(), nullptr, 0, arg->GetTypeName()->GetText(), arg->GetDims(), false);
    if (!method) {
      kstring text("Class ");
      context->AppendTypeText(&text);
      text.Append(" has no method ");
      if (r) {
        r->AppendTypeText(&text);
        text.Append(" ");
      }
      text.Append(name->GetText());
      text.Append("(");
      arg->AppendTypeText(&text);
      text.Append(")");
      m->Report(name, text.GetText());
      return K_FAIL;
    }
    kstring out_path, out_class;
    uint8_t out_dims = 0;
    if (r) {
      out_path.SetText(r->GetText());
      out_class.SetText(r->GetTypeName()->GetText());
      out_dims = r->GetDims();
    } else {
      out_class.SetText(method->type_class ? method->type_class->GetName() : method->type_text.GetText());
      out_dims = method->dims;
      // NewTemporary appends the declaration of the temporary, so it has to run before emit_call
      // appends the call that writes to it.
      if (m->NewTemporary("_r_", out_class.GetText(), &out_path, out_dims, false, nullptr) != K_OK) return K_FAIL;
    }
    // The paths are copied now because the loop below deletes the tokens they come from.
    kstring context_path(context->GetText()), arg_path(arg->GetText());
    if (emit_call(m, context_path.GetText(), method, out_path.GetText(), arg_path.GetText()) != K_OK) return K_FAIL;
    // The closing ")" survives and is turned into the result. For "r = x . f ( a )" with r as the
    // target, j is 7 and start goes from 4 to 2 to 0, so seven tokens are erased and one is left,
    // carrying the path of r.
    kscripttoken* close = at(t, j);
    for (int32_t k = start; k < j; k++) erase(t, start);
    return close->SetTyped(m, out_path.GetText(), out_class.GetText(), out_dims) == K_OK ? K_OK : K_FAIL;
  }
  return kNoChange;
}

// "(" X ")" becomes X and "(" ")" the name "object", for the last group not preceded by a name.
kresult step_parentheses(kobjlist* t) {
  // A group is opened only when a single token is left inside, so "( a + b )" has to wait until
  // step_operator has put a temporary in place of the sum. A "(" after an identifier belongs to a
  // call and is not touched.
  for (int32_t i = t->GetCount() - 1; i >= 0; i--) {
    if (!is(at(t, i), "(")) continue;
    kscripttoken* before = at(t, i - 1);
    if (before && is_identifier(before->GetText())) continue;
    if (is(at(t, i + 1), ")")) {
      at(t, i)->SetText("object");
      at(t, i)->SetType(KTOK_WORD);
      erase(t, i + 1);
      return K_OK;
    }
    if (at(t, i + 1) && is(at(t, i + 2), ")")) {
      // The closing bracket goes first, so that index i still points to the opening one.
      erase(t, i + 2);
      erase(t, i);
      return K_OK;
    }
  }
  return kNoChange;
}

// The first X op Y whose operands both resolve: the index of X, or -1.
int32_t find_operation(a_classmember* m, kobjlist* t, const char* op) {
  // Taking the leftmost match makes a chain of one operator group from the left: "a - b - c"
  // subtracts b from a first. Operands are resolved only once the operator text has matched.
  for (int32_t i = 0; i + 2 < t->GetCount(); i++)
    if (is(at(t, i + 1), op) && at(t, i)->Resolve(m) && at(t, i + 2)->Resolve(m)) return i;
  return -1;
}

// The method named op of X's class taking Y, with a result of R's type (any result without R).
a_classmember* operator_method(kscripttoken* x, const char* op, kscripttoken* r, kscripttoken* y) {
  a_class* cls = method_class(x);
  // A null class ends in the same null answer as a missing method, so the callers report both as
  // "No method for operator".
  if (!cls) return nullptr;
  return cls->FindMethod(op, r ? r->GetTypeName()->GetText() : nullptr, r ? r->GetDims() : 0,
                         y->GetTypeName()->GetText(), y->GetDims(), false);
}

// The first X op Y: the method named name of X's class with argument Y and result X, called in place;
// X stays for the rest of the expression.
kresult step_in_place(a_classmember* m, kobjlist* t, const char* op, const char* name) {
  const int32_t i = find_operation(m, t, op);
  if (i < 0) return kNoChange;
  kscripttoken *x = at(t, i), *y = at(t, i + 2);
  // X serves as both context and result, so only a method of X's class that gives back X's own
  // type is accepted.
  a_classmember* method = operator_method(x, name, x, y);
  if (!method) {
    report_operator(m, at(t, i + 1), x, x, op, y);
    return K_FAIL;
  }
  kstring xp(x->GetText()), yp(y->GetText());
  if (emit_call(m, xp.GetText(), method, xp.GetText(), yp.GetText()) != K_OK) return K_FAIL;
  erase(t, i);
  erase(t, i);
  return K_OK;
}

// X op= Y: the operator's method on X with argument Y and result X.
kresult step_compound(a_classmember* m, kobjlist* t) {
  static const char* const ops[] = {"*=", "/=", "+=", "-="};
  for (const char* op : ops) {
    // The method is looked up by the operator without its "=", so "+=" calls the method named "+".
    const char name[2] = {op[0], 0};
    if (const kresult r = step_in_place(m, t, op, name); r != kNoChange) return r;
  }
  return kNoChange;
}

// R "=" X op Y (the whole rest of the expression) gives the call with result R; any other X op Y gives
// a result temporary that takes the place of the three tokens.
kresult step_operator(a_classmember* m, kobjlist* t) {
  static const char* const ops[] = {"*", "/", "+", "-"};
  for (const char* op : ops) {
    if (const int32_t i = find_operation(m, t, op); i >= 0) {
      kscripttoken *x = at(t, i), *y = at(t, i + 2);
      kscripttoken* r = nullptr;
      // R receives the result directly only when X op Y is all that follows the "=". In "r = a +
      // b" i is 2 and 2 + 3 equals the count of 5. In "r = a + b + c" the count is 7, so a + b
      // goes to a temporary first, and the next pass writes to r directly.
      if (i >= 2 && is(at(t, i - 1), "=") && i + 3 == t->GetCount() && at(t, i - 2)->Resolve(m)) r = at(t, i - 2);
      a_classmember* method = operator_method(x, op, r, y);
      if (!method) {
        // The error names the type that was asked for as the result: that of R when there is one,
        // otherwise that of X.
        report_operator(m, at(t, i + 1), r ? r : x, x, op, y);
        return K_FAIL;
      }
      kstring xp(x->GetText()), yp(y->GetText());
      if (r) {
        kstring rp(r->GetText());
        if (emit_call(m, xp.GetText(), method, rp.GetText(), yp.GetText()) != K_OK) return K_FAIL;
        for (int k = 0; k < 4; k++) erase(t, i - 2);
        return K_OK;
      }
      kstring temp, temp_class(method->type_class ? method->type_class->GetName() : method->type_text.GetText());
      // The declaration of the temporary must come before the call that fills it, since
      // instructions are kept in the order they are added.
      if (m->NewTemporary("_r_", temp_class.GetText(), &temp, method->dims, false, nullptr) != K_OK) return K_FAIL;
      if (emit_call(m, xp.GetText(), method, temp.GetText(), yp.GetText()) != K_OK) return K_FAIL;
      erase(t, i);
      erase(t, i);
      // After two erases Y has moved to index i; it is retyped as the temporary, so the rest of
      // the expression sees one operand where there were three tokens.
      return at(t, i)->SetTyped(m, temp.GetText(), temp_class.GetText(), method->dims) == K_OK ? K_OK : K_FAIL;
    }
  }
  return kNoChange;
}

// X "=" Y: the assignment method of X with argument Y and result X.
kresult step_assign(a_classmember* m, kobjlist* t) { return step_in_place(m, t, "=", "="); }

// Short returns arrive here because compile_statement sends only statements of four or more tokens
// to match_return. "return 5;" loses its ";" in CompileExpression, and the literal pass has
// already turned 5 into a typed path, so two tokens remain.
kresult step_return(a_classmember* m, kobjlist* t) {
  kscripttoken* first = at(t, 0);
  if (!is(first, "return")) return kNoChange;
  if (m->InterpretingProcess()) {
    m->Report(first, "no return statement allowed.");
    return K_FAIL;
  }
  if (t->GetCount() == 1) {
    if (m->AddInstruction(new (std::nothrow) x_return()) != K_OK) return K_FAIL;
    // The emptied list makes the next pass of CompileExpression stop with K_OK and no result path.
    t->Clear();
    return K_OK;
  }
  kscripttoken* name = at(t, 1);
  if (t->GetCount() == 2 && (name->GetType() == KTOK_TYPED_PATH || is_identifier(name->GetText()))) {
    kstring path(name->GetText());
    // The value is assigned to "_r_", the result variable that SetBody declared, before the return
    // instruction is added.
    kresult r = m->AddCall(first, "_r_", "=", "_r_", path.GetText(), 0);
    if (r != K_OK) return r;
    if (m->AddInstruction(new (std::nothrow) x_return()) != K_OK) return K_FAIL;
    t->Clear();
    return K_OK;
  }
  return kNoChange;
}

bool is_arith_char(const char* text) {
  // The test for an empty text is needed because strchr also finds the terminating zero, so ""
  // would otherwise count as an operator.
  return text[0] && !text[1] && std::strchr("+-*/", text[0]) != nullptr;
}

// The literal pass: literals become static constants, split operators are joined.
kresult literal_pass(a_classmember* m, kobjlist* t) {
  for (int32_t i = 0; i < t->GetCount(); i++) {
    kscripttoken* tok = at(t, i);
    // A typed token has been dealt with already and must not be taken for a literal or an operator
    // again.
    if (tok->GetType() == KTOK_TYPED_PATH) continue;
    const char* text = tok->GetText();
    kstring name;
    if (tok->GetType() == KTOK_LITERAL) {
      kstring value;
      // If the quotes cannot be taken off, the raw text becomes the value.
      if (value.SetUnquoted(text) != K_OK) value.SetText(text);
      if (m->NewTemporary("_c_", "string", &name, 0, true, value.GetText()) != K_OK) return K_FAIL;
      if (tok->SetTyped(m, name.GetText(), "string", 0) != K_OK) return K_FAIL;
    } else if (is_integer_text(text) && is(at(t, i + 1), ".") && at(t, i + 2) &&
               at(t, i + 2)->GetType() != KTOK_TYPED_PATH && is_integer_text(at(t, i + 2)->GetText())) {
      // A decimal number arrives as three tokens: "3", "." and "14" become one float constant with
      // the text "3.14". This branch has to come before the plain integer one, which would make an
      // int of the 3 and leave the rest behind.
      kstring joined(text);
      joined.Append(".");
      joined.Append(at(t, i + 2)->GetText());
      if (m->NewTemporary("_a_", "float", &name, 0, true, joined.GetText()) != K_OK) return K_FAIL;
      if (tok->SetTyped(m, name.GetText(), "float", 0) != K_OK) return K_FAIL;
      erase(t, i + 1);
      erase(t, i + 1);
    } else if (is(tok, "=") && is(at(t, i + 1), "=")) {
      // Once joined, "==" no longer matches the single "=" that step_call, step_operator and
      // step_assign look for.
      tok->SetText("==");
      erase(t, i + 1);
    } else if (is_arith_char(text) && is(at(t, i + 1), "=")) {
      const char joined[3] = {text[0], '=', 0};
      tok->SetText(joined);
      erase(t, i + 1);
    } else if (is_integer_text(text)) {
      if (m->NewTemporary("_a_", "int", &name, 0, true, text) != K_OK) return K_FAIL;
      if (tok->SetTyped(m, name.GetText(), "int", 0) != K_OK) return K_FAIL;
    }
  }
  return K_OK;
}

bool in_breakable(const a_classmember* m) {
  // The walk goes outwards through the enclosing blocks and stops at the method, so a break inside
  // an if block within a breakable block is accepted. The method's own flag is not consulted.
  for (; m && !m->is_method; m = m->enclosing)
    if (m->breakable) return true;
  return false;
}

kresult compile_assignment(a_classmember* m, kscripttoken* where, const char* name, kobjlist* expression) {
  kstring result, target(name);
  kresult r = m->CompileExpression(expression, &result);
  if (r != K_OK) {
    m->Report(where, "cannot evaluate expression;");
    return r;
  }
  // An expression that leaves no value gives an empty path, which AddCall refuses with K_BADARG.
  return m->AddCall(where, target.GetText(), "=", target.GetText(), result.GetText(), 0);
}

kresult compile_statement(a_classmember* m, kobjlist* s) {
  // The first matching pattern decides, so the order of the tests matters: keywords and blocks
  // come first, then declarations, assignments, if and long returns. Whatever matches none of them
  // is compiled as an expression.
  kscripttoken* first = first_token(s);
  if (match_keyword_statement(s, "noop")) return m->AddInstruction(new (std::nothrow) x_noop());
  const bool is_break = match_keyword_statement(s, "break");
  if (is_break || match_keyword_statement(s, "continue")) {
    if (!in_breakable(m)) {
      m->Report(first, is_break ? "invalid break;" : "invalid continue;");
      return K_FAIL;
    }
    // The casts give both branches of the conditional one common type.
    return m->AddInstruction(is_break ? static_cast<kcounted*>(new (std::nothrow) x_break())
                                      : static_cast<kcounted*>(new (std::nothrow) x_continue()));
  }
  // CompileBlock takes over the new instruction, and a null from the failed allocation comes back
  // as K_BADARG.
  if (match_block(s)) return m->CompileBlock(new (std::nothrow) x_block(), s);
  if (match_breakable(s)) return m->CompileBlock(new (std::nothrow) x_breakable(), s);

  kstring type, name;
  int32_t dims = 0;
  // "return x;" has the shape of a declaration of x with the type "return"; it is a return.
  const bool is_return = is(first, "return");
  if (!is_return && match_variable_declaration(s, &type, &name, &dims)) {
    // The count is stored in eight bits; without the limit 256 dimensions would wrap to 0 and
    // declare a plain variable.
    if (dims > 255) dims = 255;
    return m->DeclareVariable(s, type.GetText(), name.GetText(), uint8_t(dims));
  }
  {
    kobjlist expression;
    if (match_assignment(s, &name, &expression)) return compile_assignment(m, first, name.GetText(), &expression);
  }
  {
    kobjlist expression;
    if (match_declaration_assignment(s, &type, &name, &expression)) {
      // "int x = 5;" becomes a declaration of x followed by a call of its "=" method. If x exists
      // already, DeclareVariable only warns and answers K_OK, so the assignment still goes to the
      // existing x.
      kresult r = m->DeclareVariable(s, type.GetText(), name.GetText(), 0);
      if (r != K_OK) return r;
      return compile_assignment(m, first, name.GetText(), &expression);
    }
  }
  {
    kobjlist condition, block;
    if (match_if(s, &condition, &block)) return m->CompileIf(&condition, &block);
  }
  // "return;" and "return x;" have two and three tokens and are left to step_return, through
  // CompileExpression at the end.
  if (s->GetCount() >= 4) {
    kobjlist expression;
    if (match_return(s, &expression)) {
      kstring result;
      kresult r = m->CompileExpression(&expression, &result);
      if (r != K_OK) {
        m->Report(first, "cannot evaluate expression;");
        return r;
      }
      // An expression without a result path skips the assignment, but the return instruction is
      // still added.
      if (result.HasText() && (r = m->AddCall(first, "_r_", "=", "_r_", result.GetText(), 0)) != K_OK) return r;
      return m->AddInstruction(new (std::nothrow) x_return());
    }
  }
  kstring unused;
  return m->CompileExpression(s, &unused);
}

}  // namespace

void a_classmember::Report(kscripttoken* token, const char* message) const {
  if (token) token->ReportError(source_path.GetText(), message);
  else report_error(source_path.HasText() ? source_path.GetText() : "?", 0, message);
}

k_process* a_classmember::InterpretingProcess() const {
  // Blocks do not get the process copied, so it is searched for outwards through the enclosing
  // members.
  for (const a_classmember* m = this; m; m = m->enclosing)
    if (m->process) return m->process;
  return nullptr;
}

bool a_classmember::IsOperatorMethod() const { return IsMethod() && is_operator_name(GetName()); }

kresult a_classmember::SetBody(kobjlist* tokens, const char* path) {
  // Takes over the bracketed body for a later CompileStatements. The caller's list is empty
  // afterwards, on success or failure: what stands before the "{", such as the words of a block's
  // header, is dropped, and so is what follows the closing bracket. A list without any "{" gives
  // an empty body and K_OK.
  source_path.SetText(path ? path : "");
  body_tokens.Clear();
  if (!tokens) return K_BADARG;
  while (tokens->GetCount() > 0 && !is(at(tokens, 0), "{")) erase(tokens, 0);
  kresult r = tokens->GetCount() > 0 ? take_bracketed(tokens, &body_tokens, '{') : K_OK;
  tokens->Clear();
  if (r != K_OK) return r;
  // A block stops here: it finds "this", the argument and "_r_" through its enclosing member, so
  // declaring them again would only hide the method's own.
  if (!is_method) return K_OK;
  // Names checked by the compiler: only no memory fails.
  DeclareLocal("this", owner ? owner->GetName() : "object", 0);
  DeclareLocal("object", "object", 0);  // names checked by the compiler: only no memory fails
  DeclareLocal("true", "bool", 0);  // names checked by the compiler: only no memory fails
  DeclareLocal("false", "bool", 0);  // names checked by the compiler: only no memory fails
  kstring arg_class_name, result_class_name;
  uint8_t ignored = 0;
  (void)parse_type_text(arg_type_text.GetText(), &arg_class_name, &ignored);  // checked when the member was declared
  (void)parse_type_text(type_text.GetText(), &result_class_name, &ignored);  // checked when the member was declared
  // The argument and the result go through DeclareVariable, which also adds a declaration
  // instruction for each; the four names above only get a type in locals. Both are tried even if
  // the first fails, and the argument's error is the one returned.
  kresult ra = DeclareVariable(nullptr, arg_class_name.GetText(), arg_name.GetText(), 0);
  kresult rr = DeclareVariable(nullptr, result_class_name.GetText(), "_r_", 0);
  return ra != K_OK ? ra : rr;
}

kresult a_classmember::Compile(kobjlist* tokens, const char* path) {
  kresult r = SetBody(tokens, path);
  if (r != K_OK) return r;
  return CompileStatements();
}

kresult a_classmember::CompileStatements() {
  // A failed statement does not stop the loop, so one run can report errors in several statements.
  // The last failure is returned, and a later success does not clear it.
  kresult last = K_OK;
  kobjlist statement;
  while (body_tokens.GetCount() > 0) {
    const int32_t before = body_tokens.GetCount();
    kresult r = next_statement(&body_tokens, &statement);
    // Every statement takes at least one token; a split that took none would never end.
    if (body_tokens.GetCount() >= before) {
      last = r != K_OK ? r : K_FAIL;
      break;
    }
    if (r == K_OK) r = compile_statement(this, &statement);
    if (r != K_OK) last = r;
    statement.Clear();
  }
  return last;
}

// Reduces the tokens to a single path, adding instructions on the way. For "r = f ( a + 1 )" with
// a fresh counter, the literal pass turns 1 into _a_0, the first pass puts a + _a_0 into _r_1, the
// second calls f with _r_1 and writes to r, and the third finds one token left and returns "r".
kresult a_classmember::CompileExpression(kobjlist* t, kstring* result) {
  if (!result) return K_BADARG;
  result->Clear();
  if (!t) return K_BADARG;
  // The walk goes backwards so that an erase does not shift the tokens still to be visited.
  for (int32_t i = t->GetCount() - 1; i >= 0; i--) {
    kscripttoken* tok = at(t, i);
    const int32_t type = tok->GetType();
    if ((i > 0 && is(tok, ";")) || type == KTOK_LINE_COMMENT || type == KTOK_BLOCK_COMMENT) erase(t, i);
  }
  kresult r = literal_pass(this, t);
  if (r != K_OK) return r;
  // Each pass makes at most one reduction and then starts again from the first step, because a
  // reduction can complete a pattern that an earlier step looks for. When nothing changes and no
  // single name is left, the passes run out and the answer is K_FAIL.
  for (int32_t pass = 0; pass < kMaxPasses; pass++) {
    // An empty list is a success with an empty result, as after a return statement or for an empty
    // condition.
    if (t->GetCount() == 0) return K_OK;
    if ((r = step_member_access(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if ((r = step_index(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if ((r = step_call(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    // This step answers only kNoChange or K_OK, so there is no error to pass on.
    if ((r = step_parentheses(t)) != kNoChange) continue;
    if ((r = step_compound(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if ((r = step_operator(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if ((r = step_assign(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if ((r = step_return(this, t)) != kNoChange) {
      if (r != K_OK) return r;
      continue;
    }
    if (t->GetCount() == 1) {
      kscripttoken* last = at(t, 0);
      if (last->GetType() == KTOK_TYPED_PATH || is_identifier(last->GetText())) {
        // A lone name must resolve to something known before its path is handed out as the result.
        if (!last->Resolve(this)) return K_NOTFOUND;
        result->SetText(last->GetText());
        return K_OK;
      }
    }
  }
  return K_FAIL;
}

kresult a_classmember::CompileIf(kobjlist* condition, kobjlist* block_tokens) {
  kstring result;
  // The instructions of the condition are added to this member, ahead of the x_if, so its value is
  // there when the x_if is reached.
  kresult r = CompileExpression(condition, &result);
  if (r != K_OK) return r;
  // An empty condition counts as true; "true" is one of the names SetBody declares for the method.
  if (!result.HasText()) result.SetText("true");
  auto* instruction = new (std::nothrow) x_if();
  if (!instruction) return K_NOMEM;
  make_token_path(result.GetText(), &instruction->condition);
  return CompileBlock(instruction, block_tokens);
}

// Owns the instruction from the start: each refusal before AddInstruction deletes it, and
// AddInstruction covers its own failure. After that it stays in the body even if compiling its
// content fails.
kresult a_classmember::CompileBlock(kcounted* instruction, kobjlist* tokens) {
  auto* block = dynamic_cast<x_block*>(instruction);
  if (!block) {
    delete instruction;
    return K_BADARG;
  }
  // The method has nesting 0 and its first block 1, so 64 levels are accepted and a block inside
  // the 64th is refused.
  if (nesting >= kMaxNesting) {
    Report(first_token(tokens), "Blocks nested too deeply");
    delete instruction;
    return K_FAIL;
  }
  if (AddInstruction(instruction) != K_OK) return K_FAIL;
  a_classmember& inner = block->block;
  // CopyDeclaration overwrites this flag with that of the surrounding member, so the block's own
  // value is kept and put back.
  const bool breakable_block = inner.breakable;
  inner.CopyDeclaration(this);
  // With is_method off, SetBody does not declare the method's names again, and in_breakable keeps
  // walking outwards past this block.
  inner.is_method = false;
  inner.breakable = breakable_block;
  // Name lookups, the search for the process and the break check follow this link, so it must be
  // set before the content is compiled.
  inner.enclosing = this;
  inner.nesting = nesting + 1;
  kresult r = inner.SetBody(tokens, source_path.GetText());
  if (r != K_OK) return r;
  return inner.CompileStatements();
}

kresult a_classmember::DeclareVariable(kobjlist* statement, const char* type_name, const char* variable,
                                       uint8_t var_dims) {
  kscripttoken* first = first_token(statement);
  if (!find_class(type_name)) {
    Report(first, "Unknown Type in Variable Declaration");
    return K_FAIL;
  }
  if (!variable || !*variable) return K_FAIL;
  // Only this member's own locals are checked, so a block may declare a name that an enclosing
  // member already uses. A repeated name in the same member gives a warning and K_OK, and the
  // first declaration stays in force.
  if (locals.Find(variable)) {
    kstring text("Warning: Redefinition of Variable \"");
    text.Append(type_name);
    text.Append(" ");
    text.Append(variable);
    text.Append("\" is being skipped");
    Report(first, text.GetText());
    return K_OK;
  }
  DeclareLocal(variable, type_name, var_dims);  // names checked by the compiler: only no memory fails
  auto* d = new (std::nothrow) x_declaration();
  if (!d) return K_FAIL;
  d->class_name.SetText(type_name);
  d->variable_name.SetText(variable);
  d->dims = var_dims;
  // The declarations made by SetBody pass no statement and are therefore not static.
  d->is_static = statement && has_modifier(statement, "static");
  const bool is_static_variable = d->is_static;
  if (AddInstruction(d) != K_OK) return K_FAIL;
  if (is_static_variable) {
    // The object of a static variable is made now, while compiling, and is kept in static_vars of
    // the declaring member.
    a_ref* ref = new_member_ref(&static_vars, type_name, variable, var_dims, A_REF_HERE);
    if (!ref) {
      kstring text("Cannot Create static Variable: \"");
      text.Append(type_name);
      text.Append(" ");
      text.Append(variable);
      text.Append("\"");
      Report(first, text.GetText());
      return K_FAIL;
    }
    if (ref->member) ref->member->SetFlag(OBJ_STATIC, true);
  }
  return K_OK;
}

kresult a_classmember::NewTemporary(const char* prefix, const char* class_name, kstring* name_out,
                                    uint8_t temp_dims, bool is_static_temp, const char* initial_text) {
  if (!prefix || !name_out || !find_class(class_name)) return K_FAIL;
  char number[16];
  // One counter serves all prefixes, so three temporaries in a row may be _c_0, _a_1 and _r_2. A
  // block counts from 0 again, and its own locals are looked up before those of the enclosing
  // member.
  std::snprintf(number, sizeof number, "%d", temp_counter++);
  name_out->SetText(prefix);
  name_out->Append(number);
  // Names checked by the compiler: only no memory fails.
  DeclareLocal(name_out->GetText(), class_name, temp_dims);
  auto* d = new (std::nothrow) x_declaration();
  if (!d) return K_FAIL;
  d->class_name.SetText(class_name);
  d->variable_name.SetText(name_out->GetText());
  d->dims = temp_dims;
  d->is_static = is_static_temp;
  d->is_const = is_static_temp;
  if (AddInstruction(d) != K_OK) return K_FAIL;
  // An ordinary temporary needs only its declaration. A static one holds a literal: its object is
  // made here, given its text and marked constant.
  if (!is_static_temp) return K_OK;
  a_ref* ref = new_member_ref(&static_vars, class_name, name_out->GetText(), temp_dims, A_REF_HERE);
  if (!ref || !ref->member) return K_FAIL;
  ref->member->SetText(initial_text ? initial_text : "");
  ref->member->SetFlag(OBJ_CONST, true);
  return K_OK;
}

kresult a_classmember::AddCall(kscripttoken* token, const char* context_path, const char* method_name,
                               const char* output_path, const char* input_path, int32_t) {
  // Each path is looked up whole as a variable name, so this serves simple names such as "_r_";
  // the reduction steps work from resolved tokens and use emit_call instead.
  if (!context_path || !*context_path || !method_name || !*method_name || !output_path || !*output_path ||
      !input_path || !*input_path)
    return K_BADARG;
  kstring context_type, output_type, input_type;
  if (!LookupVariableType(context_path, &context_type) || !LookupVariableType(output_path, &output_type) ||
      !LookupVariableType(input_path, &input_type))
    return K_NOTFOUND;
  kstring context_class;
  uint8_t context_dims = 0;
  if (parse_type_text(context_type.GetText(), &context_class, &context_dims) != K_OK) return K_BADARG;
  a_class* cls = find_class(context_dims > 0 ? "array" : context_class.GetText());
  if (!cls) return K_BADARG;
  // The types are matched as texts with their brackets, and the result type must fit as well as
  // the argument type.
  a_classmember* method = cls->FindMethodByTypes(method_name, output_type.GetText(), input_type.GetText(), false);
  if (!method) {
    kstring text("Error: No method \"");
    text.Append(output_type.GetText());
    text.Append(" ");
    text.Append(method_name);
    text.Append("(");
    text.Append(input_type.GetText());
    text.Append(") in class ");
    text.Append(context_type.GetText());
    text.Append(".");
    Report(token, text.GetText());
    return K_FAIL;
  }
  return emit_call(this, context_path, method, output_path, input_path);
}

bool a_classmember::LookupVariableType(const char* variable, kstring* type_out) {
  if (!variable || !*variable || !type_out) return false;
  // The nearest declaration wins: first this member's locals, then the variables of its process,
  // then the enclosing member in the same way. The class's own declarations are asked only by the
  // outermost member, so a local hides a property of the same name.
  if (locals.Get(variable, type_out) == K_OK && type_out->HasText()) return true;
  if (process) {
    a_ref* ref = process->FindVariable(variable, false);
    if (ref && ref->IsAttached() && ref->member) {
      // The output is cleared because the lookup in locals above may have touched it, and
      // GetTypeName is meant to start from an empty text.
      type_out->Clear();
      ref->member->GetTypeName(type_out);
      if (type_out->HasText()) return true;
    }
  }
  if (enclosing) return enclosing->LookupVariableType(variable, type_out);
  if (owner) {
    if (a_classmember* d = owner->FindDeclaration(variable, false)) {
      type_out->Clear();
      append_type(type_out, d->type_text.GetText(), d->dims);
      return true;
    }
  }
  return false;
}

bool a_classmember::GetVariableType(const char* variable, kstring* class_out, uint8_t* dims_out) {
  kstring type;
  if (!class_out || !dims_out || !LookupVariableType(variable, &type)) return false;
  // Splits the stored text again: "int[][]" gives the class int and 2 dimensions.
  return parse_type_text(type.GetText(), class_out, dims_out) == K_OK;
}

object* a_classmember::FindStaticVariable(const char* variable) {
  if (!variable || !*variable) return nullptr;
  // Searches this member only, not the enclosing ones, and finds literal constants such as _c_0 as
  // well as declared static variables.
  for (int32_t i = 0; i < static_vars.GetCount(); i++) {
    a_ref* ref = kitem<a_ref>(static_vars.Items()[i]);
    if (std::strcmp(ref->GetName(), variable) == 0) return ref->member;
  }
  return nullptr;
}
