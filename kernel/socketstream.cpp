// socketstream: the device stream of one TCP socket over POSIX sockets.
#include "kernel/socketstream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/ktext.h"

namespace {

// Carries one TCP connection as a stream that moves only what is ready now, and runs the accept
// loop that creates such streams. ConnectTo and Attach put a descriptor into socket_, ReadSome and
// WriteSome poll it first, and Close swaps the field to -1 so that one caller alone closes it.
// ServeOn gathers first requests, wraps each connection together with the bytes already read, and
// passes it to ForwardToObject. Shared live and busy counters limit these wrappers. Refused peers
// can go to a single answering thread, which stop_delayed_answers drains and joins.
bool set_blocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Readiness now, without waiting: the poll's events, or -1 when the poll fails.
int poll_now(int fd, short events) {
  pollfd p{fd, events, 0};
  const int r = poll(&p, 1, 0);
  if (r < 0) return -1;
  return r == 0 ? 0 : p.revents;
}

// EINPROGRESS is included because a non-blocking connect reports it while the handshake is still
// running.
bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS; }

void shut_and_close(int fd) {
  // Callers may pass the result of socket_.exchange(-1) unchecked, since a negative descriptor is
  // ignored.
  if (fd < 0) return;
  set_blocking(fd, true);
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

// An IPv4 address of a host text: a dotted quad as it is, else the first address the resolver gives.
bool resolve_ipv4(const char* host, in_addr* out) {
  int32_t quad = 0;
  // A name that merely begins with a digit, such as "10.example", fails the quad parser and goes
  // on to the resolver.
  if (host[0] >= '1' && host[0] <= '9' && parse_dotted_quad(host, &quad) == K_OK) {
    std::memcpy(&out->s_addr, &quad, 4);
    return true;
  }
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  *out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool parse_port_digits(const char* text, int32_t* port) {
  if (!text || !*text) return false;
  int64_t v = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so a long run of digits is refused before v can overflow. Zero
    // passes, and callers apply their own lower bound.
    if (v > 65535) return false;
  }
  *port = int32_t(v);
  return true;
}

}  // namespace

// Accepts exactly four decimal parts from 0 to 255, the first not 0, with nothing after them. A
// null out only tests the text.
kresult parse_dotted_quad(const char* text, int32_t* out) {
  if (!text) return K_FAIL;
  uint32_t parts[4] = {};
  const char* p = text;
  for (int i = 0; i < 4; i++) {
    if (*p < '0' || *p > '9') return K_FAIL;
    uint32_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + uint32_t(*p - '0');
      // Leading zeros are allowed within three digits: "007" reads as 7, while "0007" and "256"
      // are refused.
      if (++digits > 3 || v > 255) return K_FAIL;
      p++;
    }
    parts[i] = v;
    if (i < 3) {
      if (*p != '.') return K_FAIL;
      p++;
    }
  }
  if (*p || parts[0] == 0) return K_FAIL;
  const uint32_t v = parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24;
  if (out) std::memcpy(out, &v, 4);
  return K_OK;
}

// "example:8080" gives the first 7 characters as host and 8080 as port. Without a colon
// default_port applies, but it must pass the same range check; "example:" is refused because no
// digits follow. The host is not touched until the port has been accepted.
bool parse_host_port(const char* text, int32_t default_port, kstring* host, int32_t* port) {
  if (!text || !*text || *text == ':') return false;
  const char* colon = std::strchr(text, ':');
  int32_t p = default_port;
  if (colon && !parse_port_digits(colon + 1, &p)) return false;
  if (p < 1 || p > 65534) return false;
  if (host) {
    host->Clear();
    int32_t written = 0;
    const int32_t n = colon ? int32_t(colon - text) : int32_t(std::strlen(text));
    if (host->Write(text, n, &written) != K_OK) return false;
  }
  if (port) *port = p;
  return true;
}

socketstream::socketstream(object* stream_object) : kdevstream(stream_object) {}

socketstream::~socketstream() {
  // Must run before the reset, because Close lowers the counter that slot_ points to.
  Close();
  slot_.reset();
}

void socketstream::ReleaseSlot() {
  // Close can run several times on one stream, and the exchange ensures the shared counter is
  // lowered only once.
  if (slot_ && !slot_released_.exchange(true)) slot_->fetch_sub(1);
}

