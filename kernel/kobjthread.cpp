// kobjthread: one named helper thread of a script object; it waits until told to stop or the kernel stops.
#include "kernel/kobjthread.h"

#include "kernel/kernel.h"
#include "kernel/kresult.h"
#include "kernel/ktext/ktext.h"

kobjthread::kobjthread() : klist(true) {}

kobjthread::~kobjthread() {
  stop.store(true);
  if (thread) {
    // Polls in 50 ms steps until the thread has ended; a thread is never killed.
    while (running.load() && !thread_finished(thread)) sleep_ms(50);
    if (wait_thread(thread, 1000) != 0) std::printf("helper thread \"%s\" did not end\n", name.GetText());
    release_thread(thread);
    thread = nullptr;
  }
}

int32_t kobjthread::Start(a_class* declaring, const char* thread_name) {
  if (!declaring || !thread_name || !*thread_name) return K_BADARG;
  name.SetTrimmed(thread_name);
  cls = declaring;
  if (spawn_thread(this, Body, &thread) != 0) {
    thread = nullptr;
    return K_FAIL;
  }
  while (!began.load()) sleep_ms(50);
  return K_OK;
}

int32_t kobjthread::Body(void* self) {
  auto* t = static_cast<kobjthread*>(self);
  t->running.store(true);
  t->began.store(true);
  if (!t->stop.load()) {
    for (;;) {
      kernel* k = get_kernel();
      if (!k || k->IsStopping()) break;
      sleep_ms(50);
      if (t->stop.load()) break;
    }
  }
  t->stop.store(false);
  t->running.store(false);
  return 0;
}
