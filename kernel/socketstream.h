// socketstream: the device stream of one TCP socket (IPv4, non-blocking): connecting, listening and
// serving accepted connections to its stream object.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"

class k_process;
class kstring;

// K_OK when the text is four decimal parts separated by "." whose first part is not K_OK; out receives the
// address in network byte order (the first part in the lowest byte). K_FAIL otherwise.
[[nodiscard]] kresult parse_dotted_quad(const char* text, int32_t* out);
// Host and port of "host[:port]": false for a null or empty text, one beginning with ":" or a port
// outside 1..65534 (default_port when no ":" is given). Either output may be null.
bool parse_host_port(const char* text, int32_t default_port, kstring* host, int32_t* port);

class socketstream : public kdevstream {
 public:
  // Connections a listener serves at once unless told otherwise; further ones wait their turn.
  static constexpr int32_t DEFAULT_CONNECTION_LIMIT = 32;
  // Accepted connections that wait for a free place at most; beyond them new ones wait unaccepted.
  static constexpr size_t kPendingLimit = 1024;
  // The listen backlog: as deep as the system allows (it caps the figure at net.core.somaxconn). A
  // short one overflows under a burst of connections: dropped handshakes are retried after seconds,
  // and with SYN cookies a client may believe itself connected while the listener never sees the
  // connection until a retransmission of its request finds room. The retries come in waves that
  // overflow the queue again, so some clients wait for their own time-out.
  static constexpr int kListenBacklog = 4096;
  // A new connection must send its first request whole within this many seconds (servers with a
  // request gate), and a server gives each later request as long.
  static constexpr int32_t kRequestSeconds = 10;
  // Connections of one listener that a server is working on at once: fewer than the kernel's worker
  // threads, so that one listener never holds them all.
  static constexpr int32_t kBusyLimit = 3;
  // The most a listener buffers of a first request before it hands the connection over anyway.
  static constexpr size_t kGateBytes = 70000;

  explicit socketstream(object* stream_object = nullptr);
  ~socketstream() override;
  socketstream(const socketstream&) = delete;
  socketstream& operator=(const socketstream&) = delete;

  kresult Close() override;
  bool IsOpen() override;
  // "host:port" (the port must be given); K_BADARG for an unusable address, else ConnectTo with the time-out.
  [[nodiscard]] kresult Connect(const char* address) override;
  // Listens on "port" (bound to 127.0.0.1) or "address:port" and hands every accepted connection to
  // the stream object until told to stop; K_FAIL at once for a bad port text.
  [[nodiscard]] kresult Serve(k_process* process, const char* port_text) override;
  [[nodiscard]] kresult ReadSome(void* dst, int32_t n, int32_t* count) override;
  [[nodiscard]] kresult WriteSome(const void* src, int32_t n, int32_t* count) override;

  // 0 connected, 1 failed (a host of 256 characters or more is refused).
  [[nodiscard]] kresult ConnectTo(const char* host, int32_t port, int32_t timeout_seconds);
  // Serve on an address text (null: 127.0.0.1) and a port; port 0 takes a free port, which Port()
  // then tells (for tests and callers that pick no port).
  [[nodiscard]] kresult ServeOn(k_process* process, const char* address, int32_t port);
  // Takes an accepted socket and records both address attributes; K_OK (K_BADARG for a negative socket).
  kresult Attach(int socket);
  kresult UpdateRemoteAddress();
  kresult UpdateLocalAddress();
  // Stops a running serve (the listener closes its socket and Serve returns).
  void StopServing() { RequestStop(); }

  int GetSocket() const { return socket_.load(); }
  // The port a serve listens on once bound, else 0.
  int32_t Port() const { return port_.load(); }
  // Connections accepted by this listener and still alive (their streams not yet destroyed or closed).
  int32_t LiveConnections() const { return live_ ? live_->load() : 0; }
  // At most this many accepted connections are alive at once (at least 1).
  void SetConnectionLimit(int32_t limit) { limit_ = limit < 1 ? 1 : limit; }
  // Said by a server when it is done with an accepted connection (the connection may live on, held by
  // a buddy): the listener may hand over the next one.
  void ReleaseBusy();
  // Hands the socket to the kernel's answering thread, which sends the bytes after the delay and then
  // closes it: a refused peer waits without holding a worker thread. The stream is closed at once.
  kresult AnswerLaterAndClose(const char* bytes, size_t length, int32_t delay_ms);

 private:
  void ReleaseSlot();
  void SetPreread(std::string bytes) { preread_ = std::move(bytes); }

  std::atomic<int> socket_{-1};
  std::atomic<int32_t> port_{0};
  int32_t limit_ = DEFAULT_CONNECTION_LIMIT;
  // Shared between a listener and the connections it accepted: the count of live connections.
  std::shared_ptr<std::atomic<int32_t>> live_;
  std::shared_ptr<std::atomic<int32_t>> slot_;  // held by an accepted connection until it closes
  std::atomic<bool> slot_released_{false};
  std::shared_ptr<std::atomic<int32_t>> busy_;       // a listener's connections a server works on
  std::shared_ptr<std::atomic<int32_t>> busy_slot_;  // held by an accepted connection until released
  std::atomic<bool> busy_released_{false};
  std::string preread_;  // bytes the listener read before the hand-over, read first
  std::mutex preread_lock_;
  std::mutex serve_lock_;  // one serve at a time
};

// The listening address used when none is given.
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";

// Ends the answering thread of AnswerLaterAndClose: the answers still waiting are sent at once and the
// sockets closed. The kernel calls it when it stops.
void stop_delayed_answers();
