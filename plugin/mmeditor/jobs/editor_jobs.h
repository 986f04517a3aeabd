// editor_jobs: an editor's job queue and its worker. The queue holds one pending job besides the running
// one: a job queued while another is pending replaces it. The worker takes a job (it counts as running
// from then on, under the queue lock), tells the progress page, runs it, marks its end and has the
// GUI thread tell the gadget that queued it. Queues of every editor share one lock (editor_job_lock; how
// it meets the editor's other locks: project/project_locks.h).
//
// Threads: Queue, Service and the start and stop run on the GUI thread; Take and the job on the worker.
// The worker touches no gadget: what the GUI should show goes through the job channel.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "plugin/mmeditor/jobs/job_channel.h"
#include "sos/ktext/worker.h"
#include "sos/ktext/kresult.h"

class a_ref;
class gadget;
class gui;
class project_session;
class mmprocess;
class MMProgress;

class editor_jobs {
 public:
  explicit editor_jobs(project_session* owner);
  ~editor_jobs();
  editor_jobs(const editor_jobs&) = delete;
  editor_jobs& operator=(const editor_jobs&) = delete;

  // Starts the worker once: K_OK (also when it runs already), K_FAIL when its thread cannot start.
  kresult Start();
  // The editor goes: a waiting prompt ends, a running job is asked to stop, the worker is joined
  // within its deadline: K_OK, or K_TIMEOUT when it did not end (it is left detached).
  kresult Stop();
  bool IsStarted() const { return started.load(); }

  // The job becomes the pending one, with the gadget to tell when it has ended (may be null); a
  // pending job not yet taken is replaced without notice. K_OK; K_BADARG for no job; K_EXISTS while
  // the job itself runs (it is not queued again).
  kresult Queue(mmprocess* job, gadget* notify);
  // The pending job, which now runs (its notify gadget set), or null when none is pending or one runs.
  mmprocess* Take();
  // True from the take of the job until the worker has ended it.
  bool IsRunning(const mmprocess* job) const;
  mmprocess* GetPending() const;
  mmprocess* GetRunning() const;

  job_channel& Channel() { return channel; }
  worker& Worker() { return thread; }
  // The GUI thread's tick: what the job left to show, and the ends of jobs.
  void Service(gui* g, MMProgress* page);

 private:
  void Main(std::stop_token stop);

  project_session* editor;
  job_channel channel;
  // Under editor_job_lock.
  mmprocess* pending = nullptr;
  mmprocess* running = nullptr;
  // Each job and notify gadget is held from its queuing on the GUI thread until the GUI thread has
  // seen its end; the holds move with the job from pending to running.
  std::shared_ptr<a_ref> pending_job_hold, pending_notify_hold, running_job_hold, running_notify_hold;
  std::atomic<bool> started{false};
  worker thread;
};
