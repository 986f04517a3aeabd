// Tests of the TCP socket stream and the HTTP pieces: address parsing, serving, the non-blocking
// primitives, the response writer, the client, and the test-page server seen by curl.
#include "kernel/socketstream.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "kernel/i_http.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/tests/kernel_net_fixture.h"
#include "tests/support/testsupport.h"

namespace {

TEST(SocketAddress, HostPortAndDottedQuad) {
  kstring host;
  int32_t port = 0;
  EXPECT_TRUE(parse_host_port("host:80", 0, &host, &port));
  EXPECT_STREQ(host.GetText(), "host");
  EXPECT_EQ(port, 80);
  EXPECT_TRUE(parse_host_port("host", 8080, &host, &port));
  EXPECT_EQ(port, 8080);
  // Both ends of the port range are refused, 0 as well as 65535. A bare "host" fails here because
  // the default port is 0, while the same text passed above with 8080. The null outputs show that
  // a caller may ask for the check alone.
  for (const char* bad : {":80", "host:0", "host:65535", "host", "", "host:8x", "host:-1"})
    EXPECT_FALSE(parse_host_port(bad, 0, nullptr, nullptr)) << bad;
  EXPECT_FALSE(parse_host_port(nullptr, 80, nullptr, nullptr));

  int32_t quad = 0;
  for (const char* bad : {"0.1.2.3", "1.2.3", "1.2.3.", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", ""})
    EXPECT_EQ(parse_dotted_quad(bad, &quad), K_FAIL) << bad;
  ASSERT_EQ(parse_dotted_quad("10.0.0.1", &quad), K_OK);
  // The address is kept in network order, so its parts are compared byte by byte in memory;
  // comparing the integer would depend on the host's byte order.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&quad);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], 1);
}

TEST(SocketStream, ServeRefusesBadPortsAtOnceAndConnectNeedsAPort) {
  nettest::setup();
  socketstream s;
  for (const char* bad : {"0", "70000", "", "65535", "12ab", ":80"}) EXPECT_EQ(s.Serve(nullptr, bad), K_FAIL) << bad;
  EXPECT_EQ(s.Connect("127.0.0.1"), K_BADARG);
  EXPECT_EQ(s.Connect(""), K_BADARG);
  // A host name of 256 characters fails with K_FAIL, whereas a missing port above is K_BADARG.
  EXPECT_EQ(s.ConnectTo(std::string(256, 'a').c_str(), 80, 1), K_FAIL);
  EXPECT_FALSE(s.IsOpen());
}

// A plain loopback listener for the client side of the tests.
struct raw_listener {
  int fd = -1;
  int port = 0;
  // The zeroed sin_port makes bind pick a free port, and getsockname reads back which one it was.
  // Checks in here have to be EXPECT, since ASSERT returns a value-less return that a constructor
  // does not allow.
  raw_listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The system completes handshakes for queued connections by itself, so a test can connect
    // first and call accept_one afterwards on the same thread.
    EXPECT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~raw_listener() { close(fd); }
  int accept_one() { return accept(fd, nullptr, nullptr); }
};

TEST(SocketStream, ReadSomeOnQuietAndClosedConnections) {
  nettest::setup();
  raw_listener server;
  socketstream s;
  ASSERT_EQ(s.ConnectTo("127.0.0.1", server.port, 5), K_OK);
  const int peer = server.accept_one();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(s.IsOpen());
  kstring remote;
  EXPECT_EQ(s.GetAttributes()->Get("StreamRemoteAddress", &remote), K_OK);
  EXPECT_STREQ(remote.GetText(), "127.0.0.1");

  char buffer[16];
  // Starts at -1 so that the 0 expected below must have been written by ReadSome.
  int32_t count = -1;
  EXPECT_EQ(s.ReadSome(buffer, sizeof buffer, &count), K_OK);  // quiet: nothing yet
  EXPECT_EQ(count, 0);
  ASSERT_EQ(write(peer, "abc", 3), 3);
  // A quiet connection also answers K_OK, so the wait has to ask for count > 0 as well.
  ASSERT_TRUE(nettest::wait_for([&] { return s.ReadSome(buffer, sizeof buffer, &count) == K_OK && count > 0; }, 5));
  EXPECT_EQ(std::string(buffer, size_t(count)), "abc");
  EXPECT_EQ(s.WriteSome("xy", 2, &count), K_OK);
  EXPECT_EQ(count, 2);
  close(peer);
  // Quiet and closed both give a count of 0; only the result tells them apart. The peer closes
  // with "xy" unread, which on Linux can reset the connection instead of ending it normally, so
  // any result but K_OK is accepted.
  ASSERT_TRUE(nettest::wait_for([&] { return s.ReadSome(buffer, sizeof buffer, &count) != K_OK; }, 5));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s.Close(), K_OK);
  EXPECT_EQ(s.GetSocket(), -1);
  EXPECT_EQ(s.ReadSome(buffer, sizeof buffer, &count), K_FAIL);
}

TEST(SocketStream, ConnectToAClosedPortFails) {
  nettest::setup();
  int port = 0;
  {
    // The inner scope closes the listener before the connect, leaving a port number that was just
    // valid but has nobody listening.
    raw_listener gone;
    port = gone.port;
  }
  socketstream s;
  EXPECT_EQ(s.ConnectTo("127.0.0.1", port, 2), K_FAIL);
  EXPECT_EQ(s.GetSocket(), -1);
}

TEST(HttpResponse, HeaderLinesForBothCacheModes) {
  const struct {
    const char* type;
    int32_t max_age;
    const char* expect;
  } cases[] = {
      {nullptr, 0,
       "HTTP/1.1 200 OK\r\nServer-Name: windows qx7 (v0.960)\r\nContent-Type: application/octet-stream\r\n"
       "Content-Length: 5\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\nhello"},
      {"text/plain", 3600,
       "HTTP/1.1 200 OK\r\nServer-Name: windows qx7 (v0.960)\r\nContent-Type: text/plain\r\n"
       "Content-Length: 5\r\nCache-Control: public, max-age=3600, must-revalidate\r\n\r\nhello"},
  };
  for (const auto& c : cases) {
    kstring body("hello"), out;
    ASSERT_EQ(http_write_response(&out, &body, c.type, c.max_age), K_OK);
    EXPECT_EQ(std::string(out.GetText(), size_t(out.GetLength())), c.expect);
  }
  kstring out;
  EXPECT_EQ(http_write_response(&out, nullptr, "", 0), K_FAIL);
}

// http_get against canned responses sent by a plain loopback server: what was asked, and what body
// each way of giving (or not giving) a length yields.
TEST(HttpGet, RequestAndBodyLengths) {
  nettest::setup();
  // 100 bytes over the cap, so a body cut at the cap differs in length from one read whole.
  const std::string big(kHttpBodyCap + 100, 'z');
  const struct {
    std::string response;
    // Result and body length are checked separately because a failed get can still leave a partial
    // body: a length of 10 with only "abc" sent gives K_FAIL and 3 bytes.
    int32_t result;
    size_t body;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", K_OK, 4},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", K_FAIL, 3},        // cut short
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", K_OK, 0},          // an empty body
      {"HTTP/1.0 200 OK\r\nContent-Length: 00\r\n\r\nabc", K_OK, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc", K_FAIL, 3},        // bad length: the cap
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc", K_FAIL, 3},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 2\r\n\r\n" + big, K_OK, kHttpBodyCap},
      {"HTTP/1.0 200 OK\r\n\r\n" + big, K_OK, kHttpBodyCap},                  // no length: the cap
      {"HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'h') + "\r\n\r\nabc", K_FAIL, 0},  // header too long
  };
  for (const auto& c : cases) {
    raw_listener server;
    // Filled by the peer thread and read here only after join, so it needs no lock.
    std::string request;
    std::thread peer([&] {
      const int fd = server.accept_one();
      char buffer[4096];
      // The request may arrive in several reads, so the blank line is searched for in all the text
      // gathered so far.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      size_t at = 0;
      while (at < c.response.size()) {
        // The client may stop reading early, as with the oversized header; MSG_NOSIGNAL turns the
        // resulting broken pipe into an error return instead of a signal that would end the test
        // program.
        const ssize_t n = send(fd, c.response.data() + at, c.response.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
      }
      // Ends the sending side only, so that the client sees the end of a short body at once while
      // this side can still read.
      shutdown(fd, SHUT_WR);
      // Waits for the client to close. Closing with unread input could reset the connection and
      // lose response bytes still on their way.
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    });
    socketstream conn;
    conn.SetTimeout(2);
    ASSERT_EQ(conn.ConnectTo("127.0.0.1", server.port, 5), K_OK);
    http_headers headers;
    kstring body;
    EXPECT_EQ(http_get("example.org", "/doc.txt", &headers, &body, &conn), c.result) << c.response.substr(0, 60);
    EXPECT_EQ(size_t(body.GetLength()), c.body) << c.response.substr(0, 60);
    (void)conn.Close();
    // The peer's last loop ends when the client closes, so the join has to come after
    // conn.Close().
    peer.join();
    EXPECT_EQ(request,
              "GET /doc.txt HTTP/1.0\r\nAccept: */*\r\nAccept-Language: en-ca\r\nUser-Agent: qx7\r\n"
              "Host: example.org\r\nConnection: Keep-Alive\r\n\r\n");
  }
  http_headers headers;
  kstring body;
  socketstream conn;
  // conn was never connected: an empty host and null headers must each give K_FAIL.
  EXPECT_EQ(http_get("", "/", &headers, &body, &conn), K_FAIL);
  EXPECT_EQ(http_get("h", "/", nullptr, &body, &conn), K_FAIL);
}

TEST(HttpServer, CurlSeesTheTestPageExactly) {
  nettest::setup();
  ASSERT_TRUE(qx7test::have_tool("curl"));
  nettest::listener web("http");
  ASSERT_NE(web.port(), 0);
  std::string out, err;
  // "-D -" puts the response headers on standard output ahead of the body, so out holds the whole
  // response in order.
  ASSERT_EQ(qx7test::run_tool({"curl", "-s", "-D", "-", "--max-time", "20",
                               "http://127.0.0.1:" + web.port_text() + "/"},
                              &out, &err),
            0)
      << err;
  EXPECT_EQ(out,
            "HTTP/1.1 200 OK\r\nServer-Name: windows qx7 (v0.960)\r\nContent-Type: text/html\r\n"
            "Content-Length: 39\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n"
            "<html><body><h1>Test</h1></body></html>");
  EXPECT_TRUE(web.Stop());
  EXPECT_EQ(web.result(), K_OK);
}

}  // namespace
