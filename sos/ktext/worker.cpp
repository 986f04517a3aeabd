// worker: one background thread with a stop request, a wake-up and a join with a deadline.
#include "sos/ktext/worker.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>
#include <vector>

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

// The states of the bodies that run, for WakeAll. Made on first use and never freed: a detached body
// may end after the program's static objects are gone.
struct live_list {
  std::mutex lock;
  std::vector<void*> states;
  std::vector<void*> wakers;  // stop_waker
};
live_list& live() {
  static auto* list = new live_list;
  return *list;
}

// On a worker's thread: its worker and the state its body runs on. A body left detached by a Stop that
// timed out keeps waiting on its own state, whatever its owner starts next.
thread_local const void* t_owner = nullptr;
thread_local void* t_state = nullptr;

// The state of the calling body when called on the owner's own thread, else the owner's current one.
template <typename State>
State* own_state(const void* owner, const std::shared_ptr<State>& current) {
  if (t_owner == owner && t_state) return static_cast<State*>(t_state);
  return current.get();
}

}  // namespace

void worker::WakeAll() {
  live_list& l = live();
  std::lock_guard<std::mutex> hold(l.lock);
  for (void* p : l.states) {
    auto* s = static_cast<shared_state*>(p);
    std::lock_guard<std::mutex> state_hold(s->lock);
    s->woken = true;
    s->changed.notify_all();
  }
  for (void* p : l.wakers) static_cast<stop_waker*>(p)->wake_();
}

stop_waker::stop_waker(std::function<void()> wake) : wake_(std::move(wake)) {
  if (!wake_) return;
  std::lock_guard<std::mutex> hold(live().lock);
  live().wakers.push_back(this);
}

stop_waker::~stop_waker() {
  std::lock_guard<std::mutex> hold(live().lock);
  std::vector<void*>& w = live().wakers;
  w.erase(std::remove(w.begin(), w.end(), static_cast<void*>(this)), w.end());
}

worker::~worker() { Stop(); }

kresult worker::Start(body_fn body) {
  if (IsRunning()) return K_EXISTS;
  if (!body) return K_BADARG;
  if (thread.joinable()) thread.join();  // a body that has returned on its own
  auto s = std::make_shared<shared_state>();
  {
    std::lock_guard<std::mutex> hold(live().lock);
    live().states.push_back(s.get());
  }
  // The body waits until the thread is stored in this worker: a body that lets its owner go (and so
  // destroys this worker) must not do so while Start still writes the thread here.
  auto launched = std::make_shared<std::atomic<bool>>(false);
  auto run = [s, launched, owner = static_cast<const void*>(this), body = std::move(body)](std::stop_token stop) {
    launched->wait(false);
    t_owner = owner;
    t_state = s.get();
    body(stop);
    t_owner = nullptr;
    t_state = nullptr;
    {
      live_list& l = live();
      std::lock_guard<std::mutex> hold(l.lock);
      l.states.erase(std::remove(l.states.begin(), l.states.end(), s.get()), l.states.end());
    }
    std::lock_guard<std::mutex> hold(s->lock);
    s->finished = true;
    s->changed.notify_all();
  };
  // The state is in place before the body can wait on it.
  state = std::move(s);
  if ((launcher ? launcher : launch_jthread)(&thread, std::move(run)) != K_OK) {
    {
      std::lock_guard<std::mutex> hold(live().lock);
      live().states.erase(std::remove(live().states.begin(), live().states.end(), state.get()), live().states.end());
    }
    state.reset();
    return K_FAIL;
  }
  // The last touch of this worker: from here on the body may destroy it.
  launched->store(true);
  launched->notify_all();
  return K_OK;
}

void worker::RequestStop() {
  if (!thread.joinable()) return;
  thread.request_stop();
  if (!state) return;
  std::lock_guard<std::mutex> hold(state->lock);
  state->stop = true;
  state->changed.notify_all();
}

kresult worker::Stop(std::chrono::milliseconds deadline) {
  if (!thread.joinable()) return K_OK;
  RequestStop();
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the body lets its owner go from inside; it returns right after
    return K_OK;
  }
  bool finished = false;
  if (state) {
    std::unique_lock<std::mutex> hold(state->lock);
    finished = state->changed.wait_for(hold, deadline, [this] { return state->finished; });
  }
  if (!finished) {
    diag_print("a background thread did not stop in time; it is left to end on its own\n");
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
  auto* s = own_state(this, state);
  if (!s) return stop.stop_requested();
  std::unique_lock<std::mutex> hold(s->lock);
  s->changed.wait_for(hold, stop, limit, [s] { return s->woken; });
  s->woken = false;
  return stop.stop_requested();
}

bool worker::Wait(std::chrono::milliseconds limit) {
  auto* s = own_state(this, state);
  if (!s) return false;
  std::unique_lock<std::mutex> hold(s->lock);
  s->changed.wait_for(hold, limit, [s] { return s->woken || s->stop; });
  s->woken = false;
  return s->stop;
}

bool worker::StopRequested() const {
  auto* s = own_state(this, state);
  if (!s) return false;
  std::lock_guard<std::mutex> hold(s->lock);
  return s->stop;
}

bool worker::IsRunning() const {
  if (!thread.joinable() || !state) return false;
  std::lock_guard<std::mutex> hold(state->lock);
  return !state->finished;
}
