// buddy: a known peer, and the buddy directory the peer login consults.
#include "kernel/i_buddy.h"

#include <sys/random.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_connect_how.h"
#include "kernel/i_stream.h"
#include "kernel/kheldlist.h"
#include "kernel/k_options.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/ksha256.h"
#include "sos/ktext/ktext.h"

namespace {

// The directory. The references are made once and live as long as the program: the kernel's
// teardown deletes the objects, so they must never be released after it.
struct directory {
  // Guards the making and listing of the directory; each buddy's connection has a lock of its own.
  mutex lock;
  a_ref* list = nullptr;
  a_ref* own = nullptr;
};

directory& dir() {
  // Initialised once even if several threads arrive together, and held by pointer so that no
  // destructor runs at exit.
  static directory* d = new directory();
  return *d;
}

// Atomic because it may be changed while another thread hashes; a new value affects later records
// only, as each record states its own count.
std::atomic<uint32_t> hash_iterations{60000};

}  // namespace

buddy::buddy() = default;

// Let go here because lock_ is declared after streem_ and so is destroyed first; the stream is
// released while the lock still exists.
buddy::~buddy() { streem_.Release(); }

// Takes no lock itself. Null before open_buddy_directory has run and whenever the reference is no
// longer attached.
array* get_buddy_list() {
  a_ref* r = dir().list;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

object* get_own_buddy() {
  a_ref* r = dir().own;
  return r && r->IsAttached() ? r->member : nullptr;
}

// Each reference is stored only once its construction succeeded, so a failed call can be repeated
// and makes just what is still missing.
kresult open_buddy_directory() {
  directory& d = dir();
  scopedlock hold(&d.lock);
  if (!d.list) {
    auto* r = new (std::nothrow) a_ref(A_REF_HERE);
    if (!r) return K_NOMEM;
    const kresult res = r->Construct("buddy", "buddies", 1, A_REF_HERE);
    if (res != K_OK) {
      delete r;
      return res;
    }
    d.list = r;
  }
  if (!d.own) {
    auto* r = new (std::nothrow) a_ref(A_REF_HERE);
    if (!r) return K_NOMEM;
    const kresult res = r->Construct("buddy", "me", 0, A_REF_HERE);
    if (res != K_OK) {
      delete r;
      return res;
    }
    d.own = r;
  }
  return K_OK;
}

kresult lock_buddy_list(scopedlock* lock) {
  // The list is checked before locking, so on K_BADARG the caller's scoped lock is left as it was.
  if (!lock || !get_buddy_list()) return K_BADARG;
  lock->Acquire(&dir().lock);
  return K_OK;
}

kresult snapshot_buddies(kobjlist* refs, klist* out, object*** items, int32_t* count) {
  if (!refs || !out || !items || !count) return K_BADARG;
  scopedlock hold;
  if (lock_buddy_list(&hold) != K_OK) return K_BADARG;
  array* list = get_buddy_list();
  void** raw = nullptr;
  int32_t n = 0;
  kresult r = list->ListObjects(out, &raw, &n, nullptr);
  if (r != K_OK) return r;
  refs->Clear();
  // The references are taken while the lock is still held, so the caller can go on using the
  // buddies through them after the lock ends.
  for (object* buddy : kitems<object>(*out)) {
    auto* held = new (std::nothrow) a_ref(A_REF_HERE);
    if (!held) return K_NOMEM;
    if (held->Attach(buddy, "b") != K_OK || refs->Adopt(held) != K_OK) return K_NOMEM;
  }
  if (refs->GetCount() != out->GetCount()) return K_EMPTY;
  *items = reinterpret_cast<object**>(raw);
  *count = n;
  return n > 0 ? K_OK : K_EMPTY;
}

object* find_buddy(const char* name, a_ref* out) {
  if (!name || !*name || !out) return nullptr;
  kheldlist<object> buddies;
  object** items = nullptr;
  int32_t count = 0;
  // Names are compared on a snapshot, without holding the directory lock taken for it. The
  // returned object is backed by out, since the snapshot's own references end with this function.
  if (snapshot_buddies(buddies.References(), buddies.Objects(), &items, &count) != K_OK) return nullptr;
  for (int32_t i = 0; i < count; i++) {
    kstring its;
    if (items[i]->GetMemberString("ItsName", &its, "") != K_OK) continue;
    if (compare_text_nocase(its.GetText(), name) != 0) continue;
    if (out->Attach(items[i], "buddy") == K_OK) return items[i];
  }
  return nullptr;
}

object* create_buddy(a_ref* ref) {
  if (!ref) return nullptr;
  // Held from the name search to the append, so two callers cannot pick the same name. find_buddy
  // takes this lock again on the same thread, so the mutex has to allow that.
  scopedlock hold;
  if (lock_buddy_list(&hold) != K_OK) return nullptr;
  array* list = get_buddy_list();
  char name[32] = {};
  bool free_name = false;
  // With buddy_0 and buddy_1 taken, n reaches 2 and name stays "buddy_2" when the loop ends. A gap
  // left by a removed buddy is filled first; after buddy_9998 the search gives up.
  for (int n = 0; n <= 9998 && !free_name; n++) {
    std::snprintf(name, sizeof name, "buddy_%d", n);
    a_ref probe(A_REF_HERE);
    free_name = find_buddy(name, &probe) == nullptr;
  }
  if (!free_name) return nullptr;
  object* b = list->CreateElement("buddy", 0);
  if (!b) return nullptr;
  b->SetMemberString("ItsName", name);
  kstring user;
  if (kernel_info_text(11, &user) == K_OK && user.HasText()) b->SetMemberString("MyName", user.GetText());
  // From here on only the default connection entry is prepared; if a part of it is missing, the
  // buddy is still returned without it.
  a_ref* how_ref = b->FindMember("HowToConnect");
  auto* how_list = how_ref && how_ref->IsAttached() ? dynamic_cast<array*>(how_ref->member) : nullptr;
  object* how = how_list ? how_list->CreateElement("connect_how", 0) : nullptr;
  if (auto* ch = dynamic_cast<connect_how*>(how)) {
    a_class* arg_class = ch->GetConnectArgClass();
    // The prompt is text, so it is set only when the connect argument is a kind of string.
    if (arg_class && arg_class->DerivesFrom("string")) {
      a_ref work(A_REF_HERE);
      if (work.Construct(arg_class->GetName(), "work", 0, A_REF_HERE) == K_OK) {
        work.member->SetText("<enter the IP address of this buddy, e.g. 192.168.0.2:8080>");
        ch->SetMember("ConnectArg", work.member);
      }
    }
  }
  ref->Attach(b, "buddy");
  return b;
}

bool buddy_is_connected(object* b) {
  auto* bd = dynamic_cast<buddy*>(b);
  if (!bd) return false;
  // Keeps buddy_attach_stream from replacing the stream between the lookup and the question
  // whether it is connected.
  scopedlock hold(&bd->ConnectionLock());
  auto* s = bd->Connection().IsAttached() ? dynamic_cast<stream*>(bd->Connection().member) : nullptr;
  return s && s->IsConnected();
}

kresult buddy_attach_stream(object* b, object* stream_object) {
  auto* bd = dynamic_cast<buddy*>(b);
  auto* s = dynamic_cast<stream*>(stream_object);
  if (!bd || !s) return K_BADARG;
  scopedlock hold(&bd->ConnectionLock());
  // A stream that is not connected is refused before Attach, so the buddy keeps the connection it
  // had.
  if (!s->IsConnected()) return K_BADARG;
  return bd->Connection().Attach(s, "streem");
}

// 0 is raised to 1, so a record is never made with no iterations.
void set_password_hash_iterations(uint32_t iterations) { hash_iterations.store(iterations < 1 ? 1 : iterations); }

kresult buddy_set_password(object* b, const char* plain) {
  if (!b || !plain) return K_BADARG;
  std::string text;
  // On failure the member is not touched, and the old password stays valid.
  if (make_password_record(plain, std::strlen(plain), hash_iterations.load(), &text) != 0) return K_FAIL;
  return b->SetMemberString("Password", text.c_str());
}

// A wrong password is still K_OK, with *equal false; callers must test both the result and *equal.
kresult check_stored_password(const char* stored, const char* given, bool* equal) {
  if (!stored || !given || !equal) return K_BADARG;
  return check_password_record(stored, given, std::strlen(given), equal) == 0 ? K_OK : K_FAIL;
}

object* buddy_factory() { return new (std::nothrow) buddy(); }

kresult register_buddy_classes() {
  a_class* up = register_class("userpass", "object", object_factory);
  if (!up) return K_FAIL;
  up->AddProperty("string", "User", 0, nullptr, false, false, false);
  up->AddProperty("string", "Password", 0, nullptr, false, false, false);
  a_class* b = register_class("buddy", "object", buddy_factory);
  if (!b) return K_FAIL;
  b->AddProperty("string", "ItsName", 0, nullptr, false, false, false);
  b->AddProperty("string", "MyName", 0, nullptr, false, false, false);
  b->AddProperty("string", "Password", 0, nullptr, false, false, false);
  // The dimension count of 1 makes this member an array, which create_buddy relies on when it
  // casts it and adds the first connect_how.
  b->AddProperty("connect_how", "HowToConnect", 1, nullptr, false, false, false);
  return K_OK;
}
