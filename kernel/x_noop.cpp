// x_noop and the other instruction classes of a compiled method body, and resolve_token_path.
#include "kernel/x_noop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_int.h"
#include "kernel/i_num.h"
#include "kernel/i_object.h"
#include "kernel/k_process.h"
#include "kernel/k_stackframe.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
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

// Whether the memo holds a reference for the stamp.
bool holds(const path_memo& memo, const memo_stamp& stamp) {
  return memo.ref && memo.frame == stamp.frame && memo.epoch == stamp.epoch;
}

// Whether the line holds exactly this name between its first `before` and last `after` bytes.
bool same_name(const std::string& line, size_t before, size_t after, const char* name) {
  if (line.size() < before + after) return false;
  const char* held = line.data() + before;
  const char* const end = line.data() + line.size() - after;
  while (held < end && *held == *name) ++held, ++name;
  return held == end && *name == 0;
}

// Whether the n bytes at a and b are the same; a short text (up to 8 bytes, as most class names) by
// two loads each that stay within the n bytes.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 4 && n <= 8) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + n - 4, 4);
    std::memcpy(&b1, b + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 2 && n < 4) {
    uint16_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 2);
    std::memcpy(&b0, b, 2);
    std::memcpy(&a1, a + n - 2, 2);
    std::memcpy(&b1, b + n - 2, 2);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return std::memcmp(a, b, n) == 0;
}

// object::IsType of an object whose class answers it as object does: a type (of the length given)
// without brackets that names its class or an ancestor.
bool derives_as_object(const a_class* c, const char* type, size_t length) {
  if (!type || !length || !c) return false;
  // Most often the type is the class's own name (an identifier, so without brackets).
  if (c->GetNameLength() == length && same_bytes(c->GetName(), type, length)) return true;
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

kresult x_noop::Execute(k_process*) { return K_OK; }

kresult x_noop::PrintTail(kstring* out) {
  out->Append(";");
  if (HasText()) {
    out->Append(" // ");
    out->Append(GetText());
  }
  return out->Append("\n");
}

kresult x_noop::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("noop");
  return PrintTail(out);
}

kresult x_break::Execute(k_process* p) { return p->Unwind(false); }
kresult x_break::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("break");
  return PrintTail(out);
}

kresult x_continue::Execute(k_process* p) { return p->Unwind(true); }
kresult x_continue::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("continue");
  return PrintTail(out);
}

kresult x_return::Execute(k_process* p) { return p->UnwindReturn(); }
kresult x_return::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("return");
  return PrintTail(out);
}

namespace {
// A declaration of a variable of the frame: made unless the frame already has it.
[[gnu::noinline]] kresult declare_in_frame(x_declaration* d, k_process* p) {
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
  kresult r = ref->Construct(class_name.GetText(), variable_name.GetText(), uint8_t(dims), source.GetText(),
                             frame->index);
  if (r != K_OK) {
    delete ref;
    return r;
  }
  return frame->Adopt(ref);
}
}  // namespace

// A static is made with its body: its declaration does nothing when run.
kresult x_declaration::Execute(k_process* p) { return is_static ? K_OK : declare_in_frame(this, p); }

