// server_peers: the peer login.
#include "kernel/i_server_peers.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/chunkwriter.h"
#include "kernel/i_buddy.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/kchunk.h"
#include "kernel/kdevstream.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"
#include "kernel/socketstream.h"
#include "sos/ktext/ktext.h"

namespace {

// Failed logins per address. The table is bounded: when it is full it starts again empty, which
// only ever shortens waits.
struct throttle {
  std::mutex lock;
  std::map<std::string, int32_t> failures;
  int32_t base_ms = 250;
  int32_t max_ms = 8000;
};

throttle& the_throttle() {
  static throttle* t = new throttle();
  return *t;
}

constexpr size_t kThrottleEntries = 4096;

int32_t delay_after(const throttle& t, int32_t failures) {
  if (failures < 1) return 0;
  int64_t d = t.base_ms;
  for (int32_t i = 1; i < failures && d < t.max_ms; i++) d *= 2;
  return int32_t(d < t.max_ms ? d : t.max_ms);
}

std::string address_key(const char* address) { return address && *address ? address : "?"; }

bool depth_within(kchunk* node, int32_t level) {
  if (level > kPeerNestingLimit) return false;
  for (int32_t i = 0; i < node->GetCount(); i++)
    if (!depth_within(node->ChildAt(i), level + 1)) return false;
  return true;
}

// The address a connection came from, as the socket stream records it.
std::string remote_address(kdevstream* in) {
  kstring value;
  knamedlist* attributes = in ? in->GetAttributes() : nullptr;
  if (attributes && attributes->Get("StreamRemoteAddress", &value) == K_OK) return value.GetText();
  return std::string();
}

// A login object is whole once its declared length has arrived; anything that is not one is handed on
// at once to be refused.
int32_t login_request_gate(const char* bytes, size_t length) {
  const size_t tag = length < 4 ? length : 4;
  if (std::memcmp(bytes, "Kobj", tag) != 0) return 1;
  if (length < 8) return 0;
  uint32_t declared = 0;
  for (int i = 3; i >= 0; i--) declared = declared << 8 | uint8_t(bytes[4 + i]);
  return declared > kLoginObjectLimit || length - 8 >= declared ? 1 : 0;
}

}  // namespace

void set_login_delay(int32_t base_ms, int32_t max_ms) {
  throttle& t = the_throttle();
  std::lock_guard<std::mutex> hold(t.lock);
  t.base_ms = base_ms < 0 ? 0 : base_ms;
  t.max_ms = max_ms < t.base_ms ? t.base_ms : max_ms;
}

int32_t login_delay_for(const char* address) {
  throttle& t = the_throttle();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.failures.find(address_key(address));
  return delay_after(t, (it == t.failures.end() ? 0 : it->second) + 1);
}

int32_t note_login_failure(const char* address) {
  throttle& t = the_throttle();
  std::lock_guard<std::mutex> hold(t.lock);
  if (t.failures.size() >= kThrottleEntries) t.failures.clear();
  int32_t& n = t.failures[address_key(address)];
  if (n < 1000) n++;
  return delay_after(t, n);
}

void note_login_success(const char* address) {
  throttle& t = the_throttle();
  std::lock_guard<std::mutex> hold(t.lock);
  t.failures.erase(address_key(address));
}

kresult read_peer_object(kstreambase* in, a_ref* ref, uint32_t limit) {
  if (!in || !ref || !ref->IsAttached() || !ref->member) return K_BADARG;
  char tag[4];
  int32_t got = 0;
  if (in->Read(tag, 4, &got) != K_OK || got != 4 || std::memcmp(tag, "Kobj", 4) != 0) return K_FAIL;
  uint32_t length = 0;
  kresult r = read_u32le(in, &length);
  if (r != K_OK) return r;
  if (length > limit || length > 0x7fffffffu) return K_BADARG;
  kstring bytes;
  int32_t written = 0;
  if ((r = bytes.Write(tag, 4, &written)) != K_OK) return r;
  if ((r = write_u32le(&bytes, length)) != K_OK) return r;
  if ((r = bytes.CopyBytes(in, length)) != K_OK) return r;
  bytes.Rewind();  // a text in memory always rewinds
  kchunk root;
  if ((r = root.Parse(&bytes)) != K_OK) return r;
  if (!depth_within(&root, 1)) return K_BADARG;
  return ref->member->LoadFromChunk(&root);
}

