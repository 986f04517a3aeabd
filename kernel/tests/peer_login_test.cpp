// Tests of the peer login and the buddy directory: answers to a Python client speaking the protocol
// with hand-built chunk bytes, refused input, the slow-down of failures, buddy naming and connect_how.
#include "kernel/i_server_peers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/i_buddy.h"
#include "kernel/i_connect_how.h"
#include "kernel/i_server_stdio.h"
#include "sos/ktext/kresult.h"
#include "kernel/tests/kernel_net_fixture.h"
#include "tests/support/testsupport.h"

namespace {

void setup() {
  nettest::setup();
  set_login_delay(1, 8);
  set_password_hash_iterations(1000);
  ASSERT_EQ(open_buddy_directory(), K_OK);
}

// The buddy with this name, made when missing.
object* buddy_named(const char* name, const char* password) {
  a_ref found(A_REF_HERE);
  object* b = find_buddy(name, &found);
  if (!b) {
    b = create_buddy(&found);
    if (!b) return nullptr;
    EXPECT_EQ(b->SetMemberString("ItsName", name), K_OK);
  }
  if (password) {
    EXPECT_EQ(buddy_set_password(b, password), K_OK);
  }
  return b;
}

TEST(PeerLogin, PythonClientGetsTheAnswersAndRefusedInputGetsNone) {
  setup();
  object* alice = buddy_named("alice", "s3cret-pw");
  ASSERT_NE(alice, nullptr);
  kstring stored;
  ASSERT_EQ(alice->GetMemberString("Password", &stored, ""), K_OK);
  EXPECT_EQ(std::string(stored.GetText()).rfind("pbkdf2-sha256$1000$", 0), 0u);  // never the password itself
  EXPECT_EQ(std::string(stored.GetText()).find("s3cret-pw"), std::string::npos);

  nettest::listener peers("server_peers");
  ASSERT_NE(peers.port(), 0);
  std::string out, err;
  ASSERT_EQ(qx7test::run_tool({"python3", qx7test::source_path("kernel/tests/data/net/peer_login_client.py"),
                               peers.port_text()},
                              &out, &err),
            0)
      << err;
  EXPECT_EQ(out,
            "no-password result 24\n"
            "unknown-user result 22\n"
            "wrong-password result 23\n"
            "oversized none\n"
            "malformed none\n"
            "too-deep none\n"
            "other-class none\n"
            "empty-user none\n"
            "good result 0\n"
            "already-connected result 26\n"
            "connected-wrong-password result 23\n"
            "after-drop result 0\n");
  // Every refused connection was closed; the good one went to alice, who holds it until let go.
  EXPECT_FALSE(peers.Stop(2));
  EXPECT_EQ(peers.object()->Listener().LiveConnections(), 1);
  ASSERT_TRUE(dynamic_cast<buddy*>(alice)->Connection().IsAttached());
  {
    scopedlock hold(&dynamic_cast<buddy*>(alice)->ConnectionLock());
    (void)dynamic_cast<buddy*>(alice)->Connection().Release();
  }
  EXPECT_TRUE(peers.Stop());
}

TEST(PeerLogin, FailuresSlowDownPerAddressAndASuccessClearsThem) {
  set_login_delay(10, 50);
  EXPECT_EQ(login_delay_for("10.0.0.9"), 10);
  EXPECT_EQ(note_login_failure("10.0.0.9"), 10);
  EXPECT_EQ(note_login_failure("10.0.0.9"), 20);
  EXPECT_EQ(note_login_failure("10.0.0.9"), 40);
  EXPECT_EQ(note_login_failure("10.0.0.9"), 50);  // capped
  EXPECT_EQ(login_delay_for("10.0.0.9"), 50);
  EXPECT_EQ(login_delay_for("10.0.0.8"), 10);     // another address is not slowed
  note_login_success("10.0.0.9");
  EXPECT_EQ(login_delay_for("10.0.0.9"), 10);
  set_login_delay(1, 8);
}

TEST(PeerLogin, StoredPasswordChecks) {
  setup();
  a_ref b(A_REF_HERE);
  ASSERT_EQ(b.Construct("buddy", "b", 0, A_REF_HERE), K_OK);
  ASSERT_EQ(buddy_set_password(b.member, "right-one"), K_OK);
  kstring stored;
  ASSERT_EQ(b.member->GetMemberString("Password", &stored, ""), K_OK);
  bool equal = false;
  EXPECT_EQ(check_stored_password(stored.GetText(), "right-one", &equal), K_OK);
  EXPECT_TRUE(equal);
  EXPECT_EQ(check_stored_password(stored.GetText(), "right-onE", &equal), K_OK);
  EXPECT_FALSE(equal);
  // A clear text, a damaged hash or an absurd iteration count can not be checked.
  for (const char* bad : {"right-one", "pbkdf2-sha256$1000$zz$00", "pbkdf2-sha256$0$00$00", "",
                          "pbkdf2-sha256$99999999999$0011$0011"})
    EXPECT_EQ(check_stored_password(bad, "right-one", &equal), K_FAIL) << bad;
}

TEST(BuddyDirectory, NamesLookupAndConnectHow) {
  setup();
  // Names are found without regard to case; new buddies take the first free "buddy_<n>".
  a_ref r(A_REF_HERE);
  object* first = create_buddy(&r);
  ASSERT_NE(first, nullptr);
  kstring name;
  ASSERT_EQ(first->GetMemberString("ItsName", &name, ""), K_OK);
  a_ref again(A_REF_HERE);
  EXPECT_EQ(find_buddy(name.GetText(), &again), first);
  ASSERT_NE(buddy_named("BUDDY_1", nullptr), nullptr);
  a_ref third(A_REF_HERE);
  object* b = create_buddy(&third);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetMemberString("ItsName", &name, ""), K_OK);
  EXPECT_STREQ(name.GetText(), "buddy_2");
  EXPECT_EQ(find_buddy("", &again), nullptr);
  EXPECT_FALSE(buddy_is_connected(b));