// May be repeated: a second call finds -1 in socket_ and both counters already released.
kresult socketstream::Close() {
  RequestStop();
  const int fd = socket_.exchange(-1);
  shut_and_close(fd);
  ReleaseSlot();
  ReleaseBusy();
  return K_OK;
}

void socketstream::ReleaseBusy() {
  if (busy_slot_ && !busy_released_.exchange(true)) busy_slot_->fetch_sub(1);
}

namespace {
// The answering thread: refused peers get their answer after their delay, without a worker thread
// waiting for them.
struct delayed_answer {
  std::chrono::steady_clock::time_point due;
  int fd;
  std::string bytes;
};

struct answerer {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<delayed_answer> waiting;  // in the order they fall due (the delays grow per address)
  std::thread thread;
  bool stopping = false;
};

answerer& the_answerer() {
  // Allocated once and never deleted, so the lock and queue remain valid for a thread still
  // running while static objects are destroyed.
  static answerer* a = new answerer();
  return *a;
}

void send_and_close(delayed_answer& d) {
  size_t done = 0;
  while (done < d.bytes.size()) {
    // MSG_DONTWAIT keeps one slow peer from holding up the other answers, and MSG_NOSIGNAL makes a
    // closed connection an error return instead of a SIGPIPE.
    const ssize_t n = send(d.fd, d.bytes.data() + done, d.bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // a full socket buffer: the peer was not reading, it loses the answer
    done += size_t(n);
  }
  shut_and_close(d.fd);
}

// Holds the lock except while waiting or sending. Once stopping is set, due times are ignored, and
// the thread returns only after the queue has been emptied.
void answer_loop() {
  answerer& a = the_answerer();
  std::unique_lock<std::mutex> hold(a.lock);
  for (;;) {
    if (a.stopping && a.waiting.empty()) return;
    if (a.waiting.empty()) {
      // No predicate is needed, because the loop tests both conditions again after every wake,
      // including a spurious one.
      a.wake.wait(hold);
      continue;
    }
    // The earliest due answer goes first.
    auto first = a.waiting.begin();
    // The whole queue is searched because each call sets its own delay: an entry queued with 500
    // ms can be followed by one with 100 ms that is due sooner.
    for (auto it = a.waiting.begin(); it != a.waiting.end(); ++it)
      if (it->due < first->due) first = it;
    if (!a.stopping && std::chrono::steady_clock::now() < first->due) {
      a.wake.wait_until(hold, first->due);
      // The queue may have changed during the wait, so first can no longer be used and the search
      // starts again.
      continue;
    }
    // Taken out of the queue before unlocking, so other threads can add answers while this one is
    // being sent.
    delayed_answer d = std::move(*first);
    a.waiting.erase(first);
    hold.unlock();
    send_and_close(d);
    hold.lock();
  }
}
}  // namespace

// Takes the descriptor out of socket_ first, so the Close at the end releases the counters without
// closing the connection that still awaits its answer. The bytes are copied, and the caller's
// buffer may go at once. A negative delay counts as 0.
kresult socketstream::AnswerLaterAndClose(const char* bytes, size_t length, int32_t delay_ms) {
  const int fd = socket_.exchange(-1);
  if (fd < 0) return K_FAIL;
  delayed_answer d{std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms), fd,
                   std::string(bytes ? bytes : "", bytes ? length : 0)};
  answerer& a = the_answerer();
  {
    std::lock_guard<std::mutex> hold(a.lock);
    if (a.stopping) {
      // During a stop the thread may already have seen an empty queue and left, so the answer goes
      // out here without its delay.
      send_and_close(d);
    } else {
      // Started on first use, and again after stop_delayed_answers, which moves the thread object
      // out and leaves this one not joinable.
      if (!a.thread.joinable()) a.thread = std::thread(answer_loop);
      a.waiting.push_back(std::move(d));
    }
  }
  a.wake.notify_all();
  Close();
  return K_OK;
}

void stop_delayed_answers() {
  answerer& a = the_answerer();
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(a.lock);
    a.stopping = true;
    ending = std::move(a.thread);
  }
  a.wake.notify_all();
  // Joined without the lock, which answer_loop needs to send what is left.
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> hold(a.lock);
  a.stopping = false;  // a kernel started later answers again
}