kresult x_declaration::Print(int32_t level, kstring* out) {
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

kresult x_block::Execute(k_process* p) { return PushBlock(p); }

kresult x_block::Print(int32_t level, kstring* out) {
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

kresult x_breakable::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("breakable\n");
  return x_block::Print(level, out);
}

kresult x_if::Execute(k_process* p) {
  a_ref* cond = remembered(condition, condition_memo, stamp_now(p));
  if (!cond) cond = resolve_token_path(p, &condition, nullptr, &condition_memo);
  if (!cond || !cond->member) return K_FAIL;
  if (!cond->member->GetBool()) return K_OK;
  return PushBlock(p);
}

kresult x_if::Print(int32_t level, kstring* out) {
  indent(level, out);
  out->Append("if (");
  print_token_path(owner, &condition, out);
  out->Append(")\n");
  return x_block::Print(level, out);
}

kresult x_meth::ResolvePaths(k_process* p, bool remembering, a_ref** in_out, a_ref** out_out, a_ref** ctx_out) {
  // Each path is most often one name, answered by its memo while the top frame's activation and the
  // names epoch are those of the moment (resolve_token_path looks at the memo first).
  if (remembering) memos_frame = 0;  // a memo may be searched again below
  const struct {
    kobjlist* tokens;
    path_memo* memo;
    a_ref** found;
    const char* missing;
  } paths[] = {{&input, &input_memo, in_out, "inp is NULL in x_meth::Execute()\n"},
               {&output, &output_memo, out_out, "out is NULL in x_meth::Execute()\n"},
               {&context, &context_memo, ctx_out, "ctx is NULL in x_meth::Execute\n"}};
  for (const auto& path : paths) {
    int32_t status = K_FAIL;
    *path.found = resolve_token_path(p, path.tokens, &status, path.memo);
    if (!*path.found) {
      diag_printf("%s", path.missing);
      return status == K_RANGE ? K_RANGE : K_FAIL;
    }
  }
  // When all three memos hold for the stamp now, the next call at the same stamp takes their
  // references without looking at each memo.
  if (!remembering || !input_memo.ref || !output_memo.ref || !context_memo.ref) return K_OK;
  const memo_stamp stamp = stamp_now(p);
  if (stamp.usable() && holds(input_memo, stamp) && holds(output_memo, stamp) && holds(context_memo, stamp)) {
    memos_frame = stamp.frame;
    memos_epoch = stamp.epoch;
  }
  return K_OK;
}

namespace {
// A script method: a frame for it, with the input and the output as its variables.
[[gnu::noinline]] kresult call_script_method(k_process* p, a_classmember* method, a_ref* in, a_ref* out, a_ref* ctx) {
  kresult r = p->Push(ctx->member, method);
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

// The "Executing method" line made on the stack (off the kernel thread).
[[gnu::noinline]] void say_executing(const char* before, size_t before_length, const char* name, const char* after,
                                     size_t after_length) {
  const char* const line[] = {before, name, after};
  const size_t lengths[] = {before_length, std::strlen(name), after_length};
  diag_print_spans(line, lengths, 3);
}

// The failure of a native call, printed with the call's paths.
[[gnu::noinline]] kresult native_call_failed(kobjlist* context, a_classmember* method, kobjlist* input) {
  kstring text("failure: ");
  append_token_path(context, &text);
  text.Append(".");
  text.Append(method->GetName());
  text.Append("(");
  append_token_path(input, &text);
  text.Append(")");
  diag_printf("%s  in x_meth::Execute\n", text.GetText());
  return K_FAIL;
}

// The output reference attached to the result under its own name.
[[gnu::noinline]] kresult attach_result(a_ref* out, object* result) {
  kstring keep(out->GetName());
  return out->Attach(result, keep.GetText());
}
}  // namespace

kresult x_meth::Execute(k_process* p) {
  const memo_stamp stamp = stamp_now(p);
  a_ref *in, *out, *ctx;
  if (stamp.usable() && stamp.frame == memos_frame && stamp.epoch == memos_epoch && input.GetCount() == 1 &&
      output.GetCount() == 1 && context.GetCount() == 1 && input_memo.ref->IsAttached() &&
      output_memo.ref->IsAttached() && context_memo.ref->IsAttached()) {
    // What each memo answers (see remembered), without looking at each memo's stamp.
    in = input_memo.ref;
    out = output_memo.ref;
    ctx = context_memo.ref;
  } else if (kresult r = ResolvePaths(p, stamp.usable(), &in, &out, &ctx); r != K_OK) {
    return r;
  }
  if (!method) return K_NOTFOUND;
  if (method->GetCount() > 0) return call_script_method(p, method, in, out, ctx);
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
  char op = 0;  // the name when it is one character
  if (stamp.usable()) {
    // A one-character name is the same when its character is (the line was made for it).
    if (said_for != method || (said_op ? name[0] != said_op || name[1] : !same_name(said, before, after, name))) {
      said.assign(kBefore).append(name).append(kAfter);
      said_for = method;
      said_op = name[0] && !name[1] ? name[0] : 0;
    }
    diag_print_line(said.data(), said.size());
    op = said_op;
  } else {
    say_executing(kBefore, before, name, kAfter, after);
    op = name[0] && !name[1] ? name[0] : 0;
  }
  // An operator on plain numbers is done directly (the answer CallMethod would give); then the result
  // is the output, a plain number whose class answers IsType as object does.
  object* result = nullptr;
  const bool plain = op && (call_int_operator(ctx->member, op, in->member, out->member, &result) ||
                            call_number_operator(ctx->member, op, in->member, out->member, &result));
  if (!plain) result = ctx->member->CallMethod(p, method, in->member, out->member);
  if (!result) return native_call_failed(&context, method, &input);
  const char* const type = out->GetType();
  if (type[0] && !(plain ? derives_as_object(result->GetClass(), type, out->GetTypeLength()) : result->IsType(type))) {
    diag_printf("callret->Class invalid in x_meth::Execute\n");
    return K_FAIL;
  }
  if (out->IsAttached() && out->member == result) return K_OK;  // what Attach answers for its own object
  return attach_result(out, result);
}

kresult x_meth::Print(int32_t level, kstring* out) {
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
