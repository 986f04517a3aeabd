// Shared set-up of the network tests: the kernel, stand-ins for value classes not built yet, the
// network classes, and a listener on a free loopback port serving a given server class.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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
#include "kernel/kresult.h"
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
    t_->ServedStream().Release();
    t_->ServerObject().Release();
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

}  // namespace nettest
