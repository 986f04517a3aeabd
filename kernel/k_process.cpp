// k_process: a script process (class "process"): a stack of frames run one instruction per step.
#include "kernel/k_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/k_stackframe.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "kernel/x_noop.h"
#include "sos/ktext/kdiag.h"

k_process::k_process(object* obj, void*, void*, const char* folder) {
  children.EnableLocking();
  start_block.is_method = false;
  if (obj && get_kernel() && obj->GetClass()) {
    if (obj->GetClass() == class_record()) {
      holder = true;
      Start(obj, nullptr, nullptr, folder, nullptr, nullptr, nullptr);
    } else {
      Start(obj, nullptr, nullptr, folder, nullptr, obj->GetRunMethod(), nullptr);
    }
  }
}

k_process::~k_process() {
  if (released) {
    DeleteFrames();  // none normally: the kernel's end let them go
    std::free(stack);
    return;
  }
  stdin_ref.Release();
  stdout_ref.Release();
  if (parent_ref.IsAttached()) {
    if (auto* parent = dynamic_cast<k_process*>(parent_ref.member)) parent->RemoveChild(this);
  }
  if (!holder && get_kernel()) {
    kernel* k = get_kernel();
    k->ready.Remove(this);  // already out of the list is fine here
    k->waiting.Remove(this);  // already out of the list is fine here
    k->ended.Remove(this);  // already out of the list is fine here
  }
  DeleteFrames();
  std::free(stack);
  stack = nullptr;
  capacity = 0;
  DeleteSpareFrames();
  top = nullptr;
  children.Clear();
  object_ref.Release();
  parent_ref.Release();
}

void k_process::ReleaseAll() {
  released = true;
  spare_limit = 0;
  DeleteFrames();
  DeleteSpareFrames();
  top = nullptr;
  children.Clear();
  stdin_ref.Release();
  stdout_ref.Release();
  object_ref.Release();
  parent_ref.Release();
  start_block.Clear();
}

bool k_process::GetBool() {
  const int32_t s = state.load();
  return s == PROC_READY || s == PROC_WAITING || s == PROC_TRANSIT;
}

kresult k_process::Start(object* obj, object* in, object* out, const char* folder, object* result,
                         a_classmember* method, object* argument) {
  state.store(PROC_NEW);
  SetFolder(folder);
  kernel* k = get_kernel();
  if (!k || !obj || !obj->GetClass()) return K_FAIL;
  kresult r = object_ref.Attach(obj, "process");
  if (r != K_OK) return r;
  auto* parent = parent_ref.IsAttached() ? dynamic_cast<k_process*>(parent_ref.member) : nullptr;
  if (in) stdin_status = stdin_ref.Attach(in, "stdin");
  else if (parent && parent->stdin_status == K_OK) stdin_status = stdin_ref.Attach(parent->stdin_ref.member, "stdin");
  if (out) stdout_status = stdout_ref.Attach(out, "stdout");
  else if (parent && parent->stdout_status == K_OK)
    stdout_status = stdout_ref.Attach(parent->stdout_ref.member, "stdout");
  if (holder) return K_OK;
  if (!method) return K_NOTFOUND;
  if (!method->IsMethod()) {
    if ((r = Push(obj, method)) != K_OK) return r;
    // Ready before it is listed: the kernel may take it up (and end it) the moment it is listed.
    parallel_result.store(K_OK);
    MakeWaiting();
    return K_OK;
  }
  start_block.Clear();
  if ((r = Push(obj, &start_block)) != K_OK) return r;
  k_stackframe* frame = top;
  if (!frame->AddVariable(obj, "_c_", A_REF_HERE)) return K_FAIL;
  if (given_objects) {
    if (!frame->AddVariable(argument, "_i_", A_REF_HERE) || !frame->AddVariable(result, "_r_", A_REF_HERE))
      return K_FAIL;
  } else {
    kstring cls;
    uint8_t dims = 0;
    if ((r = parse_type_text(method->arg_type_text.GetText(), &cls, &dims)) != K_OK) return r;
    if (!frame->CreateVariable(cls.GetText(), "_i_", 0, A_REF_HERE)) return K_FAIL;
    if ((r = parse_type_text(method->type_text.GetText(), &cls, &dims)) != K_OK) return r;
    if (!frame->CreateVariable(cls.GetText(), "_r_", 0, A_REF_HERE)) return K_FAIL;
  }
  auto* call = new (std::nothrow) x_meth();
  if (!call) return K_NOMEM;
  call->owner = &start_block;
  make_token_path("_c_", &call->context);
  make_token_path("_i_", &call->input);
  make_token_path("_r_", &call->output);
  call->method = method;
  if ((r = start_block.AddInstruction(call)) != K_OK) return r;
  parallel_result.store(K_OK);
  MakeWaiting();
  return K_OK;
}

