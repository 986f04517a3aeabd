// The thread pool: workers, the job queue, start and shutdown without ever killing a thread.
#include "sos/vekpix/threadpool.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"

poolworker::~poolworker() { Terminate(); }

void poolworker::Terminate() {
  if (thread) {
    release_thread(thread);
    thread = nullptr;
  }
}

threadpool::threadpool() {
  diag_printf("initializing thread pool to %d threads... ", WORKERS);
  wanted = WORKERS;
  queued = 0;
  alive.store(true, std::memory_order_release);
}

threadpool::~threadpool() {
  Shutdown(15);
  DeleteAll();
}

int32_t threadpool::QueuedJobs() {
  scopedlock hold(&lock);
  return queued;
}

int32_t threadpool::WorkerCount() {
  scopedlock hold(&lock);
  return int32_t(GetCount());
}

poolworker* threadpool::AddWorker() {
  poolworker* worker = new (std::nothrow) poolworker(this);
  if (!worker) return nullptr;
  scopedlock hold(&lock);
  if (Push(worker) != 0) {
    delete worker;
    return nullptr;
  }
  // The worker is in the array before its thread runs, so that nothing ever waits for a worker that
  // is not listed; its thread does not read the handle field.
  if (spawn_thread(worker, poolworker_main, &worker->thread) != 0) {
    Remove(worker);
    delete worker;
    return nullptr;
  }
  return worker;
}

kresult threadpool::Start(int32_t count) {
  diag_printf("reinitializing thread pool to %d threads... ", count);
  // The pool accepts jobs while it starts: they wait in the queue until a worker takes them.
  alive.store(true, std::memory_order_release);
  // Count and add under the lock: idle workers add workers too while the pool is short, and the two
  // together must never go past the wanted number.
  for (;;) {
    scopedlock hold(&lock);
    if (int32_t(GetCount()) >= wanted) break;
    if (!AddWorker()) break;  // a failed worker is added later by an idle one
  }
  diag_printf("done .\n");
  return VX_OK;
}

kresult threadpool::Submit(thread_function function, void* argument) {
  if (!alive.load(std::memory_order_acquire)) {
    diag_printf("thread pool not alive yet!\n");
    return VX_FAIL;
  }
  if (!function) return VX_FAIL;
  scopedlock hold(&lock);
  if (queued >= QUEUE_SIZE) return VX_FAIL;
  queue[queued].function = function;
  queue[queued].argument = argument;
  ++queued;
  Signal(false);
  return VX_OK;
}

void threadpool::Signal(bool all) {
  {
    std::lock_guard<std::mutex> hold(wake_lock);
    ++signals;
  }
  if (all)
    wake.notify_all();
  else
    wake.notify_one();
}

bool threadpool::TakeJob(job* out) {
  if (queued <= 0) return false;
  *out = queue[0];
  for (int32_t i = 1; i < queued; ++i) queue[i - 1] = queue[i];
  --queued;
  queue[queued] = job{};
  return true;
}

int32_t poolworker_main(void* argument) {
  poolworker* worker = static_cast<poolworker*>(argument);
  threadpool* pool = worker->pool;
  for (;;) {
    threadpool::job next{};
    bool have_job = false;
    bool added = false;
    bool short_of_workers = false;
    uint64_t seen = 0;
    {
      std::lock_guard<std::mutex> hold(pool->wake_lock);
      seen = pool->signals;
    }
    {
      scopedlock hold(&pool->lock);
      if (!pool->alive.load(std::memory_order_acquire)) {
        // From here on this thread touches neither the pool nor the worker: the pool joins the thread
        // and deletes the worker.
        worker->state.store(poolworker::LEFT, std::memory_order_release);
        return 0;
      }
      have_job = pool->TakeJob(&next);
      if (have_job) {
        worker->state.store(poolworker::IN_JOB, std::memory_order_release);
      } else if (int32_t(pool->GetCount()) < pool->wanted) {
        added = pool->AddWorker() != nullptr;
        short_of_workers = !added;
      }
    }
    if (have_job) {
      next.function(next.argument);
      int32_t expected = poolworker::IN_JOB;
      if (!worker->state.compare_exchange_strong(expected, poolworker::LOOKING, std::memory_order_acq_rel)) {
        // The pool gave up waiting for this job and is gone: the worker now belongs to this thread.
        worker->thread = nullptr;
        delete worker;
        return 0;
      }
      continue;
    }
    if (added) continue;
    // Nothing to do: sleep until a job or the stop is signalled. A pool short of workers (one could not
    // be made) tries again after a while.
    std::unique_lock<std::mutex> hold(pool->wake_lock);
    const auto signalled = [&] { return pool->signals != seen; };
    if (short_of_workers)
      pool->wake.wait_for(hold, std::chrono::milliseconds(100), signalled);
    else
      pool->wake.wait(hold, signalled);
  }
}

void threadpool::Shutdown(uint32_t seconds) {
  alive.store(false, std::memory_order_release);
  Signal(true);
  auto all_left = [this] {
    scopedlock hold(&lock);
    rootobject** items = nullptr;
    uint64_t count = 0;
    if (array_items(this, &items, &count) != 0) return true;
    for (uint64_t i = 0; i < count; ++i)
      if (static_cast<poolworker*>(items[i])->state.load(std::memory_order_acquire) != poolworker::LEFT) return false;
    return true;
  };
  if (!poll_until(all_left, std::chrono::milliseconds(10), std::chrono::seconds(seconds))) {
    // Workers still inside a job are left to finish it on their own; workers between jobs leave at
    // their next look and are waited for below.
    {
      scopedlock hold(&lock);
      rootobject** items = nullptr;
      uint64_t count = 0;
      if (array_items(this, &items, &count) == 0) {
        for (uint64_t i = count; i-- > 0;) {
          auto* w = static_cast<poolworker*>(items[i]);
          thread_handle h = w->thread;
          int32_t expected = poolworker::IN_JOB;
          if (w->state.compare_exchange_strong(expected, poolworker::ORPHANED, std::memory_order_acq_rel)) {
            Remove(w);
            release_thread(h);
            diag_eprintf("thread pool: a job still runs after %u seconds; its worker is left running\n", seconds);
          }
        }
      }
    }
    poll_until(all_left, std::chrono::milliseconds(10), no_deadline);  // always true
  }
  // Every listed worker has left: join its thread and delete it, once.
  std::vector<poolworker*> done;
  {
    scopedlock hold(&lock);
    while (rootobject* item = PopLast()) done.push_back(static_cast<poolworker*>(item));
    while (queued > 0) queue[--queued] = job{};  // jobs still waiting are dropped
  }
  for (poolworker* w : done) {
    if (w->thread) {
      wait_thread(w->thread, 60000);
      w->Terminate();
    }
    delete w;
  }
}
