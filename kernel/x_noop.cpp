// x_noop and the other instruction classes of a compiled method body, and resolve_token_path.
#include "kernel/x_noop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_num.h"
#include "kernel/i_object.h"
#include "kernel/k_process.h"
#include "kernel/k_stackframe.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kresult.h"
#include "kernel/ktextutil.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/ktext.h"

namespace {
void indent(int32_t level, kstring* out) {
  for (int32_t i = 0; i < level; i++) out->Append("   ");
}

const char* token_text(kobjlist* tokens, int32_t i) { return kitem<kstring>(tokens->Items()[i])->GetText(); }

a_ref* resolve_range(k_process* process, kobjlist* tokens, int32_t from, int32_t to, int32_t* status,
                     path_memo* memo = nullptr) {
  *status = K_FAIL;
  if (from >= to) return nullptr;
  a_ref* current = memo ? process->FindVariableRemembered(token_text(tokens, from), memo)
                        : process->FindVariable(token_text(tokens, from), false);
  if (!current || !current->IsAttached()) return nullptr;
  for (int32_t i = from + 1; i < to; i++) {
    const char* t = token_text(tokens, i);
    if (std::strcmp(t, ".") == 0) {
      if (i + 1 >= to || !current->member) return nullptr;
      current = current->member->FindMember(token_text(tokens, ++i));
      if (!current || !current->IsAttached()) return nullptr;
    } else if (std::strcmp(t, "[") == 0) {
      if (i + 2 >= to) return nullptr;
      int32_t depth = 1, close = i + 1;
      for (; close < to; close++) {
        const char* c = token_text(tokens, close);
        if (std::strcmp(c, "[") == 0) depth++;
        else if (std::strcmp(c, "]") == 0 && --depth == 0) break;
      }
      if (close >= to) return nullptr;
      a_ref* index_ref = resolve_range(process, tokens, i + 1, close, status);
      if (!index_ref || !index_ref->member || !current->member) {
        *status = K_FAIL;
        return nullptr;
      }
      char* end = nullptr;
      const char* text = index_ref->member->GetText();
      const long index = std::strtol(text, &end, 10);
      if (end == text || index < 0 || index > INT32_MAX) {
        *status = K_RANGE;
        return nullptr;
      }
      current = current->member->GetElement(int32_t(index));
      if (!current || !current->IsAttached()) {
        *status = K_RANGE;
        return nullptr;
      }
      i = close;
    }
  }
  *status = K_OK;
  return current;
}

// What a path memo is checked against: the top frame's activation and the names epoch, taken on the
// kernel thread only (as k_process::FindVariableRemembered checks it). Frame serials start at 1: a
// stamp of frame 0 is not usable.
struct memo_stamp {
  uint64_t frame = 0;
  uint64_t epoch = 0;
  bool usable() const { return frame != 0; }
};

[[gnu::always_inline]] inline memo_stamp stamp_now(k_process* p) {
  memo_stamp stamp;
  kernel* k = get_kernel();
  k_stackframe* top = p->CurrentFrame();
  if (!top || !k || !k->OnKernelThread()) return stamp;
  stamp.frame = top->GetSerial();
  stamp.epoch = klist::NamesEpoch();
  return stamp;
}

// A one-name path's reference as resolve_token_path answers it from its memo, while the memo holds for
// the stamp; null when the path has to be resolved.
a_ref* remembered(kobjlist& tokens, const path_memo& memo, const memo_stamp& stamp) {
  if (!stamp.usable() || !memo.ref || memo.frame != stamp.frame || memo.epoch != stamp.epoch) return nullptr;
  if (tokens.GetCount() != 1 || !memo.ref->IsAttached()) return nullptr;
  return memo.ref;
}

// Whether the line holds exactly this name between its first `before` and last `after` bytes.
bool same_name(const std::string& line, size_t before, size_t after, const char* name) {
  if (line.size() < before + after) return false;
  const char* held = line.data() + before;
  const char* const end = line.data() + line.size() - after;
  while (held < end && *held == *name) ++held, ++name;
  return held == end && *name == 0;
}

// object::IsType of an object whose class answers it as object does: a type without brackets that
// names its class or an ancestor.
bool derives_as_object(const a_class* c, const char* type) {
  if (!type || !*type || !c) return false;
  // Most often the type is the class's own name (an identifier, so without brackets).
  const char* own = c->GetName();
  const char* t = type;
  while (*own && *own == *t) ++own, ++t;
  if (*own == *t) return true;
  for (const char* q = type; *q; ++q)
    if (*q == '[' || *q == ']') return false;
  for (; c; c = c->GetParent()) {
    const char* a = c->GetName();
    const char* b = type;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return true;
  }
  return false;
}
}  // namespace

a_ref* resolve_token_path(k_process* process, kobjlist* tokens, int32_t* status) {
  int32_t local = K_FAIL;
  if (!status) status = &local;
  *status = K_FAIL;
  if (!process || !tokens || tokens->GetCount() == 0) return nullptr;
  return resolve_range(process, tokens, 0, tokens->GetCount(), status);
}

