// Shared set-up of the network tests: the kernel, stand-ins for value classes not built yet, the
// network classes, and a listener on a free loopback port serving a given server class.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_buddy.h"
#include "kernel/i_connect_how.h"
#include "kernel/i_http.h"
#include "kernel/i_server.h"
#include "kernel/i_server_peers.h"
#include "kernel/i_stream.h"
#include "kernel/i_tcpip.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_fixture.h"
#include "sos/ktext/kpoll.h"

namespace nettest {

inline void setup() {
  ktest::the_kernel();
  ktest::register_value_classes();
  const char* const stand_ins[][2] = {
      {"scripttoken", "string"}, {"classname", "scripttoken"}, {"classname_stream", "classname"}};
  for (const auto& row : stand_ins)
    if (!find_class(row[0])) register_class(row[0], row[1], ktest::value_factory);
  // Declarations that need "string" are made again now that it exists.
  ASSERT_EQ(declare_stream_methods(), K_OK);
  ASSERT_EQ(register_server_class(), K_OK);
  ASSERT_EQ(register_server_peers_class(), K_OK);
  ASSERT_EQ(register_connect_how_class(), K_OK);
  ASSERT_NE(register_tcpip_class(nullptr), nullptr);
  ASSERT_NE(register_http_class(nullptr), nullptr);
}

// Waits up to the time for the condition; true when it held.
template <typename Cond>
bool wait_for(Cond cond, int seconds) {
  return poll_until(cond, std::chrono::milliseconds(5), std::chrono::seconds(seconds));
}

// The number of a process's children, read under the list's lock (processes end on other threads).
inline int32_t child_count(k_process* process) {
  scopedlock lock;
  process->children.Lock(&lock);
  return process->children.GetCount();
}

// A tcpip object serving a free loopback port on a thread of its own, as its Accept would; each
// connection is served by a child process of the kernel's root process.
class listener {
 public:
  explicit listener(const char* server_class, int limit = socketstream::DEFAULT_CONNECTION_LIMIT)
      : ref_("tcpip", "listener", 0, A_REF_HERE) {
    t_ = dynamic_cast<tcpip*>(ref_.member);
    if (!t_) return;
    EXPECT_EQ(t_->SetMemberString("ServerClass", server_class), K_OK);
    t_->Listener().SetConnectionLimit(limit);
    t_->Listener().SetStreamObject(t_);
    thread_ = std::thread([this] { result_ = t_->Listener().ServeOn(get_kernel()->RootProcess(), nullptr, 0); });
    EXPECT_TRUE(wait_for([this] { return t_->Listener().Port() != 0; }, 10));
  }
  ~listener() { Stop(); }
  // Stops serving and waits until every connection it accepted has closed; false when that took
  // longer than the time given.
  bool Stop(int seconds = 30) {
    if (!t_) return true;
    t_->Listener().StopServing();
    if (thread_.joinable()) thread_.join();
    (void)t_->ServedStream().Release();
    (void)t_->ServerObject().Release();
    return wait_for([this] { return t_->Listener().LiveConnections() == 0; }, seconds);
  }
  int port() const { return t_ ? t_->Listener().Port() : 0; }
  std::string port_text() const { return std::to_string(port()); }
  tcpip* object() { return t_; }
  int32_t result() const { return result_; }

 private:
  a_ref ref_;
  tcpip* t_ = nullptr;
  std::thread thread_;
  int32_t result_ = -1;
};

// A new loopback connection to the port with send and receive time-outs; -1 when it cannot be made.
inline int connect_loopback(int port, int seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Peers that try to hold a server: the trickling ones send their bytes one at a time, one every 200 ms,
// on one connection each (they never finish); the failing ones send their whole bytes on a new
// connection again and again, each time reading until the server closes it.
class hostile_peers {
 public:
  hostile_peers(int port, int trickling, const std::string& trickle, int failing, const std::string& fail) {
    for (int i = 0; i < trickling; i++)
      threads_.emplace_back([this, port, trickle] {
        const int fd = connect_loopback(port, 1);
        for (size_t at = 0; fd >= 0 && !stop_.load(); at = (at + 1) % trickle.size()) {
          if (send(fd, trickle.data() + at, 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (fd >= 0) close(fd);
      });
    for (int i = 0; i < failing; i++)
      threads_.emplace_back([this, port, fail] {
        while (!stop_.load()) {
          const int fd = connect_loopback(port, 1);
          if (fd < 0) continue;
          if (send(fd, fail.data(), fail.size(), MSG_NOSIGNAL) == ssize_t(fail.size())) {
            char buffer[4096];
            while (!stop_.load()) {
              const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
              if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
            }
          }
          close(fd);
          attempts_++;
        }
      });
  }
  ~hostile_peers() { Stop(); }
  void Stop() {
    stop_ = true;
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  // Connections of the failing peers that the server has closed so far.
  int attempts() const { return attempts_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> attempts_{0};
  std::vector<std::thread> threads_;
};

// Runs `clients` good clients in five lanes, each as soon as the one before it in its lane is done
// (client(lane) runs one); the longest any of them waited for its answer, and how many were answered.
template <typename Client>
std::chrono::milliseconds come_and_go(int clients, Client client, int* answered) {
  std::atomic<int64_t> longest{0};
  std::atomic<int> next{0}, good{0};
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < 5; lane++)
    lanes.emplace_back([&, lane] {
      while (next++ < clients) {
        const auto start = std::chrono::steady_clock::now();
        if (client(lane)) good++;
        const int64_t took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        int64_t seen = longest.load();
        while (took > seen && !longest.compare_exchange_weak(seen, took)) {
        }
      }
    });
  for (std::thread& t : lanes) t.join();
  *answered = good.load();
  return std::chrono::milliseconds(longest.load());
}

}  // namespace nettest