  // The new buddy has one way to connect: a tcpip stream and a placeholder address text.
  a_ref* how_ref = b->FindMember("HowToConnect");
  auto* how_list = how_ref ? dynamic_cast<array*>(how_ref->member) : nullptr;
  ASSERT_NE(how_list, nullptr);
  ASSERT_EQ(how_list->Elements().GetCount(), 1);
  auto* how = dynamic_cast<connect_how*>(how_list->GetElement(0)->member);
  ASSERT_NE(how, nullptr);
  a_class* stream_class = how->GetStreamClass();
  ASSERT_NE(stream_class, nullptr);
  EXPECT_STREQ(stream_class->GetName(), "tcpip");
  ASSERT_NE(how->GetMember("ConnectArg"), nullptr);
  EXPECT_TRUE(how->GetMember("ConnectArg")->IsType("string"));

  for (const char* name_given : {"stream", "no_such_class", "object"}) {
    a_class* c = how->SetStreamType(name_given);
    ASSERT_NE(c, nullptr) << name_given;
    EXPECT_STREQ(c->GetName(), "tcpip") << name_given;
  }
  EXPECT_STREQ(how->GetConnectArgClass()->GetName(), "string");
}

// Bytes of a login object as a peer sends them.
std::string chunk(const std::string& tag, const std::string& body) {
  std::string out = tag;
  const uint32_t n = uint32_t(body.size());
  for (int i = 0; i < 4; i++) out += char((n >> (8 * i)) & 0xff);
  out += body;
  if (n & 1) out += '\0';
  return out;
}

std::string login_bytes(const std::string& user, const std::string& password) {
  auto text = [](const std::string& name, const std::string& value) {
    return chunk("Kobj", chunk("Kcls", "string") + chunk("Knam", name) + (value.empty() ? "" : chunk("Kval", value)));
  };
  return chunk("Kobj", chunk("Kcls", "userpass") + chunk("Kmbr", text("User", user) + text("Password", password)));
}

// Sends the bytes on a new loopback connection and returns all that comes back until the server
// closes the connection (or 20 s pass).
std::string exchange(int port, const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, size_t(n));
  }
  close(fd);
  return got;
}