a_ref* resolve_token_path(k_process* process, kobjlist* tokens, int32_t* status, path_memo* memo) {
  // A memo is kept for a path of one name or more, so the path is not empty when it answers.
  if (memo && memo->ref && process && tokens) {
    if (a_ref* kept = remembered(*tokens, *memo, stamp_now(process))) {
      if (status) *status = K_OK;
      return kept;
    }
  }
  int32_t local = K_FAIL;
  if (!status) status = &local;
  *status = K_FAIL;
  if (!process || !tokens || tokens->GetCount() == 0) return nullptr;
  return resolve_range(process, tokens, 0, tokens->GetCount(), status, memo);
}

void append_token_path(kobjlist* tokens, kstring* out) {
  for (int32_t i = 0; tokens && i < tokens->GetCount(); i++) out->Append(token_text(tokens, i));
}

void print_token_path(a_classmember* owner, kobjlist* tokens, kstring* out) {
  object* constant = (owner && tokens && tokens->GetCount() == 1) ? owner->FindStaticVariable(token_text(tokens, 0))
                                                                   : nullptr;
  if (!constant || !constant->TestFlag(OBJ_CONST) || !constant->GetClass()) {
    append_token_path(tokens, out);
    return;
  }
  if (std::strcmp(constant->GetClass()->GetName(), "string") == 0) {
    out->Append("\"");
    for (const char* c = constant->GetText(); *c; c++) {
      const char ch = *c;
      char letter = (ch == '"' || ch == '\\') ? ch : (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ? escape_letter(ch) : 0;
      if (letter) {
        const char pair[3] = {'\\', letter, 0};
        out->Append(pair);
      } else if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(ch));
        out->Append(hex);
      } else {
        const char one[2] = {ch, 0};
        out->Append(one);
      }
    }
    out->Append("\"");
    return;
  }
  if (constant->IsType("int") || constant->IsType("float")) {
    out->Append(constant->GetText());
    return;
  }
  append_token_path(tokens, out);
}

int32_t x_noop::Execute(k_process*) { return K_OK; }

int32_t x_noop::PrintTail(kstring* out) {
  out->Append(";");
  if (HasText()) {
    out->Append(" // ");
    out->Append(GetText());
  }
  return out->Append("\n");
}

int32_t x_noop::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("noop");
  return PrintTail(out);
}

int32_t x_break::Execute(k_process* p) { return p->Unwind(false); }
int32_t x_break::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("break");
  return PrintTail(out);
}

int32_t x_continue::Execute(k_process* p) { return p->Unwind(true); }
int32_t x_continue::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("continue");
  return PrintTail(out);
}

int32_t x_return::Execute(k_process* p) { return p->UnwindReturn(); }
int32_t x_return::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("return");
  return PrintTail(out);
}

namespace {
// A declaration of a variable of the frame: made unless the frame already has it.
[[gnu::noinline]] int32_t declare_in_frame(x_declaration* d, k_process* p) {
  kstring& class_name = d->class_name;
  kstring& variable_name = d->variable_name;
  const int32_t dims = d->dims;
  if (p->FindVariable(variable_name.GetText(), true)) return K_OK;
  k_stackframe* frame = p->TopFrame();
  if (!frame) return K_NOTFOUND;
  auto* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (!ref) return K_NOMEM;
  kstring source("stackvar in meth ");
  if (frame->member) source.Append(frame->member->GetName());
  int32_t r = ref->Construct(class_name.GetText(), variable_name.GetText(), uint8_t(dims), source.GetText(),
                             frame->index);
  if (r != K_OK) {
    delete ref;
    return r;
  }
  return frame->Adopt(ref);
}
}  // namespace

// A static is made with its body: its declaration does nothing when run.
int32_t x_declaration::Execute(k_process* p) { return is_static ? K_OK : declare_in_frame(this, p); }

int32_t x_declaration::Print(int32_t level, kstring* out) {
  if (is_static && is_const) return K_OK;
  indent(level, out);
  if (is_static) out->Append("static ");
  if (is_const) out->Append("const ");
  out->Append(class_name.GetText());
  out->Append(" ");
  out->Append(variable_name.GetText());
  for (int32_t i = 0; i < dims; i++) out->Append("[]");
  return PrintTail(out);
}

int32_t x_block::Execute(k_process* p) { return PushBlock(p); }

int32_t x_block::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("{");
  if (HasText()) {
    out->Append(" // ");
    out->Append(GetText());
  }
  out->Append("\n");
  for (int32_t i = 0; i < block.GetCount(); i++) kitem<x_noop>(block.Items()[i])->Print(level + 1, out);
  indent(level, out);
  return out->Append("}\n");
}

int32_t x_breakable::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("breakable\n");
  return x_block::Print(level, out);
}

int32_t x_if::Execute(k_process* p) {
  a_ref* cond = remembered(condition, condition_memo, stamp_now(p));
  if (!cond) cond = resolve_token_path(p, &condition, nullptr, &condition_memo);
  if (!cond || !cond->member) return K_FAIL;
  if (!cond->member->GetBool()) return K_OK;
  return PushBlock(p);
}