bool socketstream::IsOpen() {
  const int fd = socket_.load();
  if (fd < 0) return false;
  const int ev = poll_now(fd, POLLIN | POLLOUT | POLLRDHUP);
  if (ev < 0 || (ev & (POLLERR | POLLNVAL | POLLHUP))) return false;
  // A peer that has closed its side is gone once the bytes it sent before have been read: a peek
  // then finds the end of the stream.
  if (ev & (POLLIN | POLLRDHUP)) {
    char peek = 0;
    // MSG_PEEK leaves the byte in place for ReadSome. A result of 0 means the peer has closed and
    // nothing unread remains.
    const ssize_t got = recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && !would_block(errno) && errno != EINTR)) return false;
  }
  // An open socket whose send buffer is full also gives false.
  return (ev & POLLOUT) != 0;
}

kresult socketstream::Connect(const char* address) {
  kstring host;
  int32_t port = 0;
  // The default port 0 lies outside the accepted range, so an address without a port is refused.
  if (!address || !*address || !parse_host_port(address, 0, &host, &port)) return K_BADARG;
  return ConnectTo(host.GetText(), port, GetTimeout());
}

// Connects on a separate descriptor and closes the current one only after success, so a failed
// attempt leaves the existing connection in place. A timeout of 0 or less means no limit, with
// polls of 100 ms.
kresult socketstream::ConnectTo(const char* host, int32_t port, int32_t timeout_seconds) {
  if (!host || !*host || std::strlen(host) > 255 || port < 1 || port > 65535) return K_FAIL;
  // Set before the host is resolved, so a slow lookup uses up connection time, though the lookup
  // itself is not interrupted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return K_FAIL;
  // The descriptor is not in socket_ yet, so Close would not reach it and each failing exit has to
  // close it here.
  auto fail = [&] {
    shut_and_close(fd);
    return K_FAIL;
  };
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  if (!resolve_ipv4(host, &to.sin_addr)) return fail();
  if (!set_blocking(fd, false)) return fail();
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !would_block(errno)) return fail();
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    int wait_ms = 100;
    if (timeout_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      wait_ms = left.count() < 0 ? 0 : int(left.count());
    }
    const int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno != EINTR) return fail();
    if (r > 0) {
      int error = 0;
      socklen_t len = sizeof error;
      // A socket also becomes writable when the connection attempt has failed; SO_ERROR tells the
      // two apart.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return fail();
      Close();
      socket_.store(fd);
      UpdateRemoteAddress();
      UpdateLocalAddress();
      return K_OK;
    }
    if (timeout_seconds > 0 && std::chrono::steady_clock::now() >= deadline) return fail();
  }
}

// Takes over the descriptor and closes the previous one, unless it is the same. Failure to record
// an address does not fail the call.
kresult socketstream::Attach(int sock) {
  if (sock < 0) return K_BADARG;
  const int old = socket_.exchange(sock);
  if (old >= 0 && old != sock) shut_and_close(old);
  UpdateRemoteAddress();
  UpdateLocalAddress();
  return K_OK;
}

kresult socketstream::UpdateRemoteAddress() {
  const int fd = socket_.load();
  if (fd < 0) return K_FAIL;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return K_FAIL;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  knamedlist* attributes = GetAttributes();
  return attributes ? attributes->Set("StreamRemoteAddress", text) : K_NOMEM;
}

// Prefers the address the socket is bound to; if that cannot be read as IPv4, falls back to
// resolving the machine's own host name.
kresult socketstream::UpdateLocalAddress() {
  const int fd = socket_.load();
  if (fd < 0) return K_FAIL;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  char text[INET_ADDRSTRLEN] = {};
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET) {
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  } else {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return K_FAIL;
    in_addr found{};
    if (!resolve_ipv4(name, &found)) return K_FAIL;
    inet_ntop(AF_INET, &found, text, sizeof text);
  }
  knamedlist* attributes = GetAttributes();
  return attributes ? attributes->Set("StreamLocalAddress", text) : K_NOMEM;
}

kresult socketstream::Serve(k_process* process, const char* port_text) {
  if (!port_text || !*port_text) return K_FAIL;
  kstring host;
  int32_t port = 0;
  if (std::strchr(port_text, ':')) {
    if (!parse_host_port(port_text, 0, &host, &port)) return K_FAIL;
  } else if (!parse_port_digits(port_text, &port) || port < 1 || port > 65534) {
    return K_FAIL;
  }
  return ServeOn(process, host.HasText() ? host.GetText() : nullptr, port);
}

