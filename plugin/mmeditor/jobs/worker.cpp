// worker: one background thread with a stop request, a wake-up and a join with a deadline.
#include "plugin/mmeditor/jobs/worker.h"

#include <system_error>
#include <utility>

#include "sos/ktext/kdiag.h"

namespace {

kresult launch_jthread(std::jthread* out, std::function<void(std::stop_token)> fn) {
  try {
    *out = std::jthread(std::move(fn));
  } catch (const std::system_error&) {
    return K_FAIL;
  }
  return K_OK;
}

}  // namespace

worker::~worker() { (void)Stop(); }  // a thread that outlives the deadline is reported by Stop

kresult worker::Start(body_fn body) {
  if (IsRunning()) return K_EXISTS;
  if (!body) return K_BADARG;
  if (thread.joinable()) thread.join();  // a body that has returned on its own
  auto s = std::make_shared<shared_state>();
  auto run = [s, body = std::move(body)](std::stop_token stop) {
    body(stop);
    std::lock_guard<std::mutex> hold(s->lock);
    s->finished = true;
    s->changed.notify_all();
  };
  // The state is in place before the body can wait on it.
  state = std::move(s);
  if ((launcher ? launcher : launch_jthread)(&thread, std::move(run)) != K_OK) {
    state.reset();
    return K_FAIL;
  }
  return K_OK;
}

void worker::RequestStop() {
  if (!thread.joinable()) return;
  thread.request_stop();
  Wake();
}

kresult worker::Stop(std::chrono::milliseconds deadline) {
  if (!thread.joinable()) return K_OK;
  RequestStop();
  bool finished = false;
  if (state) {
    std::unique_lock<std::mutex> hold(state->lock);
    finished = state->changed.wait_for(hold, deadline, [this] { return state->finished; });
  }
  if (!finished) {
    diag_print("a background thread of the editor did not stop in time; it is left to end on its own\n");
    thread.detach();
    return K_TIMEOUT;
  }
  thread.join();
  return K_OK;
}

void worker::Wake() {
  if (!state) return;
  std::lock_guard<std::mutex> hold(state->lock);
  state->woken = true;
  state->changed.notify_all();
}

bool worker::Wait(std::stop_token stop, std::chrono::milliseconds limit) {
  if (!state) return stop.stop_requested();
  std::unique_lock<std::mutex> hold(state->lock);
  (void)state->changed.wait_for(hold, stop, limit, [this] { return state->woken; });
  state->woken = false;
  return stop.stop_requested();
}

bool worker::IsRunning() const {
  if (!thread.joinable() || !state) return false;
  std::lock_guard<std::mutex> hold(state->lock);
  return !state->finished;
}
