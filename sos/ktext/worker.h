// worker: the one background thread of every object that works off the GUI thread (picture loaders,
// slide shows, exports, fetches, the player and the editor's jobs). The body gets the stop token and
// sleeps through Wait, which a Wake or a stop request ends at once, so an idle worker costs nothing
// until work arrives. A thread that does not end by the deadline is reported and left detached: no
// thread is ever killed. A worker touches no gadget: it leaves its results under its owner's lock and
// the GUI thread shows them at its next tick.
//
// The thread's shared state lives on the heap and is held by the thread too, so a detached thread that
// ends later touches nothing of a destroyed owner but that state. What its body touches is the body's
// own business. An owner whose last reference its own body lets go may be destroyed on the worker's
// thread: Stop there only detaches the thread, which returns right after.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "sos/ktext/kresult.h"

class worker {
 public:
  using body_fn = std::function<void(std::stop_token)>;
  // How the thread is started: the default makes a std::jthread; tests hand in one that fails.
  using launcher_fn = kresult (*)(std::jthread* out, std::function<void(std::stop_token)> fn);

  worker() = default;
  // Stop with the default deadline.
  ~worker();
  worker(const worker&) = delete;
  worker& operator=(const worker&) = delete;

  // Starts the thread on body: K_OK; K_EXISTS while one runs; K_FAIL when no thread could be made.
  kresult Start(body_fn body);
  // Asks the body to stop and wakes it; does not wait.
  void RequestStop();
  // RequestStop, then waits up to the deadline for the body to return and joins the thread: K_OK (also
  // when none ran, and on the worker's own thread, which is detached), or K_TIMEOUT when it still runs
  // (it is then reported and detached).
  kresult Stop(std::chrono::milliseconds deadline = kDefaultDeadline);
  // Ends a Wait of the body early.
  void Wake();
  // Called by the body: sleeps up to `limit` or until woken or asked to stop; true when asked to stop.
  bool Wait(std::stop_token stop, std::chrono::milliseconds limit);
  // The same for a body's helpers that do not carry the token.
  bool Wait(std::chrono::milliseconds limit);
  // True once the running (or last) body was asked to stop.
  bool StopRequested() const;
  bool IsRunning() const;
  void SetLauncher(launcher_fn l) { launcher = l; }
  // Ends the Wait of every running body of the process (the kernel stops): each looks at its own stop
  // conditions again, so an idle body may sleep without a limit.
  static void WakeAll();

  static constexpr std::chrono::milliseconds kDefaultDeadline{5000};
  // The limit of a Wait that only a Wake, a stop or WakeAll should end (an hour: a lost wake-up is
  // a slow answer, never a hang).
  static constexpr std::chrono::milliseconds kUntilWoken{3'600'000};

 private:
  struct shared_state {
    std::mutex lock;
    std::condition_variable_any changed;
    bool woken = false;
    bool stop = false;
    bool finished = false;
  };
  std::shared_ptr<shared_state> state;
  std::jthread thread;
  launcher_fn launcher = nullptr;
};

// A loop that sleeps on its own wake-up rather than in a worker's Wait (a window's event loop) is told
// of WakeAll too while one of these lives: the wake-up runs under WakeAll's lock and must only signal
// (write an eventfd, notify), never wait. Made and destroyed on any thread.
class stop_waker {
 public:
  explicit stop_waker(std::function<void()> wake);
  ~stop_waker();
  stop_waker(const stop_waker&) = delete;
  stop_waker& operator=(const stop_waker&) = delete;

 private:
  std::function<void()> wake_;
  friend class worker;
};
