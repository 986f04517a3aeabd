// k_process: a script process (class "process"): a stack of frames run one instruction per step.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kfilesys.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

class k_stackframe;
class kfilestream;
class x_meth;
class x_noop;
struct path_memo;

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

  [[nodiscard]] int32_t Start(object* obj, object* in, object* out, const char* folder, object* result, a_classmember* method,
                object* argument);
  [[nodiscard]] int32_t StartMethod(object* obj, object* in, object* out, const char* folder, object* result,
                      const char* method_name, object* argument);
  [[nodiscard]] int32_t Spawn(a_ref* out_ref, object* obj, object* in, object* out, const char* folder, object* result,
                const char* method_name, object* argument);
  [[nodiscard]] int32_t SpawnService(a_ref* out_ref, object* obj, a_classmember* method);
  [[nodiscard]] int32_t NextStep();
  [[nodiscard]] int32_t Push(object* obj, a_classmember* member);
  [[nodiscard]] int32_t PopFrame();
  // The top frame; with an empty stack it reports "Empty Stack Frame was Queried.", ends the process
  // and is null.
  k_stackframe* TopFrame() { return depth > 0 ? (top = stack[depth - 1]) : EmptyStack(); }
  int32_t FrameCount() { return depth; }
  a_ref* FindVariable(const char* name, bool stop);
  // FindVariable(name, false), answered from the memo while it holds for the top frame's activation
  // and the names epoch. Only a variable of a frame or a static of its body is kept (what the other
  // places hold may change unseen), and only on the kernel thread, the one user of the memo.
  a_ref* FindVariableRemembered(const char* name, path_memo* memo);
  [[nodiscard]] int32_t UnwindReturn();
  [[nodiscard]] int32_t UnwindBreak(bool cont);
  [[nodiscard]] int32_t ThreadPush(x_meth* call);
  void MakeReady();
  void MakeWaiting();
  void End();
  void Unschedule();
  void RemoveChild(k_process* child);
  bool IsIdle() const { return job.load(std::memory_order_acquire) == nullptr; }
  int32_t GetParallelResult() const { return parallel_result.load(std::memory_order_acquire); }
  bool GetTrace() const { return trace; }
  void SetTrace(bool on) { trace = on; }
  int32_t GetState() const { return state.load(); }
  int32_t GetCounter() const { return counter; }
  // Lets go of every reference, frame and child without touching other objects' lists (kernel teardown).
  void ReleaseAll();

  // Folders and paths.
  void SetFolder(const char* name);
  [[nodiscard]] int32_t GetFolder(kstring* out);
  void SetFolderFlags(bool own, bool data) { own_folder = own; data_folder = data; }
  [[nodiscard]] int32_t ListSearchFolders(kobjlist* out, void*** items, int32_t* count, int32_t flags);
  [[nodiscard]] int32_t GetRootFolder(kstring* out, bool with_data);
  [[nodiscard]] int32_t ResolvePath(const char* path, kstring* out);
  [[nodiscard]] int32_t ResolveFullPath(const char* path, kstring* out, bool with_data);
  [[nodiscard]] int32_t ResolveFilePath(const char* path, kstring* folder_out, kstring* name_out, bool with_data);
  [[nodiscard]] int32_t ResolveFile(const char* path, kstring* out, bool with_data);
  [[nodiscard]] int32_t OpenFile(kfilestream* stream, const char* name, kstring* path_out, int32_t flags);
  [[nodiscard]] int32_t ListFolder(const char* path, kobjlist* out, void*** items, int32_t* count);
  [[nodiscard]] int32_t MakeFolder(const char* path);
  [[nodiscard]] int32_t DeletePath(const char* path);

  a_ref stdin_ref{A_REF_HERE};
  a_ref stdout_ref{A_REF_HERE};
  kobjlist children;      // a_ref per child process; locking on
  a_ref object_ref{A_REF_HERE};
  a_ref parent_ref{A_REF_HERE};
  a_classmember start_block;

 private:
  [[nodiscard]] int32_t RunParallelJob();
  a_ref* FindVariable(const char* name, bool stop, bool* in_frames);
  [[nodiscard]] int32_t NewChild(a_ref* out_ref, a_ref** listed, k_process** child);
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
  [[nodiscard]] int32_t GrowStack();
  void DeleteFrames();  // top first, each frame out of the stack before any is deleted
  k_stackframe* FirstFrame() const { return depth > 0 ? stack[depth - 1] : nullptr; }
  k_stackframe* EmptyStack();
  // The rare parts of NextStep.
  [[gnu::noinline]] void TraceStep(x_noop* instruction);
  [[gnu::noinline]] int32_t StepFailed(int32_t r);
  [[gnu::noinline]] void StackEmptied();
  [[gnu::noinline]] int32_t EndOfBody();
  // Ended frames kept for the next pushes (each call and block pushes one); owned, in no list.
  static constexpr int32_t kSpareFrames = 8;
  k_stackframe* spare_frames[kSpareFrames] = {};
  int32_t spare_count = 0;
  void DeleteSpareFrames();
  k_stackframe* top = nullptr;
  int32_t counter = 0;
  std::atomic<x_meth*> job{nullptr};
  std::atomic<int32_t> parallel_result{1};
  int32_t stdin_status = 1;
  int32_t stdout_status = 1;
  kfilesys fs;
  kstring current_path;
  bool holder = false;
  bool given_objects = false;
  bool released = false;
};

// Registers "process" (base "object"); 0 when registered, 1 otherwise.
[[nodiscard]] int32_t register_process_class();
// Registers "call" (base "object") with its properties and methods; 0 or 1.
[[nodiscard]] int32_t register_call_class();
// The tokens of a variable path: the text split at ".", "[" and "]", which stay as tokens.
[[nodiscard]] int32_t make_token_path(const char* text, kobjlist* out);