kresult k_process::StartMethod(object* obj, object* in, object* out, const char* folder, object* result,
                               const char* method_name, object* argument) {
  state.store(PROC_NEW);
  given_objects = false;
  if (!get_kernel() || !obj || !obj->GetClass()) return K_FAIL;
  a_classmember* method = nullptr;
  if (obj->GetClass() == class_record()) {
    holder = true;
  } else if (result && method_name && *method_name && argument) {
    given_objects = true;
    kstring rt, at;
    result->GetTypeName(&rt);
    argument->GetTypeName(&at);
    method = obj->GetClass()->FindMethodByTypes(method_name, rt.GetText(), at.GetText(), false);
  } else {
    method = obj->GetRunMethod();
  }
  return Start(obj, in, out, folder, result, method, argument);
}

// A new child process: attached to out_ref when one is given, and listed under this process before it
// starts (once started, a child may run, end and take itself off the list at once on the kernel
// thread; listed only after that, it would stay listed for good, holding whatever it serves). A failed
// adoption deletes the reference.
kresult k_process::NewChild(a_ref* out_ref, a_ref** listed, k_process** child_out) {
  auto* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (!ref) return K_NOMEM;
  kresult r = ref->Construct("process", "process", 0, A_REF_HERE);
  auto* child = r == K_OK ? dynamic_cast<k_process*>(ref->member) : nullptr;
  if (!child) {
    delete ref;
    return r == K_OK ? K_FAIL : r;
  }
  r = child->parent_ref.Attach(this, "ParentProcess");
  if (r == K_OK && out_ref) r = out_ref->Attach(child, "process");
  if (r != K_OK) {
    child->parent_ref.Release();
    delete ref;
    return r;
  }
  if (children.Adopt(ref) != K_OK) return K_NOMEM;
  *listed = ref;
  *child_out = child;
  return K_OK;
}

kresult k_process::Spawn(a_ref* out_ref, object* obj, object* in, object* out, const char* folder, object* result,
                         const char* method_name, object* argument) {
  if (!obj || !get_kernel()) return K_BADARG;
  a_ref* ref = nullptr;
  k_process* child = nullptr;
  kresult r = NewChild(out_ref, &ref, &child);
  if (r != K_OK) return r;
  r = child->StartMethod(obj, in, out, folder, result, method_name, argument);
  if (r != K_OK) DropChild(ref);
  return r;
}

kresult k_process::SpawnService(a_ref* out_ref, object* obj, a_classmember* method) {
  if (!out_ref || !obj || !method || !get_kernel()) return K_BADARG;
  a_ref* ref = nullptr;
  k_process* child = nullptr;
  kresult r = NewChild(out_ref, &ref, &child);
  if (r != K_OK) return r;
  r = child->Start(obj, stdin_ref.member, stdout_ref.member, folder_name.GetText(), nullptr, method, nullptr);
  if (r != K_OK) DropChild(ref);
  return r;
}

// Takes back a listed child that could not start.
void k_process::DropChild(a_ref* ref) {
  auto* child = static_cast<k_process*>(ref->member);
  child->parent_ref.Release();
  child->Unschedule();
  if (children.Remove(kslot(ref)) == K_OK) delete ref;
}

// The step itself stays small (the kernel takes one per turn); what is rare is done out of line.
kresult k_process::NextStep() { return Step(); }

kresult k_process::EmptyStackStep() {
  EmptyStack();
  return K_NOTFOUND;
}

void k_process::TraceStep(x_noop* instruction) {
  kdevstream* device = nullptr;
  kstring text;
  instruction->Print(depth, &text);
  if (stdout_ref.GetDevice(&device) == K_OK && device)
    device->Append(text.GetText());
}

kresult k_process::StepFailed(kresult r) {
  diag_printf("instruction->Execute(this) in k_process::NextStep()\n");
  if (get_kernel()) End();
  return r;
}

void k_process::StackEmptied() {
  diag_printf("frame.GetCount() in k_process::NextStep() returned less than 1\n");
  End();
}

// The top frame's instructions are done: it goes.
kresult k_process::EndOfBody() {
  if (PopFrame() != K_OK) {
    diag_printf("PopFrame Failed in k_process::NextStep()\n");
    End();
    return K_NOTFOUND;
  }
  if (depth < 1) StackEmptied();
  return K_OK;
}

