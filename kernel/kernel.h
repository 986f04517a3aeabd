// kernel: the single kernel object (class and object lists, folders, stop flag) and get_kernel.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <mutex>

#include "kernel/a_ref.h"
#include "kernel/kcounted.h"
#include "kernel/klist.h"
#include "kernel/kname.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/osthread.h"
#include "sos/vekpix/threadpool.h"

class a_class;
class kdevstream;
class k_process;
class object;

// The serial of the kernel whose thread is the calling thread (set on that thread as it starts), or 0.
// A serial, not the kernel's address: a later kernel may be made where an ended one was.
extern thread_local constinit uint64_t kernel_of_this_thread;

// The function a thread posts to run on the program's main thread.
typedef int32_t (*main_thread_function)(void* data);

// Hash of class names for the class index (kname, usable with string_view keys).
struct kname_hasher {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return kname(s); }
};

// The kernel owns the class, object and process-reference lists, the thread pool, the root process and
// the standard streams; its own thread runs the scheduler of script processes, and the program's main
// thread serves the functions other threads post to it.
class kernel : public kcounted {
 public:
  // folder: the program (work) folder; argc/argv start the class system. Devices and password are kept
  // for the kernel thread.
  kernel(const char* folder, int argc, char** argv, kdevstream* input, kdevstream* output, const char* password);
  ~kernel() override;
  kernel(const kernel&) = delete;
  kernel& operator=(const kernel&) = delete;

  kresult GetDataFolder(kstring* out) const;
  kresult GetWorkFolder(kstring* out) const;
  const char* DataFolder() const { return data_folder.GetText(); }
  const char* WorkFolder() const { return work_folder.GetText(); }
  bool IsStopping() const { return stop_flag.load(); }
  // True once the kernel's destructor lets go of its objects: nothing new is made then.
  bool IsEnding() const { return ending.load(); }
  // Sets the stop flag (it is never cleared) and wakes the scheduler and every background worker, which
  // then see it.
  void Stop() {
    stop_flag.store(true);
    WakeScheduler();
    worker::WakeAll();
  }
  // Ends the scheduler's idle wait at once: a process was listed to run, or a parallel call returned.
  void WakeScheduler();
  // Sets the stop flag and joins the kernel thread and the pool's workers.
  void Shutdown();
  // True while the scheduler loop runs.
  bool IsRunning() const { return running.load(); }
  // True when the kernel thread ended without running the scheduler (password refused, no data
  // folder): the kernel is unusable and its creator reports the failure.
  bool StartFailed() const { return start_failed.load(); }
  int32_t PasswordStatus() const { return password_status.load(); }
  // The status the program returns once it has stopped (0 unless a part of it named another, such as
  // a window that could not be opened or was closed from its frame). A negative status c ends the
  // process with 256 + c.
  void SetExitStatus(int32_t status) { exit_status.store(status); }
  int32_t ExitStatus() const { return exit_status.load(); }

  kresult RunObject(object* obj, const char* folder, object* result, const char* method_name, object* argument);
  kresult SubmitParallel(thread_function function, void* argument);
  kresult PostToMainThread(main_thread_function function, void* data);
  [[nodiscard]] kresult ServeMainThread();
  kresult RunMainThread();
  kresult CreateVariable(a_ref* ref, const char* type_text, const char* name);
  a_ref* NewProcessRef(const char* name);
  kresult RemoveProcessRef(a_ref* ref);
  kresult SetupConnections();
  k_process* RootProcess() { return root; }
  // Body of the kernel thread and the scheduler.
  kresult Start();
  kresult Run();
  // True on the kernel thread, which runs every process step.
  bool OnKernelThread() const { return kernel_of_this_thread == serial; }
  // Script instructions run by the scheduler so far.
  uint64_t StepsRun() const { return steps_run.load(std::memory_order_relaxed); }

  kobjlist objects;    // every object created by class name; locking on
  kobjlist classes;    // the class records in registration order; locking on
  // The class records by name, kept beside the list under the list's lock, so that a lookup does
  // not walk several hundred records.
  std::unordered_map<std::string, a_class*, kname_hasher, std::equal_to<>> class_index;
  worker autosave;            // the class system's auto-save thread
  kobjlist process_refs;      // a_ref to processes created by name; locking on
  a_ref stdin_ref{A_REF_HERE};
  a_ref stdout_ref{A_REF_HERE};
  threadpool pool;
  // The scheduling lists (k_process pointers, not owned). All three lock: processes are started and
  // ended from other threads than the kernel thread.
  klist ready{true};
  klist waiting{true};
  klist ended{true};
  // Set after a process joins the waiting list; cleared by the scheduler, under the list's lock, only
  // when it finds the list empty. While it is clear the scheduler need not lock the list to look.
  std::atomic<bool> maybe_waiting{false};

 private:
  [[nodiscard]] kresult CheckPassword();
  // Steps the first ready process once and, while it runs alone and nothing else needs the loop, on;
  // true when the last step succeeded.
  [[gnu::noinline]] bool StepFirst(k_process* first, bool alone, uint64_t alone_seen);

  std::atomic<bool> stop_flag{false};
  std::atomic<bool> ending{false};
  std::atomic<bool> running{false};
  std::atomic<bool> start_failed{false};
  std::atomic<bool> thread_done{false};
  std::atomic<int32_t> stdin_status{1};
  std::atomic<int32_t> stdout_status{1};
  std::atomic<int32_t> password_status{1};
  std::atomic<int32_t> exit_status{0};
  std::atomic<uint64_t> steps_run{0};
  uint64_t serial = 0;  // this kernel's own among the kernels of the process, never 0
  bool first_command = true;
  k_process* root = nullptr;
  object* stdin_object = nullptr;
  object* stdout_object = nullptr;
  thread_handle kernel_thread{};
  // The main-thread post: the lock guards function, data and the pending flag only; it is not held
  // while the function runs, and pending stays set until the function has returned.
  std::mutex post_lock;
  main_thread_function posted = nullptr;
  void* posted_data = nullptr;
  bool pending = false;
  // The scheduler waits here (at most 20 ms at a time) while no process can step.
  std::mutex idle_lock;
  std::condition_variable idle_wake;
  bool wake_requested = false;
  kstring data_folder;
  kstring work_folder;
  kdevstream* input_device = nullptr;
  kdevstream* output_device = nullptr;
  kstring password;
};

namespace kernel_detail {
extern std::atomic<kernel*> instance;
// The objects the kernel's end has deleted, while it deletes them; null otherwise.
extern std::atomic<const std::unordered_set<const object*>*> deleted_at_end;
bool deleted_at_end_holds(const object* o);
}  // namespace kernel_detail
// The kernel, or null before it exists.
inline kernel* get_kernel() { return kernel_detail::instance.load(); }
// True only while the kernel's end deletes its objects, for an object it has deleted already: a
// reference held outside the member lists (a native field) then lets go of it without touching it.
inline bool kernel_deleted_object(const object* o) {
  return kernel_detail::deleted_at_end.load(std::memory_order_acquire) && kernel_detail::deleted_at_end_holds(o);
}

// Microseconds of the monotonic clock.
uint64_t clock_microseconds();
// The kernel password used when none is given: the environment setting QX7_KERNEL_PASSWORD, else the
// built-in default.
const char* default_kernel_password();
