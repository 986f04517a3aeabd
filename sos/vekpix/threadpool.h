// The thread pool: four permanent workers fed in order from a fixed queue of 64 jobs.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/osthread.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/rootobject.h"

class threadpool;

// One worker thread of a pool. Only the pool deletes a worker, after its thread has ended and been
// joined; a worker whose job outlives the pool's shutdown is handed to its own thread, which deletes it.
class poolworker : public rootobject {
 public:
  enum : int32_t { LOOKING = 0, IN_JOB = 1, LEFT = 2, ORPHANED = 3 };

  explicit poolworker(threadpool* owner) : pool(owner) {}
  ~poolworker() override;
  poolworker(const poolworker&) = delete;
  poolworker& operator=(const poolworker&) = delete;

  // Gives the thread up without stopping it: the handle is released and cleared.
  void Terminate();

  thread_handle thread = nullptr;  // set by AddWorker under the pool's lock
  threadpool* pool;
  std::atomic<int32_t> state{LOOKING};
};

int32_t poolworker_main(void* worker);

// The pool owns its workers (the array's items). Jobs start in the order submitted, at most one per
// worker at a time; idle workers sleep until a job comes or the pool stops.
class threadpool : public ownedarray {
 public:
  static constexpr int32_t QUEUE_SIZE = 64;
  static constexpr int32_t WORKERS = 4;

  threadpool();
  ~threadpool() override;
  threadpool(const threadpool&) = delete;
  threadpool& operator=(const threadpool&) = delete;

  // Creates the missing workers (count is only printed); VX_OK.
  kresult Start(int32_t count);
  // VX_OK when queued; VX_FAIL when the pool is not alive or 64 jobs are waiting.
  [[nodiscard]] kresult Submit(thread_function function, void* argument);
  // Stops the pool: workers finish their running job and leave; waits up to `seconds` for them.
  // Workers still in a job after that are reported and left running on their own.
  void Shutdown(uint32_t seconds);
  poolworker* AddWorker();

  int32_t QueuedJobs();
  int32_t WorkerCount();
  bool IsAlive() const { return alive.load(std::memory_order_acquire); }

 private:
  friend int32_t poolworker_main(void* worker);
  struct job {
    thread_function function;
    void* argument;
  };
  // Under the lock: takes the oldest job into *out; false when none waits.
  bool TakeJob(job* out);
  // Wakes idle workers: a job was queued, or the pool stops.
  void Signal(bool all);

  // Idle workers wait here; the count changes with every signal, so a signal given between a worker's
  // look at the queue and its wait is never lost.
  std::mutex wake_lock;
  std::condition_variable wake;
  uint64_t signals = 0;

  int32_t queued = 0;
  std::atomic<bool> alive{false};
  int32_t wanted = WORKERS;
  mutex lock;
  job queue[QUEUE_SIZE] = {};
};
