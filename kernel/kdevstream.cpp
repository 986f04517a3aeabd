// kdevstream: blocking transfers with a silence time-out, and the serving loop.
#include "kernel/kdevstream.h"

#include <chrono>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/kpoll.h"

// Builds blocking transfers out of device primitives that may move nothing, by polling them until
// the whole length is done, an error comes or a time limit passes. The base class has no device,
// so its primitives fail and a derived class supplies them. Serving here only waits until the
// stream is no longer alive, while connections go to a handler installed from outside. That
// handler and the gate finder are process-wide atomic pointers, stored with release and loaded
// with acquire, so they can be installed while other threads read them.
static std::atomic<kdevstream_connection_handler> g_connection_handler{nullptr};

void set_kdevstream_connection_handler(kdevstream_connection_handler handler) {
  g_connection_handler.store(handler, std::memory_order_release);
}

static std::atomic<kdevstream_gate_finder> g_gate_finder{nullptr};

void set_kdevstream_gate_finder(kdevstream_gate_finder finder) { g_gate_finder.store(finder, std::memory_order_release); }

request_gate_fn find_request_gate(object* stream_object) {
  kdevstream_gate_finder finder = g_gate_finder.load(std::memory_order_acquire);
  return finder && stream_object ? finder(stream_object) : nullptr;
}

void kdevstream::SetDeadline(int32_t seconds) {
  if (seconds <= 0) {
    deadline_ns_.store(0);
    return;
  }
  const auto at = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  deadline_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

kdevstream::kdevstream(object* stream_object) { SetStreamObject(stream_object); }

kdevstream::~kdevstream() { RequestStop(); }

void kdevstream::SetStreamObject(object* stream_object) {
  a_class* cls = stream_object ? stream_object->GetClass() : nullptr;
  // An object of another class is dropped to null, which makes IsAlive false and Serve return
  // without waiting.
  stream_object_ = cls && cls->DerivesFrom("stream") ? stream_object : nullptr;
}

kresult kdevstream::Close() {
  RequestStop();
  return K_FAIL;
}

bool kdevstream::IsOpen() { return false; }

kresult kdevstream::Connect(const char*) { return K_FAIL; }

kresult kdevstream::ReadSome(void*, int32_t, int32_t*) { return K_FAIL; }

kresult kdevstream::WriteSome(const void*, int32_t, int32_t*) { return K_FAIL; }

bool kdevstream::IsAlive() const {
  if (!stream_object_ || StopRequested()) return false;
  kernel* k = get_kernel();
  return !(k && k->IsStopping());
}

kresult kdevstream::Serve(k_process*, const char*) {
  poll_until([this] { return !IsAlive(); }, std::chrono::milliseconds(100), no_deadline);  // always true
  scopedlock hold(&lock_);
  // Clears the request that ended this wait; otherwise IsAlive would stay false and the next Serve
  // would end at once.
  stop_.store(false, std::memory_order_release);
  return K_OK;
}

kresult kdevstream::ForwardToObject(k_process* process, kdevstream* connection) {
  if (!connection || !stream_object_) return K_BADARG;
  kdevstream_connection_handler handler = g_connection_handler.load(std::memory_order_acquire);
  if (!handler) return K_FAIL;
  return handler(stream_object_, process, connection);
}

// The silence limit restarts after every piece; a slow peer that keeps sending is cut off only by the
// overall limit a server sets for each request.
// The clock is monotonic, so that a change of the calendar time neither ends nor stretches a wait.
template <typename Step>
kresult kdevstream::Transfer(int32_t n, int32_t* count, Step step) {
  using clock = std::chrono::steady_clock;
  int32_t done = 0;
  // Every exit goes through here, so the caller learns how many bytes moved even on an error or
  // time-out.
  auto finish = [&](kresult r) {
    if (count) *count = done;
    return r;
  };
  if (n <= 0) return finish(K_FAIL);
  while (done < n) {
    kresult r = K_OK;
    int32_t got = 0;
    // One piece: polled until it moves, fails or the overall limit passes, within the silence limit.
    const bool moved = poll_until(
        [&] {
          // Tested before each step, so a passed overall limit ends the transfer even when the
          // device has bytes ready.
          const int64_t overall = deadline_ns_.load(std::memory_order_relaxed);
          if (overall != 0 && clock::now().time_since_epoch() >= std::chrono::nanoseconds(overall)) {
            r = K_TIMEOUT;
            return true;
          }
          r = step(done, n - done, &got);
          // Any non-zero count ends the polling, a negative one too, which the range check below
          // then refuses.
          return r != K_OK || got != 0;
        },
        std::chrono::milliseconds(20), clock::now() + std::chrono::seconds(timeout_));
    if (!moved) return finish(K_TIMEOUT);
    if (r != K_OK) return finish(r);
    if (got < 0 || got > n - done) return finish(K_FAIL);
    // With n = 10 and a first piece of 4, the next step is asked for 6 bytes at offset 4.
    done += got;
  }
  return finish(K_OK);
}

kresult kdevstream::Read(void* dst, int32_t n, int32_t* count) {
  // A null buffer passes only with n <= 0, which Transfer then answers with K_FAIL.
  if (n > 0 && !dst) return K_BADARG;
  char* p = static_cast<char*>(dst);
  return Transfer(n, count, [&](int32_t at, int32_t want, int32_t* got) { return ReadSome(p + at, want, got); });
}

kresult kdevstream::Write(const void* src, int32_t n, int32_t* count) {
  if (n > 0 && !src) return K_BADARG;
  const char* p = static_cast<const char*>(src);
  return Transfer(n, count, [&](int32_t at, int32_t want, int32_t* got) { return WriteSome(p + at, want, got); });
}
