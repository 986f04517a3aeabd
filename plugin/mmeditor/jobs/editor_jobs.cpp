// editor_jobs: an editor's job queue and its worker.
#include "plugin/mmeditor/jobs/editor_jobs.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kernel.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/mutex.h"

namespace {


// The kernel's stop flag ends every thread of the program.
bool program_stopping() {
  kernel* k = get_kernel();
  return k && k->IsStopping();
}

std::shared_ptr<a_ref> hold(object* obj, const char* name) {
  if (!obj) return nullptr;
  auto r = std::make_shared<a_ref>(A_REF_HERE);
  if (r->Attach(obj, name) != K_OK) return nullptr;
  return r;
}

// The queues whose workers run, under editor_job_lock. An editor that is never destroyed (its gadget
// tree held by itself) still has its worker stopped and joined when the program ends, before the
// program's static objects go: the list and its exit handler are made with the first worker.
std::vector<editor_jobs*>& live_queues() {
  static auto* queues = new std::vector<editor_jobs*>;
  return *queues;
}

void stop_live_queues() {
  std::vector<editor_jobs*> queues;
  {
    scopedlock lock(&editor_job_lock());
    queues = live_queues();
  }
  for (editor_jobs* q : queues) q->Stop();
}

}  // namespace

editor_jobs::editor_jobs(project_session* owner) : editor(owner) {}

editor_jobs::~editor_jobs() { Stop(); }

kresult editor_jobs::Start() {
  static std::once_flag exit_handler;
  std::call_once(exit_handler, [] { std::atexit(stop_live_queues); });
  {
    scopedlock lock(&editor_job_lock());
    if (started.load()) return K_OK;
    started.store(true);
    live_queues().push_back(this);
  }
  channel.SetAbandoned(false);
  if (thread.Start([this](std::stop_token stop) { Main(stop); }) != K_OK) {
    scopedlock lock(&editor_job_lock());
    std::erase(live_queues(), this);
    started.store(false);
    return K_FAIL;
  }
  return K_OK;
}

kresult editor_jobs::Stop() {
  if (!started.load()) return K_OK;
  channel.SetAbandoned(true);
  const kresult r = thread.Stop();
  scopedlock lock(&editor_job_lock());
  std::erase(live_queues(), this);
  started.store(false);
  return r;
}

kresult editor_jobs::Queue(mmprocess* job, gadget* notify) {
  if (!job) return K_BADARG;
  std::shared_ptr<a_ref> job_hold = hold(job, "job"), notify_hold = hold(notify, "notify");
  std::shared_ptr<a_ref> replaced_job, replaced_notify;  // let go of after the lock, on this thread
  {
    scopedlock lock(&editor_job_lock());
    if (running == job) return K_EXISTS;
    pending = job;
    replaced_job = std::exchange(pending_job_hold, std::move(job_hold));
    replaced_notify = std::exchange(pending_notify_hold, std::move(notify_hold));
    job->SetNotify(notify);
  }
  thread.Wake();
  return K_OK;
}

mmprocess* editor_jobs::Take() {
  scopedlock lock(&editor_job_lock());
  if (running || !pending) return nullptr;
  running = std::exchange(pending, nullptr);
  running->SetRunning(true);
  running_job_hold = std::move(pending_job_hold);
  running_notify_hold = std::move(pending_notify_hold);
  return running;
}

bool editor_jobs::IsRunning(const mmprocess* job) const {
  scopedlock lock(&editor_job_lock());
  return job && running == job;
}

mmprocess* editor_jobs::GetPending() const {
  scopedlock lock(&editor_job_lock());
  return pending;
}

mmprocess* editor_jobs::GetRunning() const {
  scopedlock lock(&editor_job_lock());
  return running;
}

void editor_jobs::Main(std::stop_token stop) {
  notify_media_modules_thread_start();
  while (!stop.stop_requested() && !program_stopping()) {
    mmprocess* job = Take();
    if (!job) {
      // A queued job, the editor's stop and the kernel's stop wake it.
      if (thread.Wait(stop, worker::kUntilWoken)) break;
      continue;
    }
    job->SetEditor(editor);
    job->ClearEnd();
    // Without a progress page the job runs unshown; its end is still recorded.
    channel.Begin(job->GetClass() ? job->GetClass()->GetName() : "", job->GetText("translation"));
    job->Execute();
    job_end end = job->GetEnd();
    editor->EndJob();
    std::shared_ptr<a_ref> job_hold, notify_hold;
    gadget* notify = nullptr;
    {
      scopedlock lock(&editor_job_lock());
      running = nullptr;
      job->SetRunning(false);
      job_hold = std::move(running_job_hold);
      notify_hold = std::move(running_notify_hold);
      notify = job->GetNotify();
    }
    channel.EndJob();
    // The rest happens on the GUI thread, which also lets go of the job and the notify gadget.
    project_session* e = editor;
    channel.Post([e, job, notify, end = std::move(end), job_hold = std::move(job_hold),
                  notify_hold = std::move(notify_hold)](gui* g) {
      if (notify) {
        if (g) notify->RouteToAncestors(g);
        e->RequestRedraw();
      }
      // A refusal or a failure is said where the user looks, not only on the progress page.
      if (end.code != 0 && !end.words.empty()) e->ShowJobFailure(end.words.c_str());
      // A folder page listing the folder of the file written shows it at once.
      if (!end.file.empty()) e->ShowWrittenFile(end.file.c_str());
      job->OnEnded(g, end);
    });
  }
}

void editor_jobs::Service(gui* g, MMProgress* page) { channel.Service(g, editor, page); }
