// k_process: a script process (class "process"): a stack of frames run one instruction per step.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/k_stackframe.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/x_noop.h"

class kfilestream;

// Scheduling states.
enum : int32_t { PROC_NEW = 0, PROC_READY = 1, PROC_WAITING = 2, PROC_ENDED = 3, PROC_TRANSIT = 4 };

// Search-folder flags of the path operations.
enum : int32_t { PATH_CLASSES = 1, PATH_OBJECTS = 2, PATH_USER = 4, PATH_STATIC = 8, PATH_WRITE = 0x10000000 };

class k_process : public object {
 public:
  explicit k_process(object* obj = nullptr, void* unused1 = nullptr, void* unused2 = nullptr,
                     const char* folder = nullptr);
  ~k_process() override;

  bool GetBool() override;

  kresult Start(object* obj, object* in, object* out, const char* folder, object* result, a_classmember* method,
                object* argument);
  kresult StartMethod(object* obj, object* in, object* out, const char* folder, object* result,
                      const char* method_name, object* argument);
  [[nodiscard]] kresult Spawn(a_ref* out_ref, object* obj, object* in, object* out, const char* folder, object* result,
                const char* method_name, object* argument);
  [[nodiscard]] kresult SpawnService(a_ref* out_ref, object* obj, a_classmember* method);
  kresult NextStep();
  // NextStep, inline for the scheduler's loop.
  [[nodiscard, gnu::always_inline]] kresult Step() {
    k_stackframe* frame = top;
    if (!frame) return EmptyStackStep();
    a_classmember* body = frame->member;
    if (!body || frame->index >= body->GetCount()) return EndOfBody();
    auto* instruction = kitem<x_noop>(body->Items()[frame->index]);
    frame->index++;
    if (trace && stdout_status == K_OK) TraceStep(instruction);
    const kresult r = instruction->Execute(this);
    if (r != K_OK) return StepFailed(r);
    // A call handed to the pool owns the frames until it returns (it may push and pop its own).
    if (!IsIdle()) return K_OK;
    if (depth < 1) StackEmptied();
    return K_OK;
  }
  kresult Push(object* obj, a_classmember* member) {
    // A kept frame is begun again while the stack has room; otherwise the stack grows or a frame is made.
    if (depth == capacity || spare_count == 0) return PushNew(obj, member);
    k_stackframe* frame = spare_frames[--spare_count];
    frame->Begin(obj, member, 0);
    stack[depth++] = frame;
    top = frame;
    return K_OK;
  }
  kresult PopFrame();
  // The top frame; with an empty stack it reports "Empty Stack Frame was Queried.", ends the process
  // and is null.
  k_stackframe* TopFrame() { return top ? top : EmptyStack(); }
  // The top frame, or null with an empty stack (which is not reported).
  k_stackframe* CurrentFrame() const { return top; }
  int32_t FrameCount() { return depth; }
  a_ref* FindVariable(const char* name, bool stop);
  // FindVariable(name, false), answered from the memo while it holds for the top frame's activation
  // and the names epoch. Only a variable of a frame or a static of its body is kept (what the other
  // places hold may change unseen), and only on the kernel thread, the one user of the memo.
  a_ref* FindVariableRemembered(const char* name, path_memo* memo);
  kresult UnwindReturn();
  kresult UnwindBreak(bool cont);
  // UnwindBreak, inline for break and continue.
  [[nodiscard, gnu::always_inline]] kresult Unwind(bool cont) {
    while (k_stackframe* frame = top) {
      const bool breakable = frame->member && frame->member->breakable;
      if (cont && breakable) {
        frame->index = 0;
        return K_OK;
      }
      PopTop();
      if (breakable) return K_OK;
    }
    return K_NOTFOUND;
  }
  kresult ThreadPush(x_meth* call);
  void MakeReady();
  void MakeWaiting();
  void End();
  void Unschedule();
  void RemoveChild(k_process* child);
  bool IsIdle() const { return job.load(std::memory_order_acquire) == nullptr; }
  kresult GetParallelResult() const { return parallel_result.load(std::memory_order_acquire); }
  bool GetTrace() const { return trace; }
  void SetTrace(bool on) { trace = on; }
  int32_t GetState() const { return state.load(); }
  int32_t GetCounter() const { return counter; }
  // Lets go of every reference, frame and child without touching other objects' lists (kernel teardown).
  void ReleaseAll();

