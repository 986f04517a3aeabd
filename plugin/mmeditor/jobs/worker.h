// worker: one background thread with a stop request, a wake-up and a join with a deadline. The body
// gets the stop token and waits through Wait, which a Wake or a stop request ends early. A thread that
// does not end by the deadline is reported and left detached: no thread is ever killed.
//
// The thread's shared state lives on the heap and is held by the thread too, so a detached thread that
// ends later touches nothing of a destroyed owner but that state. What its body touches is the body's
// own business.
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
  [[nodiscard]] kresult Start(body_fn body);
  // Asks the body to stop and wakes it; does not wait.
  void RequestStop();
  // RequestStop, then waits up to the deadline for the body to return and joins the thread: K_OK (also
  // when none ran), or K_TIMEOUT when it still runs (it is then reported and detached).
  kresult Stop(std::chrono::milliseconds deadline = kDefaultDeadline);
  // Ends a Wait of the body early.
  void Wake();
  // Called by the body: sleeps up to `limit` or until woken or asked to stop; true when asked to stop.
  bool Wait(std::stop_token stop, std::chrono::milliseconds limit);
  bool IsRunning() const;
  void SetLauncher(launcher_fn l) { launcher = l; }

  static constexpr std::chrono::milliseconds kDefaultDeadline{5000};

 private:
  struct shared_state {
    std::mutex lock;
    std::condition_variable_any changed;
    bool woken = false;
    bool finished = false;
  };
  std::shared_ptr<shared_state> state;
  std::jthread thread;
  launcher_fn launcher = nullptr;
};
