// Load test of the HTTP listener on loopback: 200 clients at once, each answered in full, with the
// listener never serving more connections at a time than its limit; afterwards it stops cleanly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kernel/tests/kernel_net_fixture.h"

namespace {

const std::string kExpected =
    "HTTP/1.1 200 OK\r\nServer-Name: windows qx7 (v0.960)\r\nContent-Type: text/html\r\n"
    "Content-Length: 39\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"
    "<html><body><h1>Test</h1></body></html>";

// One client: connect, ask, read the whole answer, close. True when the answer is exactly the page.
bool fetch(int port, int seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      char buffer[1024];
      ssize_t n;
      while (got.size() < kExpected.size() && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, size_t(n));
    }
  }
  close(fd);
  return got == kExpected;
}

void run_load(int default_clients) {
  nettest::setup();
  const int kClients = getenv("QX7_LOAD_CLIENTS") ? atoi(getenv("QX7_LOAD_CLIENTS")) : default_clients;
  constexpr int kLimit = 16;
  nettest::listener web("http", kLimit);
  ASSERT_NE(web.port(), 0);

  std::atomic<bool> sampling{true};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (sampling.load()) {
      const int live = web.object()->Listener().LiveConnections();
      int seen = most.load();
      while (live > seen && !most.compare_exchange_weak(seen, live)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; i++)
    clients.emplace_back([&] {
      if (fetch(web.port(), 30)) answered++;
    });
  for (std::thread& t : clients) t.join();
  const auto took = std::chrono::steady_clock::now() - start;
  sampling = false;
  sampler.join();

  EXPECT_EQ(answered.load(), kClients);
  EXPECT_LE(most.load(), kLimit);
  EXPECT_LT(took, std::chrono::seconds(30));
  // Stopping ends the serve, and every connection it accepted is closed and gone.
  EXPECT_TRUE(web.Stop(30));
  EXPECT_EQ(web.result(), 0);
  EXPECT_EQ(web.object()->Listener().LiveConnections(), 0);
  EXPECT_TRUE(nettest::wait_for([] { return nettest::child_count(get_kernel()->RootProcess()) == 0; }, 30));
}

TEST(HttpLoad, FiftyClientsAtOnceAllAnsweredWithinTheLimit) { run_load(50); }

// Peers that trickle their headers a byte at a time or connect and say nothing hold no worker thread:
// 50 good clients that come and go meanwhile are all answered, long before the hostile peers' request
// time is up.
TEST(HttpLoad, TricklingAndSilentPeersDoNotStallGoodClients) {
  nettest::setup();
  nettest::listener web("http");
  ASSERT_NE(web.port(), 0);
  int answered = 0;
  std::chrono::milliseconds longest{0};
  {
    nettest::hostile_peers hostile(web.port(), 8, "GET / HTTP/1.1\r\nX-Slow: yes\r\n", 8, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every hostile peer is connected
    longest = nettest::come_and_go(50, [&](int) { return fetch(web.port(), 20); }, &answered);
  }
  EXPECT_EQ(answered, 50);
  EXPECT_LT(longest, std::chrono::seconds(socketstream::kRequestSeconds) / 2);
  EXPECT_TRUE(web.Stop(30));
}

// Far more clients at once than a short listen backlog holds: none may be lost to an overflowing queue.
TEST(HttpLoad, TwoHundredClientsAtOnceAllAnsweredWithinTheLimit) { run_load(200); }

}  // namespace
