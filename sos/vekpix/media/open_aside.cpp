// open_aside: a media file opened on a worker of its own, waited for as long as the asker wants it.
#include "sos/vekpix/media/open_aside.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "sos/ktext/worker.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/ptrarray.h"

namespace {

std::atomic<int32_t> running{0};

// Shared by the asker and the open's worker; the last of them to let go frees it, the worker included
// (on its own thread the worker only detaches).
struct aside_open {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool given_up = false;
  ownedarray made;  // the open's until done, then the asker's unless it gave up
  mmstreamio* reader = nullptr;
  worker thread;
};

void close_all(ownedarray* readers) {
  for (uint64_t i = 0; i < readers->GetCount(); i++)
    if (auto* r = dynamic_cast<mmstreamio*>(readers->At(i))) (void)r->Close();
  readers->Clear();
}

}  // namespace

int32_t opens_aside_running() { return running.load(); }

mmstreamio* open_reader_aside(ownedarray* owner, const reader_open_fn& open, const std::function<bool()>& give_up) {
  if (owner == nullptr || !open) return nullptr;
  auto state = std::make_shared<aside_open>();
  running.fetch_add(1);
  const kresult started = state->thread.Start([state, open](std::stop_token) mutable {
    mmstreamio* r = open(&state->made);
    {
      std::lock_guard<std::mutex> hold(state->lock);
      state->reader = r;
      state->done = true;
      if (state->given_up) close_all(&state->made);
      state->changed.notify_all();
    }
    state.reset();  // freed here when the asker has given it up
    running.fetch_sub(1);
  });
  if (started != K_OK) {
    running.fetch_sub(1);
    return open(owner);
  }
  std::unique_lock<std::mutex> hold(state->lock);
  while (!state->changed.wait_for(hold, std::chrono::milliseconds(10), [&] { return state->done; })) {
    hold.unlock();
    const bool stop = give_up && give_up();
    hold.lock();
    if (stop && !state->done) {
      state->given_up = true;
      return nullptr;
    }
  }
  mmstreamio* reader = nullptr;
  while (rootobject* o = state->made.PopFirst()) {
    const bool is_reader = o == state->reader;
    if (owner->PushOrDelete(o) == VX_OK && is_reader) reader = state->reader;
  }
  return reader;
}