void k_process::DeleteSpareFrames() {
  while (spare_count > 0) delete spare_frames[--spare_count];
}

kresult k_process::GrowStack() {
  if (capacity >= INT32_MAX / 2) return K_NOMEM;
  const int32_t more = capacity > 0 ? capacity * 2 : 16;
  void* grown = std::realloc(stack, sizeof(k_stackframe*) * static_cast<size_t>(more));
  if (!grown) return K_NOMEM;
  stack = static_cast<k_stackframe**>(grown);
  capacity = more;
  return K_OK;
}

void k_process::DeleteFrames() {
  if (depth == 0) return;
  // Out of the stack before any frame goes: a frame's variables may hold the last reference to an
  // object whose end reaches this process.
  std::vector<k_stackframe*> doomed(stack, stack + depth);
  depth = 0;
  top = nullptr;
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) delete *it;
}

// Push when the stack is full or no kept frame is left.
kresult k_process::PushNew(object* obj, a_classmember* member) {
  if (depth == capacity && GrowStack() != K_OK) return K_NOMEM;
  k_stackframe* frame = nullptr;
  if (spare_count > 0) {
    frame = spare_frames[--spare_count];
    frame->Begin(obj, member, 0);
  } else {
    frame = new (std::nothrow) k_stackframe(obj, member, 0);
    if (!frame) return K_NOMEM;
  }
  stack[depth++] = frame;
  top = frame;
  return K_OK;
}

kresult k_process::PopFrame() {
  if (depth == 0) return K_NOTFOUND;
  PopTop();
  return K_OK;
}

k_stackframe* k_process::EmptyStack() {
  top = nullptr;
  diag_printf("Empty Stack Frame was Queried. (k_process, line 496)\n");
  End();
  return nullptr;
}

a_ref* k_process::FindVariable(const char* name, bool stop) { return FindVariable(name, stop, nullptr); }

a_ref* k_process::FindVariable(const char* name, bool stop, bool* in_frames) {
  if (in_frames) *in_frames = false;
  if (!name) return nullptr;
  if (std::strcmp(name, "stdin") == 0 && stdin_ref.IsAttached()) return &stdin_ref;
  if (std::strcmp(name, "stdout") == 0 && stdout_ref.IsAttached()) return &stdout_ref;
  if (depth == 0) return nullptr;
  if (std::strcmp(name, "this") == 0) {
    if (a_ref* r = stack[depth - 1]->This()) return r;
  }
  for (int32_t i = depth - 1; i >= 0; i--) {
    k_stackframe* frame = stack[i];
    if (a_ref* r = frame->FindVariable(name)) {
      if (in_frames) *in_frames = true;
      return r;
    }
    if (stop || (frame->member && frame->member->IsMethod()))
      return frame->obj ? frame->obj->FindMember(name) : nullptr;
    if (i == 0 && frame->obj) {
      if (a_ref* r = frame->obj->FindMember(name)) return r;
    }
  }
  if (parent_ref.IsAttached()) {
    if (auto* parent = dynamic_cast<k_process*>(parent_ref.member)) return parent->FindVariable(name, false);
  }
  return nullptr;
}

// The answer holds while the top frame is the same activation (the frames under it stay while it
// does) and no watched list changed: the frames' variables, the bodies' statics and their names.
// The names the process answers itself are never kept: their references come and go unwatched.
a_ref* k_process::FindVariableRemembered(const char* name, path_memo* memo) {
  kernel* k = get_kernel();
  if (!memo || depth == 0 || !name || !k || !k->OnKernelThread()) return FindVariable(name, false);
  const uint64_t serial = stack[depth - 1]->GetSerial();
  const uint64_t epoch = klist::NamesEpoch();
  if (memo->ref && memo->frame == serial && memo->epoch == epoch) return memo->ref;
  bool in_frames = false;
  a_ref* found = FindVariable(name, false, &in_frames);
  const bool keep = found && in_frames && std::strcmp(name, "stdin") != 0 && std::strcmp(name, "stdout") != 0 &&
                    std::strcmp(name, "this") != 0;
  memo->ref = keep ? found : nullptr;
  memo->frame = serial;
  memo->epoch = epoch;
  return found;
}

kresult k_process::UnwindReturn() {
  while (k_stackframe* frame = top) {
    const bool method = frame->member && frame->member->IsMethod();
    PopTop();
    if (method) return K_OK;
  }
  return K_NOTFOUND;
}

kresult k_process::UnwindBreak(bool cont) { return Unwind(cont); }

