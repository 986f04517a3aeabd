// server_peers: the server that logs a peer in: it reads one userpass object from the connection,
// answers with a result object, and gives the connection to the peer's buddy record on success.
#pragma once
#include <cstdint>

#include "kernel/i_server.h"
#include "sos/ktext/kresult.h"

class a_ref;
class kstreambase;

// The answers of the peer login (the value of the result object sent back).
enum peer_login_result : int32_t {
  login_ok = 0,
  login_failed = 1,
  login_unknown_user = 22,
  login_wrong_password = 23,
  login_no_password = 24,
  login_already_connected = 26,
};

class server_peers : public server {
 public:
  using base = server;
  kresult Run(k_process* process, a_classmember* method, kdevstream* in, kdevstream* out) override;
};

// Limits on what a peer sends: a login object is at most 64 KiB; chunk nesting at most 16 levels.
inline constexpr uint32_t kLoginObjectLimit = 65536;
inline constexpr int32_t kPeerNestingLimit = 16;

// Reads one "Kobj" chunk from a peer into ref's object: K_FAIL for a missing or wrong tag, K_BADARG for a
// length above limit or nesting deeper than kPeerNestingLimit, the read's or the load's error otherwise.
// The object keeps its class: a chunk of another class (not derived from it) is refused by the load.
[[nodiscard]] kresult read_peer_object(kstreambase* in, a_ref* ref, uint32_t limit);

// The login on a connection (see server_peers::Run). *answer receives the code sent to the peer, or
// -1 when nothing was sent. Returns what Run returns.
[[nodiscard]] kresult run_peer_login(k_process* process, kdevstream* in, kdevstream* out, int32_t* answer);

// The slow-down of failed logins: after the n-th failure in a row from one address the answer waits
// base × 2^(n-1) milliseconds, at most max_ms; a successful login clears the address. Defaults 250
// and 8000; tests make them short.
void set_login_delay(int32_t base_ms, int32_t max_ms);
// The wait the next failure from this address would bring, in milliseconds (for tests).
int32_t login_delay_for(const char* address);
// Records a failure of the address and answers the wait it brings; a null or empty address counts as
// one shared address.
int32_t note_login_failure(const char* address);
void note_login_success(const char* address);

object* server_peers_factory();
// "server_peers" from "server" with the static bool AutoCreateAccounts; K_OK, or K_FAIL.
kresult register_server_peers_class();
