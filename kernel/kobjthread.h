// kobjthread: one named helper thread of a script object; it waits until told to stop or the kernel stops.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kernel/klist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"

class a_class;

// The list part stays empty (it is a klist only to be an owned kernel object with a lock).
class kobjthread : public klist {
 public:
  kobjthread();
  ~kobjthread() override;
  kobjthread(const kobjthread&) = delete;
  kobjthread& operator=(const kobjthread&) = delete;

  // K_BADARG for a null class or an empty name; K_FAIL when the thread cannot be started; else waits until
  // the thread has begun (or already ended) and returns K_OK.
  kresult Start(a_class* cls, const char* name);
  const char* GetName() const { return name.GetText(); }
  a_class* GetDeclaringClass() const { return cls; }
  bool IsRunning() const { return running.load(); }
  void RequestStop();

 private:
  void Body(std::stop_token stop);

  kstring name;
  // The thread sleeps on its worker until a stop request or the kernel's stop wakes it.
  worker thread;
  std::atomic<bool> running{false};
  std::atomic<bool> began{false};
  a_class* cls = nullptr;
  // Tells Start that the thread has begun.
  std::mutex began_lock;
  std::condition_variable began_changed;
};