kresult socketstream::ServeOn(k_process* process, const char* address, int32_t port) {
  if (port < 0 || port > 65534) return K_FAIL;
  // A serve already running on this device is asked to stop and this one takes over.
  std::unique_lock<std::mutex> serving(serve_lock_, std::try_to_lock);
  if (!serving.owns_lock()) {
    RequestStop();
    // Waits until the earlier serve has returned. That one calls ClearStop while still holding the
    // lock, so the stop request meant for it does not end this one.
    serving.lock();
  }
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  if (!resolve_ipv4(address && *address ? address : kDefaultListenAddress, &at.sin_addr)) {
    ClearStop();
    return K_FAIL;
  }
  // Each serve gets a new counter. Wrappers from an earlier serve keep theirs through the shared
  // pointer and do not count against this limit.
  live_ = std::make_shared<std::atomic<int32_t>>(0);
  int listener = -1;
  // The port may still be held by a listener that is going: tried again every 100 ms while alive.
  poll_until(
      [&] {
        // A stop during the retries leaves listener at -1, so the accept loop is skipped and the
        // cleanup below still runs.
        if (!IsAlive()) return true;
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) return false;
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            listen(listener, kListenBacklog) == 0 && set_blocking(listener, false))
          return true;
        close(listener);
        listener = -1;
        return false;
      },
      std::chrono::milliseconds(100), no_deadline);  // always true
  if (listener >= 0) {
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    // For port 0 the system picks a port, and this is where the chosen number becomes known.
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len) == 0) port_.store(ntohs(bound.sin_port));
  }
  // Every connection the system has queued is accepted at each turn, so that its queue stays free
  // for the next burst. With a request gate, a connection waits here until its first request is whole
  // (and is closed when that takes longer than kRequestSeconds or the peer leaves): slow and silent
  // peers cost no worker thread. Connections are handed over in order, while fewer than the limit are
  // alive and fewer than kBusyLimit are being worked on; up to kPendingLimit wait here.
  struct waiting {
    int fd;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
    bool ready;
  };
  const request_gate_fn gate = find_request_gate(GetStreamObject());
  auto busy = std::make_shared<std::atomic<int32_t>>(0);
  std::deque<waiting> pending;
  while (listener >= 0 && IsAlive()) {
    bool worked = false;
    const auto now = std::chrono::steady_clock::now();
    // Connections beyond the limit stay in the system's queue until entries here are handed over
    // or dropped.
    while (pending.size() < kPendingLimit) {
      // The connection must be non-blocking, or the recv below would stall the loop on a silent
      // peer.
      const int conn = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (conn < 0) break;  // none waits (or a passing error such as an aborted handshake)
      pending.push_back({conn, std::string(), now + std::chrono::seconds(kRequestSeconds), gate == nullptr});
      worked = true;
    }
    for (auto it = pending.begin(); it != pending.end();) {
      // Without a gate every entry is ready on arrival, so the gate call below is not reached with
      // a null pointer.
      if (it->ready) {
        ++it;
        continue;
      }
      char buffer[4096];
      bool gone = false;
      for (;;) {
        // Never 0, because an entry that reaches kGateBytes becomes ready in the same turn and is
        // skipped afterwards. A recv result of 0 therefore means that the peer closed.
        const size_t room = kGateBytes - it->bytes.size();
        const ssize_t got = recv(it->fd, buffer, std::min(room, sizeof buffer), 0);
        if (got > 0) {
          it->bytes.append(buffer, size_t(got));
          worked = true;
          if (it->bytes.size() >= kGateBytes) break;
          continue;
        }
        gone = got == 0 || !(would_block(errno) || errno == EINTR);
        break;
      }
      // A whole request is served even when its peer has already closed its sending side.
      if (it->bytes.size() >= kGateBytes || (!it->bytes.empty() && gate(it->bytes.data(), it->bytes.size()) != 0)) {
        // Reached when the gate returns nonzero or when kGateBytes are collected; in the latter
        // case the gate is not asked.
        it->ready = true;
        ++it;
      } else if (gone || now >= it->deadline) {
        shut_and_close(it->fd);
        it = pending.erase(it);
        worked = true;
      } else {
        ++it;
      }
    }
    // Picks the oldest ready entry, passing over earlier ones still incomplete. One is handed over
    // per turn, and worked suppresses the sleep so the next follows at once.
    auto next = std::find_if(pending.begin(), pending.end(), [](const waiting& w) { return w.ready; });
    if (next != pending.end() && live_->load() < limit_ && busy->load() < kBusyLimit) {
      waiting w = std::move(*next);
      pending.erase(next);
      worked = true;
      auto* wrapper = new (std::nothrow) socketstream(nullptr);
      if (!wrapper) {
        shut_and_close(w.fd);
        continue;
      }
      // Both counters are raised before the hand-over, since closing the wrapper lowers them and
      // could otherwise come first.
      live_->fetch_add(1);
      wrapper->slot_ = live_;
      busy->fetch_add(1);
      wrapper->busy_slot_ = busy;
      // ReadSome returns these bytes before it reads from the socket, so the handler sees the
      // request from its start.
      wrapper->SetPreread(std::move(w.bytes));
      wrapper->Attach(w.fd);
      ForwardToObject(process, wrapper);
    }
    // Waiting connections are polled every 5 ms; with none, a new one may wait up to about 50 ms
    // to be accepted.
    if (!worked) sleep_ms(pending.empty() ? 50 : 5);
  }
  for (const waiting& w : pending) shut_and_close(w.fd);
  if (listener >= 0) shut_and_close(listener);
  port_.store(0);
  ClearStop();
  return K_OK;
}

