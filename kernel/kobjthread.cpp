// kobjthread: one named helper thread of a script object; it waits until told to stop or the kernel stops.
#include "kernel/kobjthread.h"

#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kdiag.h"

kobjthread::kobjthread() : klist(true) {}

void kobjthread::RequestStop() { thread.RequestStop(); }

kobjthread::~kobjthread() {
  if (thread.Stop() != K_OK) diag_printf("helper thread \"%s\" did not end\n", name.GetText());
}

kresult kobjthread::Start(a_class* declaring, const char* thread_name) {
  if (!declaring || !thread_name || !*thread_name) return K_BADARG;
  name.SetTrimmed(thread_name);
  cls = declaring;
  if (thread.Start([this](std::stop_token stop) { Body(stop); }) != K_OK) return K_FAIL;
  std::unique_lock<std::mutex> hold(began_lock);
  began_changed.wait(hold, [this] { return began.load(); });
  return K_OK;
}

void kobjthread::Body(std::stop_token stop) {
  running.store(true);
  {
    std::lock_guard<std::mutex> hold(began_lock);
    began.store(true);
  }
  began_changed.notify_all();
  // Sleeps until a stop request or the kernel's stop (which wakes every worker) instead of looking in
  // steps: an idle program's helper threads cost no wake-ups.
  while (!stop.stop_requested()) {
    kernel* k = get_kernel();
    if (!k || k->IsStopping()) break;
    if (thread.Wait(stop, worker::kUntilWoken)) break;
  }
  running.store(false);
}
