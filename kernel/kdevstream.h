// kdevstream: a device stream; blocking Read and Write with a silence time-out over the device's
// non-blocking primitives, and the serving loop of the script stream object it serves.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/kstreambase.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

class object;
class k_process;
class kdevstream;

// Hands a new connection to a stream object (the script class "stream" serves it). The stream class
// installs its handler when it registers; until then ForwardToObject answers 1.
using kdevstream_connection_handler = kresult (*)(object* stream_object, k_process* process,
                                                  kdevstream* connection);
void set_kdevstream_connection_handler(kdevstream_connection_handler handler);

// A server's test of the bytes a new connection has sent so far: 0 while its first request is not yet
// whole, else 1 (whole, or plainly not a request: the server then answers or refuses it). Listeners
// hand a connection over to a server, and so to a worker thread, only once the test gives 1.
using request_gate_fn = int32_t (*)(const char* bytes, size_t length);
// The gate of the server a stream object serves with (null: connections are handed over at once).
using kdevstream_gate_finder = request_gate_fn (*)(object* stream_object);
void set_kdevstream_gate_finder(kdevstream_gate_finder finder);
request_gate_fn find_request_gate(object* stream_object);

class kdevstream : public kstreambase {
 public:
  // The stream object is kept only when its class derives from "stream".
  explicit kdevstream(object* stream_object = nullptr);
  ~kdevstream() override;

  kresult Close() override;  // requests a stop; K_FAIL (devices override it)
  // Blocking transfers: fail with K_TIMEOUT after the time-out passes without progress; *count holds the
  // bytes moved so far. K_FAIL for n <= 0 or a device that moves more than asked.
  [[nodiscard]] kresult Write(const void* src, int32_t n, int32_t* count) override;
  [[nodiscard]] kresult Read(void* dst, int32_t n, int32_t* count) override;

  virtual bool IsOpen();
  [[nodiscard]] virtual kresult Connect(const char* address);               // K_FAIL: not supported
  [[nodiscard]] virtual kresult Serve(k_process* process, const char* address);  // waits until told to stop
  // The device's primitives: K_OK with *count >= 0 bytes moved now (K_OK when nothing is ready), or an
  // error. The base has none (K_FAIL).
  [[nodiscard]] virtual kresult ReadSome(void* dst, int32_t n, int32_t* count);
  [[nodiscard]] virtual kresult WriteSome(const void* src, int32_t n, int32_t* count);

  void SetStreamObject(object* stream_object);
  object* GetStreamObject() const { return stream_object_; }
  int32_t GetTimeout() const { return timeout_; }
  // Seconds of silence a blocking transfer waits for (5 unless changed; at least 1).
  void SetTimeout(int32_t seconds) { timeout_ = seconds < 1 ? 1 : seconds; }
  // An overall limit on top of the silence limit: from now on, transfers fail with 14 once the given
  // seconds have passed, however steadily bytes arrive (a request read in pieces); 0 removes it.
  void SetDeadline(int32_t seconds);
  // A stream object is set, no stop is requested and the kernel is not stopping.
  bool IsAlive() const;
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
  // Hands a new connection to the stream object; K_BADARG when either is missing.
  kresult ForwardToObject(k_process* process, kdevstream* connection);

 protected:
  void RequestStop() { stop_.store(true, std::memory_order_release); }
  // For devices with a serving loop of their own: clears the stop request once that loop has ended.
  void ClearStop() { stop_.store(false, std::memory_order_release); }

 private:
  template <typename Step>
  [[nodiscard]] kresult Transfer(int32_t n, int32_t* count, Step step);

  object* stream_object_ = nullptr;
  std::atomic<bool> stop_{false};
  int32_t timeout_ = 5;
  std::atomic<int64_t> deadline_ns_{0};  // steady-clock time of the overall limit; 0: none
  mutex lock_;
};
