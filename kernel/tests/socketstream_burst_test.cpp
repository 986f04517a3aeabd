// A burst of connections reaching a listener that is busy handing one over: the system must queue
// every one of them, so that none is dropped or left half open. The hand-over is replaced by one
// that holds the first connection until told to go on (this program serves nothing else).
#include "kernel/socketstream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/tests/kernel_net_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"

namespace {

std::mutex gate_lock;
std::condition_variable gate;
bool gate_open = false;
std::atomic<int> handed{0};

kresult held_hand_over(object*, k_process*, kdevstream* connection) {
  handed++;
  {
    std::unique_lock<std::mutex> hold(gate_lock);
    gate.wait(hold, [] { return gate_open; });
  }
  delete connection;
  return K_OK;
}

int connect_to(int port, bool blocking) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (!blocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// The system's cap on a listener's queue (older kernels default to 128, newer ones to 4096).
int system_queue_cap() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int cap = 0;
  return (in >> cap) ? cap : 0;
}

TEST(ListenerBurst, EveryConnectionIsQueuedWhileTheListenerIsBusy) {
  constexpr int kBurst = 64;
  if (system_queue_cap() <= kBurst) GTEST_SKIP() << "the system caps a listener's queue at " << system_queue_cap();
  nettest::setup();
  set_kdevstream_connection_handler(held_hand_over);
  nettest::listener web("http");
  ASSERT_NE(web.port(), 0);
  std::vector<int> clients{connect_to(web.port(), true)};
  // The listener hands a connection over once its request is whole.
  ASSERT_EQ(send(clients[0], "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL), 18);
  ASSERT_TRUE(nettest::wait_for([] { return handed.load() == 1; }, 10));

  // Each client of the burst sends a request once connected; it counts when the listener's side has
  // acknowledged it, which happens only for a connection the system holds for the listener.
  std::vector<bool> sent(kBurst, false), done(kBurst, false);
  for (int i = 0; i < kBurst; i++) clients.push_back(connect_to(web.port(), false));
  int acknowledged = 0;
  (void)poll_until(  // the count is checked below, with its own message
      [&] {
        for (int i = 0; i < kBurst; i++) {
          if (done[size_t(i)]) continue;
          tcp_info info{};
          socklen_t len = sizeof info;
          const int fd = clients[size_t(i) + 1];
          if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_state != TCP_ESTABLISHED) continue;
          if (!sent[size_t(i)]) sent[size_t(i)] = send(fd, "GET / HTTP/1.1\r\n\r\n", 18, MSG_NOSIGNAL) == 18;
          else if (info.tcpi_unacked == 0) {
            done[size_t(i)] = true;
            acknowledged++;
          }
        }
        return acknowledged == kBurst;
      },
      std::chrono::milliseconds(5), std::chrono::seconds(5));
  EXPECT_EQ(acknowledged, kBurst);

  {
    std::lock_guard<std::mutex> hold(gate_lock);
    gate_open = true;
  }
  gate.notify_all();
  EXPECT_TRUE(nettest::wait_for([] { return handed.load() == kBurst + 1; }, 10)) << handed.load();
  for (int fd : clients) close(fd);
  EXPECT_TRUE(web.Stop(10));
}

}  // namespace