kresult run_peer_login(k_process* process, kdevstream* in, kdevstream* out, int32_t* answer) {
  int32_t dummy = -1;
  int32_t& sent = answer ? *answer : dummy;
  sent = -1;
  if (!process || !in || !out) return K_BADARG;
  object* conn_in = process->stdin_ref.IsAttached() ? process->stdin_ref.member : nullptr;
  object* conn_out = process->stdout_ref.IsAttached() ? process->stdout_ref.member : nullptr;
  kdevstream* dev = stream_device_of(conn_in);
  if (!dev || conn_in != conn_out || stream_device_of(conn_out) != dev || dev != in || dev != out) return K_FAIL;

  a_ref login(A_REF_HERE);
  kresult r = login.Construct("userpass", "userpass", 0, A_REF_HERE);
  if (r != K_OK) return r;
  // The login object must arrive whole in time, however steadily a peer trickles it.
  in->SetDeadline(socketstream::kRequestSeconds);
  r = read_peer_object(in, &login, kLoginObjectLimit);
  in->SetDeadline(0);
  if (r != K_OK) return r;
  kstring user, password;
  if ((r = login.member->GetMemberString("User", &user, "")) != K_OK) return r;
  if (!user.HasText()) return K_OK;
  if ((r = login.member->GetMemberString("Password", &password, "")) != K_OK) return r;
  a_ref result(A_REF_HERE);
  if ((r = result.Construct("result", "result", 0, A_REF_HERE)) != K_OK) return r;
  result.member->SetInt(0);

  const std::string from = remote_address(in);
  a_ref found(A_REF_HERE);
  object* peer = nullptr;
  int32_t code = login_ok;
  kstring stored;
  bool equal = false;
  if (!password.HasText()) {
    code = login_no_password;
  } else if (!(peer = find_buddy(user.GetText(), &found))) {
    code = login_unknown_user;
  } else if (peer->GetMemberString("Password", &stored, "") != K_OK ||
             check_stored_password(stored.GetText(), password.GetText(), &equal) != K_OK) {
    code = login_failed;
  } else if (!equal) {
    code = login_wrong_password;
  } else if (buddy_is_connected(peer)) {
    // Only the right password learns that the buddy is connected; a connection whose peer has gone
    // no longer counts and is replaced below.
    code = login_already_connected;
  }
  if (code != login_ok) {
    const int32_t wait = note_login_failure(from.c_str());
    result.member->SetInt(code);
    sent = code;
    // The slow-down is served by the answering thread, never by the worker thread serving this login.
    auto* socket = dynamic_cast<socketstream*>(out);
    if (wait > 0 && socket) {
      kstring answer;
      if ((r = answer.WriteObject(result.member)) != K_OK) return r;
      return socket->AnswerLaterAndClose(answer.GetText(), size_t(answer.GetLength()), wait);
    }
    sleep_ms(wait);
    return out->WriteObject(result.member);
  }
  note_login_success(from.c_str());
  sent = login_ok;
  if (out->WriteObject(result.member) != K_OK) return K_FAIL;
  return buddy_attach_stream(peer, conn_in);
}

kresult server_peers::Run(k_process* process, a_classmember*, kdevstream* in, kdevstream* out) {
  int32_t answer = -1;
  const kresult r = run_peer_login(process, in, out, &answer);
  // A peer that did not log in has nothing more to do here; a logged-in one belongs to its buddy.
  if (answer != login_ok && dynamic_cast<socketstream*>(in)) in->Close();
  return r;
}

object* server_peers_factory() { return new (std::nothrow) server_peers(); }

kresult register_server_peers_class() {
  a_class* c = register_class("server_peers", "server", server_peers_factory);
  if (!c) return K_FAIL;
  c->request_gate = login_request_gate;
  c->AddProperty("bool", "AutoCreateAccounts", 0, nullptr, true, false, false);
  return K_OK;
}