int32_t process_parallel_job(void* p) { return static_cast<k_process*>(p)->RunParallelJob(); }

kresult k_process::RunParallelJob() {
  diag_printf("disconnected thread continues\n");
  x_meth* call = job.load(std::memory_order_acquire);
  const kresult r = call ? call->Execute(this) : K_FAIL;
  parallel_result.store(r, std::memory_order_release);
  job.store(nullptr, std::memory_order_release);
  if (kernel* k = get_kernel()) k->WakeScheduler();
  return r;
}

kresult k_process::ThreadPush(x_meth* call) {
  kernel* k = get_kernel();
  if (!IsIdle() || !call || !k) {
    diag_printf("Argument Error in k_process::ThreadPush()\n");
    return K_FAIL;
  }
  job.store(call, std::memory_order_release);
  MakeWaiting();
  const char* name = call->method ? call->method->GetName() : "";
  const kresult r = k->SubmitParallel(process_parallel_job, this);
  if (r == K_OK) {
    diag_printf("Successfully submitted \"%s\" to parallel thread\n", name);
  } else {
    diag_printf("Failure while submitting \"%s\" to parallel thread\n", name);
    parallel_result.store(r, std::memory_order_release);
    job.store(nullptr, std::memory_order_release);
  }
  return r;
}

void k_process::Unschedule() {
  kernel* k = get_kernel();
  if (!k) return;
  state.store(PROC_TRANSIT);
  k->ready.Remove(this);
  k->waiting.Remove(this);
  k->ended.Remove(this);
}

// The state is set before the process joins a list the kernel thread works on: once listed, the
// kernel may move it on at once (a process started from another thread can run and end before that
// thread goes on), and a state stored afterwards would overwrite the newer one (an ended process
// would look waiting for good).
void k_process::MakeReady() {
  kernel* k = get_kernel();
  if (!k) return;
  Unschedule();
  state.store(PROC_READY);
  if (k->ready.AddLast(this) != K_OK) state.store(PROC_TRANSIT);
  else if (!k->OnKernelThread()) k->WakeScheduler();
}

void k_process::MakeWaiting() {
  kernel* k = get_kernel();
  if (!k) return;
  Unschedule();
  state.store(PROC_WAITING);
  if (k->waiting.AddLast(this) != K_OK) {
    state.store(PROC_TRANSIT);
    return;
  }
  k->maybe_waiting.store(true);
  if (!k->OnKernelThread()) k->WakeScheduler();
}

// The ended state is what lets the process go: whoever waits for it (a script's Interpret, a test)
// drops its reference the moment it reads PROC_ENDED, and the parent's list may hold the last one. So
// the process holds itself while it ends, is taken off its parent's list first and marked ended last,
// and the hold goes at the very end; the process may be gone when End returns.
void k_process::End() {
  kernel* k = get_kernel();
  if (!k || state.load() == PROC_ENDED) return;  // ended already: the second end changes nothing
  a_ref hold(A_REF_HERE);
  hold.Attach(this, "ending");  // fails only for want of memory for the name: it holds anyway
  Unschedule();
  k->ended.AddLast(this);  // only a record: the state below is what counts
  if (parent_ref.IsAttached()) {
    if (auto* parent = dynamic_cast<k_process*>(parent_ref.member)) parent->RemoveChild(this);
  }
  state.store(PROC_ENDED);
}

void k_process::RemoveChild(k_process* child) {
  scopedlock lock;
  children.Lock(&lock);
  for (int32_t i = children.GetCount() - 1; i >= 0; i--) {
    auto* ref = kitem<a_ref>(children.Items()[i]);
    if (ref->IsAttached() && ref->member == child) {
      children.Remove(kslot(ref));  // already out of the list is fine here
      delete ref;
      return;
    }
  }
}

kresult make_token_path(const char* text, kobjlist* out) {
  if (!out) return K_BADARG;
  out->Clear();
  if (!text) return K_OK;
  std::string word;
  auto flush = [&]() {
    if (!word.empty()) add_string_to_list(out, word.c_str(), false);
    word.clear();
  };
  for (const char* p = text; *p; p++) {
    if (*p == '.' || *p == '[' || *p == ']') {
      flush();
      const char sep[2] = {*p, 0};
      add_string_to_list(out, sep, false);
    } else {
      word += *p;
    }
  }
  flush();
  return K_OK;
}

namespace {
object* process_factory() { return new (std::nothrow) k_process(); }
}  // namespace

kresult register_process_class() {
  return register_class("process", "object", process_factory) ? K_OK : K_FAIL;
}
