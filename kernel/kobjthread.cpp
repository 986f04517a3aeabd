// kobjthread: one named helper thread of a script object; it waits until told to stop or the kernel stops.
#include "kernel/kobjthread.h"

#include <chrono>

#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"

kobjthread::kobjthread() : klist(true) {}

void kobjthread::RequestStop() {
  {
    std::lock_guard<std::mutex> hold(wake_lock);
    stop.store(true);
  }
  wake.notify_all();
}

kobjthread::~kobjthread() {
  RequestStop();
  if (thread) {
    // Waits until the thread has ended; a thread is never killed.
    (void)poll_until([this] { return !running.load() || thread_finished(thread); }, std::chrono::milliseconds(1),
                     no_deadline);  // always true
    if (wait_thread(thread, 1000) != 0) diag_printf("helper thread \"%s\" did not end\n", name.GetText());
    release_thread(thread);
    thread = nullptr;
  }
}

kresult kobjthread::Start(a_class* declaring, const char* thread_name) {
  if (!declaring || !thread_name || !*thread_name) return K_BADARG;
  (void)name.SetTrimmed(thread_name);
  cls = declaring;
  if (spawn_thread(this, Body, &thread) != 0) {
    thread = nullptr;
    return K_FAIL;
  }
  std::unique_lock<std::mutex> hold(wake_lock);
  wake.wait(hold, [this] { return began.load(); });
  return K_OK;
}

int32_t kobjthread::Body(void* self) {
  auto* t = static_cast<kobjthread*>(self);
  t->running.store(true);
  {
    std::lock_guard<std::mutex> hold(t->wake_lock);
    t->began.store(true);
  }
  t->wake.notify_all();
  // Waits in 50 ms steps for the kernel's stop; a stop request wakes it at once.
  std::unique_lock<std::mutex> hold(t->wake_lock);
  while (!t->stop.load()) {
    kernel* k = get_kernel();
    if (!k || k->IsStopping()) break;
    t->wake.wait_for(hold, std::chrono::milliseconds(50), [t] { return t->stop.load(); });
  }
  t->stop.store(false);
  t->running.store(false);
  return 0;
}
