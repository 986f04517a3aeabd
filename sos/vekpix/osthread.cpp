// Thread start, sleep and priority over std::thread; threads are joined or left to end, never killed.
#include "sos/vekpix/osthread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

// Shares one heap record between a running thread and the holder of its handle; whichever drops
// its reference last deletes it. spawn_thread fills the record before the thread starts,
// thread_main runs the function and publishes its result, and wait_thread polls for that before
// joining. Waiting does not give up the handle: release_thread must still follow, once, and the
// handle may not be used after it.
struct osthread {
  thread_function function = nullptr;
  void* argument = nullptr;
  std::thread thread;            // joined or detached under join_lock
  std::mutex join_lock;
  std::atomic<bool> finished{false};
  std::atomic<int32_t> exit_code{0};
  std::atomic<pid_t> tid{0};
  std::atomic<int> refs{2};      // one for the running thread, one for the handle
};

static void drop_ref(osthread* t) {
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

static void thread_main(osthread* t) {
  t->tid.store(pid_t(syscall(SYS_gettid)), std::memory_order_release);
  int32_t code = t->function(t->argument);
  // Stored before the release store to finished, so a waiter that sees finished set also reads the
  // final code.
  t->exit_code.store(code, std::memory_order_relaxed);
  t->finished.store(true, std::memory_order_release);
  drop_ref(t);
}

kresult spawn_thread(void* argument, thread_function function, thread_handle* out) {
  if (!function) return VX_FAIL;
  osthread* t = new (std::nothrow) osthread;
  if (!t) return VX_FAIL;
  t->function = function;
  t->argument = argument;
  try {
    std::lock_guard<std::mutex> g(t->join_lock);
    t->thread = std::thread(thread_main, t);
  } catch (const std::system_error&) {
    // No thread runs to drop its reference, so the record is deleted directly; unwinding has
    // already unlocked join_lock.
    delete t;
    return VX_FAIL;
  }
  if (out)
    *out = t;
  else
    release_thread(t);
  return VX_OK;
}

int32_t os_sleep(int32_t milliseconds) {
  if (milliseconds > 0) sleep_ms(milliseconds);
  else std::this_thread::yield();
  return 0;
}

void set_thread_priority(thread_handle thread, int32_t level) {
  int nice_value = 0;
  switch (level) {
    case 1: nice_value = -10; break;  // highest
    case 2: nice_value = 5; break;    // below normal
    case 3: nice_value = -20; break;  // time-critical
    case 4: nice_value = 10; break;   // lowest
    default: break;
  }
  pthread_t handle;
  pid_t tid = 0;
  if (!thread) {
    handle = pthread_self();
    tid = pid_t(syscall(SYS_gettid));
  } else {
    std::lock_guard<std::mutex> g(thread->join_lock);
    if (!thread->thread.joinable()) return;
    handle = thread->thread.native_handle();
    tid = thread->tid.load(std::memory_order_acquire);
  }
  sched_param param{};
  int policy = SCHED_OTHER;
  if (level == 3) {
    policy = SCHED_RR;
    param.sched_priority = sched_get_priority_min(SCHED_RR);
  }
  // When the round-robin policy is refused, the thread gets the normal one, and the nice value
  // below is still tried.
  if (pthread_setschedparam(handle, policy, &param) != 0 && policy != SCHED_OTHER) {
    sched_param normal{};
    pthread_setschedparam(handle, SCHED_OTHER, &normal);
  }
  // A tid of 0 means the new thread has not stored its id yet; setpriority would take 0 as the
  // caller, so the nice value is skipped.
  if (tid != 0) setpriority(PRIO_PROCESS, id_t(tid), nice_value);
}

bool thread_finished(thread_handle thread) {
  return thread && thread->finished.load(std::memory_order_acquire);
}

kresult wait_thread(thread_handle thread, int32_t milliseconds, int32_t* exit_code) {
  if (!thread) return VX_BADARG;
  if (!poll_until([thread] { return thread->finished.load(std::memory_order_acquire); }, std::chrono::milliseconds(2),
                  std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds)))
    return VX_FAIL;
  {
    std::lock_guard<std::mutex> g(thread->join_lock);
    // finished is set just before the thread ends, so the join is short. A second wait finds the
    // thread no longer joinable and just reads the code.
    if (thread->thread.joinable()) thread->thread.join();
  }
  if (exit_code) *exit_code = thread->exit_code.load(std::memory_order_relaxed);
  return VX_OK;
}

void release_thread(thread_handle thread) {
  if (!thread) return;
  {
    // The guard's block closes before drop_ref, which may delete the record together with this
    // mutex.
    std::lock_guard<std::mutex> g(thread->join_lock);
    if (thread->thread.joinable()) thread->thread.detach();
  }
  drop_ref(thread);
}