int32_t x_if::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("if (");
  print_token_path(owner, &condition, out);
  out->Append(")\n");
  return x_block::Print(level, out);
}

int32_t x_meth::Execute(k_process* p) {
  int32_t status = K_FAIL;
  // The three paths are most often one name each, answered by their memos while the top frame's
  // activation and the names epoch are those of the stamp; a search made afresh takes a new stamp.
  memo_stamp stamp = stamp_now(p);
  a_ref* in = remembered(input, input_memo, stamp);
  if (!in) {
    in = resolve_token_path(p, &input, &status, &input_memo);
    if (!in) {
      diag_printf("inp is NULL in x_meth::Execute()\n");
      return status == K_RANGE ? K_RANGE : K_FAIL;
    }
    stamp = stamp_now(p);
  }
  a_ref* out = remembered(output, output_memo, stamp);
  if (!out) {
    out = resolve_token_path(p, &output, &status, &output_memo);
    if (!out) {
      diag_printf("out is NULL in x_meth::Execute()\n");
      return status == K_RANGE ? K_RANGE : K_FAIL;
    }
    stamp = stamp_now(p);
  }
  a_ref* ctx = remembered(context, context_memo, stamp);
  if (!ctx) {
    ctx = resolve_token_path(p, &context, &status, &context_memo);
    if (!ctx) {
      diag_printf("ctx is NULL in x_meth::Execute\n");
      return status == K_RANGE ? K_RANGE : K_FAIL;
    }
  }
  if (!method) return K_NOTFOUND;
  if (method->GetCount() > 0) {
    int32_t r = p->Push(ctx->member, method);
    if (r != K_OK) {
      diag_printf("process->Push() failed in x_meth::Execute()\n");
      return r;
    }
    k_stackframe* frame = p->TopFrame();
    if (!frame->AddVariable(in->member, method->arg_name.GetText(), A_REF_HERE)) {
      diag_printf("cannot construct input member in x_meth::Execute()\n");
      return K_FAIL;
    }
    if (!frame->AddVariable(out->member, "_r_", A_REF_HERE)) {
      diag_printf("cannot construct output member in x_meth::Execute()\n");
      return K_FAIL;
    }
    return K_OK;
  }
  if (method->parallel.GetLength() != 0 && method->parallel.GetText()[0] && p->IsIdle()) {  // HasText, inline
    diag_printf("Pushing method \"%s\" to parallel thread in x_meth::Execute\n", method->GetName());
    return p->ThreadPush(this);
  }
  // Printed for every native call: the same line the format "Executing method \"%s\" in ..." makes. On
  // the kernel thread the line made for the method is kept while the method keeps its name.
  static constexpr char kBefore[] = "Executing method \"";
  static constexpr char kAfter[] = "\" in x_meth::Execute\n";
  constexpr size_t before = sizeof kBefore - 1, after = sizeof kAfter - 1;
  const char* const name = method->GetName();
  if (stamp.usable()) {
    if (said_for != method || !same_name(said, before, after, name)) {
      said.assign(kBefore).append(name).append(kAfter);
      said_for = method;
    }
    const char* const whole = said.data();
    const size_t length = said.size();
    diag_print_spans(&whole, &length, 1);
  } else {
    const char* const line[] = {kBefore, name, kAfter};
    const size_t lengths[] = {before, std::strlen(name), after};
    diag_print_spans(line, lengths, 3);
  }
  // An operator on plain numbers is done directly (the answer CallMethod would give); then the result
  // is the output, a plain number whose class answers IsType as object does.
  object* result = nullptr;
  const bool plain = name[0] && !name[1] && call_number_operator(ctx->member, name[0], in->member, out->member, &result);
  if (!plain) result = ctx->member->CallMethod(p, method, in->member, out->member);
  if (!result) {
    kstring text("failure: ");
    append_token_path(&context, &text);
    text.Append(".");
    text.Append(method->GetName());
    text.Append("(");
    append_token_path(&input, &text);
    text.Append(")");
    diag_printf("%s  in x_meth::Execute\n", text.GetText());
    return K_FAIL;
  }
  const char* const type = out->GetType();
  if (type[0] && !(plain ? derives_as_object(result->GetClass(), type) : result->IsType(type))) {
    diag_printf("callret->Class invalid in x_meth::Execute\n");
    return K_FAIL;
  }
  if (out->IsAttached() && out->member == result) return K_OK;  // what Attach answers for its own object
  kstring keep(out->GetName());
  return out->Attach(result, keep.GetText());
}

int32_t x_meth::Print(int32_t level, kstring* out) {
  indent(level, out);
  print_token_path(owner, &output, out);
  out->Append(" = ");
  print_token_path(owner, &context, out);
  out->Append(".");
  out->Append(method ? method->GetName() : "");
  out->Append("(");
  print_token_path(owner, &input, out);
  out->Append(")");
  return PrintTail(out);
}