// The answer object a server sends, read whole; empty when the connection closes or falls silent first.
std::string read_answer(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    if (got.size() >= 8) {
      uint32_t n = 0;
      for (int i = 3; i >= 0; i--) n = n << 8 | uint8_t(got[4 + size_t(i)]);
      if (got.size() >= 8 + size_t(n)) return got;
    }
    const ssize_t r = recv(fd, buffer, sizeof buffer, 0);
    if (r <= 0) return std::string();
    got.append(buffer, size_t(r));
  }
}

// Peers that trickle a login a byte at a time, and peers whose logins fail again and again (their
// answers come later and later), hold no worker thread: 50 good logins that come and go meanwhile are
// all answered, long before the hostile peers' request time is up. Each lane of good clients logs in
// as one buddy, whose earlier (closed) connection each login replaces.
TEST(PeerLogin, TricklingAndFailingPeersDoNotStallGoodLogins) {
  setup();
  set_login_delay(250, 8000);
  std::vector<object*> good;
  for (int i = 0; i < 7; i++) good.push_back(buddy_named(("good" + std::to_string(i)).c_str(), "good-pw"));
  nettest::listener peers("server_peers");
  ASSERT_NE(peers.port(), 0);
  int answered = 0;
  std::chrono::milliseconds longest{0};
  {
    nettest::hostile_peers hostile(peers.port(), 8, login_bytes("good5", "good-pw"), 8, login_bytes("good6", "wrong"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every hostile peer is connected
    longest = nettest::come_and_go(
        50,
        [&](int lane) {
          const int fd = nettest::connect_loopback(peers.port(), 20);
          if (fd < 0) return false;
          const std::string login = login_bytes("good" + std::to_string(lane), "good-pw");
          const bool sent = send(fd, login.data(), login.size(), MSG_NOSIGNAL) == ssize_t(login.size());
          const std::string answer = sent ? read_answer(fd) : std::string();
          close(fd);
          // The result object with code 0 (stored as "0" or without a value).
          const std::string zero("Kval\x01\0\0\0" "0", 9);
          return answer.find("result") != std::string::npos &&
                 (answer.find("Kval") == std::string::npos || answer.find(zero) != std::string::npos);
        },
        &answered);
    EXPECT_GT(hostile.attempts(), 0);
  }
  set_login_delay(1, 8);
  EXPECT_EQ(answered, 50);
  EXPECT_LT(longest, std::chrono::seconds(socketstream::kRequestSeconds) / 2);
  // A hostile peer's login may still be finishing on a worker (it attaches its stream under the buddy's
  // lock): the connections are let go under the same lock.
  for (object* b : good) {
    auto* bd = dynamic_cast<buddy*>(b);
    scopedlock hold(&bd->ConnectionLock());
    (void)bd->Connection().Release();
  }
  EXPECT_TRUE(peers.Stop());
}

TEST(PeerLogin, NetworkConsoleOnlyAfterALogin) {
  setup();
  ASSERT_EQ(register_server_stdio_class(), K_OK);
  ASSERT_NE(buddy_named("carol", "carols-pw"), nullptr);
  nettest::listener console("server_stdio");
  const std::string dashes = "--------------------------------\n";

  // Commands without a login: nothing runs, nothing is answered, the connection is closed.
  EXPECT_EQ(exchange(console.port(), "new int\nhelp\nquit\n"), "");
  // A wrong password: the login's answer, then the connection is closed without a console.
  std::string got = exchange(console.port(), login_bytes("carol", "wrong") + "help\nquit\n");
  EXPECT_NE(got.find("Kcls"), std::string::npos);
  EXPECT_EQ(got.find("help [classname]"), std::string::npos);
  // The right one: the answer object, then the console answers until "quit" and closes.
  got = exchange(console.port(), login_bytes("carol", "carols-pw") + "help\nquit\n");
  const size_t console_at = got.find("help [classname]\n" + dashes);
  ASSERT_NE(console_at, std::string::npos) << got;
  EXPECT_EQ(got.substr(0, 4), "Kobj");
  EXPECT_EQ(got.size(), console_at + std::string("help [classname]\n").size() + dashes.size());
  EXPECT_TRUE(console.Stop());
}

}  // namespace