  // Folders and paths.
  void SetFolder(const char* name);
  kresult GetFolder(kstring* out);
  void SetFolderFlags(bool own, bool data) { own_folder = own; data_folder = data; }
  kresult ListSearchFolders(kobjlist* out, void*** items, int32_t* count, int32_t flags);
  kresult GetRootFolder(kstring* out, bool with_data);
  kresult ResolvePath(const char* path, kstring* out);
  kresult ResolveFullPath(const char* path, kstring* out, bool with_data);
  kresult ResolveFilePath(const char* path, kstring* folder_out, kstring* name_out, bool with_data);
  kresult ResolveFile(const char* path, kstring* out, bool with_data);
  [[nodiscard]] kresult OpenFile(kfilestream* stream, const char* name, kstring* path_out, int32_t flags);
  kresult ListFolder(const char* path, kobjlist* out, void*** items, int32_t* count);
  [[nodiscard]] kresult MakeFolder(const char* path);
  [[nodiscard]] kresult DeletePath(const char* path);

  a_ref stdin_ref{A_REF_HERE};
  a_ref stdout_ref{A_REF_HERE};
  kobjlist children;      // a_ref per child process; locking on
  a_ref object_ref{A_REF_HERE};
  a_ref parent_ref{A_REF_HERE};
  a_classmember start_block;

 private:
  kresult RunParallelJob();
  a_ref* FindVariable(const char* name, bool stop, bool* in_frames);
  kresult NewChild(a_ref* out_ref, a_ref** listed, k_process** child);
  void DropChild(a_ref* ref);
  friend int32_t process_parallel_job(void* process);

  std::atomic<int32_t> state{PROC_NEW};
  kstring folder_name;
  bool own_folder = true;
  bool data_folder = false;
  bool trace = false;
  // The frame stack: owned frames, bottom first (the top frame is the last). It is worked on by the
  // process's own thread alone (the kernel's, or the pool worker a call was handed to) and never locks.
  k_stackframe** stack = nullptr;
  int32_t depth = 0;
  int32_t capacity = 0;
  [[nodiscard]] kresult GrowStack();
  kresult PushNew(object* obj, a_classmember* member);
  // Takes the top frame off a stack that has one.
  [[gnu::always_inline]] void PopTop() {
    k_stackframe* ended = top;
    --depth;
    top = FirstFrame();
    // The frame's variables and object go now, as when it is deleted; the empty frame may be kept.
    ended->End();
    if (spare_count >= spare_limit) delete ended;
    else spare_frames[spare_count++] = ended;
  }
  void DeleteFrames();  // top first, each frame out of the stack before any is deleted
  k_stackframe* FirstFrame() const { return depth > 0 ? stack[depth - 1] : nullptr; }
  k_stackframe* EmptyStack();
  // The rare parts of NextStep.
  [[gnu::noinline]] kresult EmptyStackStep();
  [[gnu::noinline]] void TraceStep(x_noop* instruction);
  [[gnu::noinline]] kresult StepFailed(kresult r);
  [[gnu::noinline]] void StackEmptied();
  [[gnu::noinline]] kresult EndOfBody();
  // Ended frames kept for the next pushes (each call and block pushes one); owned, in no list.
  static constexpr int32_t kSpareFrames = 8;
  k_stackframe* spare_frames[kSpareFrames] = {};
  int32_t spare_count = 0;
  int32_t spare_limit = kSpareFrames;  // 0 once the process has let go of everything (none kept then)
  void DeleteSpareFrames();
  // The frame on top of the stack (stack[depth - 1]), null while the stack is empty; every change of
  // the stack sets it.
  k_stackframe* top = nullptr;
  int32_t counter = 0;
  std::atomic<x_meth*> job{nullptr};
  std::atomic<kresult> parallel_result{K_FAIL};
  int32_t stdin_status = 1;
  int32_t stdout_status = 1;
  kfilesys fs;
  kstring current_path;
  bool holder = false;
  bool given_objects = false;
  bool released = false;
};

inline kresult x_block::PushBlock(k_process* p) {
  k_stackframe* frame = p->TopFrame();
  if (!frame) return K_NOTFOUND;
  return p->Push(frame->obj, &block);
}

// Registers "process" (base "object"); K_OK when registered, K_FAIL otherwise.
kresult register_process_class();
// Registers "call" (base "object") with its properties and methods; K_OK or K_FAIL.
kresult register_call_class();
// The tokens of a variable path: the text split at ".", "[" and "]", which stay as tokens.
kresult make_token_path(const char* text, kobjlist* out);
