// buddy: a known peer of this installation, and the buddy directory the peer login consults (the
// buddy list, the own buddy and the lock that guards the list).
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

class array;
class klist;
class kobjlist;

// Members ItsName, MyName, Password (the salted hash of what the peer must send) and HowToConnect
// (connect_how[]); the peer's connected stream is held in the reference "streem" under the buddy's
// own lock.
class buddy : public object {
 public:
  using base = object;
  buddy();
  ~buddy() override;

  a_ref& Connection() { return streem_; }
  mutex& ConnectionLock() { return lock_; }

 private:
  a_ref streem_{A_REF_HERE};
  mutex lock_;
};

// The directory's globals: the list (an array of buddy, made by open_buddy_directory) and the own buddy.
array* get_buddy_list();
object* get_own_buddy();
// Makes the buddy list and the own buddy when they do not exist yet; K_OK, or the construction's error.
[[nodiscard]] kresult open_buddy_directory();
// Attaches the scoped lock to the buddy lock; K_BADARG when the lock or the list is missing.
kresult lock_buddy_list(scopedlock* lock);
// Under the buddy lock: the buddies into out, one reference "b" per buddy into refs (which owns
// them); K_OK, K_EMPTY for an empty list, K_BADARG for a missing argument or list, else the listing's error.
kresult snapshot_buddies(kobjlist* refs, klist* out, object*** items, int32_t* count);
// The first buddy whose ItsName equals name without regard to case, attached to out; null when none.
object* find_buddy(const char* name, a_ref* out);
// Appends a new buddy named "buddy_<n>" (the first free n) with one connect_how; null on failure.
object* create_buddy(a_ref* ref);
bool buddy_is_connected(object* b);
// Under the buddy's lock, attaches a connected stream as the buddy's connection; K_BADARG otherwise.
[[nodiscard]] kresult buddy_attach_stream(object* b, object* stream_object);

// Stored passwords: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Stores the salted hash of
// plain in the buddy's Password member; K_OK, K_BADARG for a missing argument, or the member's error.
[[nodiscard]] kresult buddy_set_password(object* b, const char* plain);
// Compares a password a peer sent with a stored hash in constant time: K_OK and *equal set, or K_FAIL when
// the stored text is no hash this kernel can check.
[[nodiscard]] kresult check_stored_password(const char* stored, const char* given, bool* equal);
// Iterations of new hashes (60000 unless changed; tests lower it).
void set_password_hash_iterations(uint32_t iterations);

object* buddy_factory();
// "userpass" (User, Password) and "buddy" from "object" with their members; K_OK, or K_FAIL. Safe to call
// again (declarations that exist are kept).
kresult register_buddy_classes();