// K_OK with a count of 0 means nothing has arrived yet; K_FAIL means the peer closed, an error
// occurred or an argument was bad.
kresult socketstream::ReadSome(void* dst, int32_t n, int32_t* count) {
  if (count) *count = 0;
  const int fd = socket_.load();
  if (fd < 0 || n < 0 || (n > 0 && !dst)) return K_FAIL;
  {
    std::lock_guard<std::mutex> hold(preread_lock_);
    if (!preread_.empty() && n > 0) {
      // Buffered bytes are returned alone, without topping up from the socket: with 30 held and n
      // = 100, count is 30.
      const size_t take = std::min(preread_.size(), size_t(n));
      std::memcpy(dst, preread_.data(), take);
      preread_.erase(0, take);
      if (count) *count = int32_t(take);
      return K_OK;
    }
  }
  const int ev = poll_now(fd, POLLIN);
  if (ev < 0) return K_FAIL;
  // POLLHUP and POLLERR go on to recv, which delivers any remaining bytes before it reports the
  // end or the error.
  if (!(ev & (POLLIN | POLLHUP | POLLERR))) return K_OK;
  // Must come before recv, where a zero-length read returns 0 and would be taken for a closed
  // peer.
  if (n == 0) return K_OK;
  const ssize_t got = recv(fd, dst, size_t(n), 0);
  if (got == 0) return K_FAIL;  // the peer closed
  if (got < 0) return would_block(errno) || errno == EINTR ? K_OK : K_FAIL;
  if (count) *count = int32_t(got);
  return K_OK;
}

// May send only part of the data, so the caller must continue from count. A full send buffer gives
// K_OK with a count of 0.
kresult socketstream::WriteSome(const void* src, int32_t n, int32_t* count) {
  if (count) *count = 0;
  const int fd = socket_.load();
  if (fd < 0 || n < 0 || (n > 0 && !src)) return K_FAIL;
  const int ev = poll_now(fd, POLLIN | POLLOUT);
  if (ev < 0 || (ev & (POLLERR | POLLNVAL))) return K_FAIL;
  if (!(ev & POLLOUT)) return K_OK;
  if (ev & POLLIN) {
    char peek = 0;
    // Detects a pending error such as a reset. A result of 0 is accepted, so a peer that closed
    // only its sending side can still receive its answer.
    if (recv(fd, &peek, 1, MSG_PEEK) < 0 && !would_block(errno) && errno != EINTR) return K_FAIL;
  }
  if (n == 0) return K_OK;
  const ssize_t sent = send(fd, src, size_t(n), MSG_NOSIGNAL);
  if (sent < 0) return would_block(errno) || errno == EINTR ? K_OK : K_FAIL;
  if (count) *count = int32_t(sent);
  return K_OK;
}
