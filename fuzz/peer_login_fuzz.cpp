// Fuzz target: the peer login reading a login object from a connection and deciding its answer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_buddy.h"
#include "kernel/i_connect_how.h"
#include "kernel/i_object.h"
#include "kernel/i_server.h"
#include "kernel/i_server_peers.h"
#include "kernel/i_stream.h"
#include "kernel/k_process.h"
#include "kernel/kdevstream.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"

namespace {

// A connection over memory: reads the input, then fails (the peer closed); writes are kept.
class memory_device : public kdevstream {
 public:
  // Keeps the pointer, not a copy, so the input must outlive the device.
  memory_device(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool IsOpen() override { return true; }
  // Hands out at most what is left, so a read can be short. With 10 bytes of input and n = 8, the
  // calls give 8, then 2, then K_FAIL with a count of 0.
  kresult ReadSome(void* dst, int32_t n, int32_t* count) override {
    *count = 0;
    if (at_ >= size_) return K_FAIL;
    const size_t take = std::min(size_ - at_, size_t(n));
    std::memcpy(dst, data_ + at_, take);
    at_ += take;
    *count = int32_t(take);
    return K_OK;
  }
  // Drops the bytes and reports all n as written, so the login meets no short or failed write.
  kresult WriteSome(const void*, int32_t n, int32_t* count) override {
    *count = n;
    return K_OK;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

object* value_factory() { return object_factory(); }

void setup() {
  static bool done = [] {
    start_fuzz_kernel("peer_login_fuzz");
    // Each class is registered only if the kernel does not have it yet, bases first, because every
    // later line names the class before it as its parent.
    if (!find_class("primitive")) register_class("primitive", "object", nullptr)->is_abstract = true;
    if (!find_class("string")) register_class("string", "primitive", value_factory);
    if (!find_class("scripttoken")) register_class("scripttoken", "string", value_factory);
    if (!find_class("classname")) register_class("classname", "scripttoken", value_factory);
    if (!find_class("classname_stream")) register_class("classname_stream", "classname", value_factory);
    (void)declare_stream_methods();
    (void)register_server_class();
    (void)register_server_peers_class();
    (void)register_connect_how_class();
    // No delay and a single hash iteration keep each input quick. Both are set before
    // buddy_set_password below, so the count is already in force when the password is set.
    set_login_delay(0, 0);
    set_password_hash_iterations(1);
    (void)open_buddy_directory();
    a_ref r(A_REF_HERE);
    // The reference r ends with this lambda; later inputs reach the buddy by name through
    // find_buddy.
    if (object* b = create_buddy(&r)) {
      (void)b->SetMemberString("ItsName", "alice");
      (void)buddy_set_password(b, "secret");
    }
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > (1u << 18)) return 0;
  auto* dev = new memory_device(data, size);
  dev->SetTimeout(1);
  // Locals are destroyed in reverse order, so proc goes before conn, whose stream it uses.
  a_ref conn(A_REF_HERE), proc(A_REF_HERE);
  if (conn.Construct("stream", "stream", 0, A_REF_HERE) != K_OK ||
      proc.Construct("process", "process", 0, A_REF_HERE) != K_OK) {
    // No stream has adopted the device yet, so it must be deleted by hand here. After AdoptDevice
    // below this function no longer deletes it.
    delete dev;
    return 0;
  }
  auto* s = dynamic_cast<stream*>(conn.member);
  (void)s->AdoptDevice(dev);
  auto* p = dynamic_cast<k_process*>(proc.member);
  (void)p->stdin_ref.Attach(s, "stdin");
  (void)p->stdout_ref.Attach(s, "stdout");
  // The answer is not examined: a refused login is as good a result as an accepted one.
  int32_t answer = -1;
  (void)run_peer_login(p, dev, dev, &answer);
  // A successful login hands the connection to the buddy; let it go again for the next input.
  a_ref found(A_REF_HERE);
  if (auto* b = dynamic_cast<buddy*>(find_buddy("alice", &found))) (void)b->Connection().Release();
  (void)p->stdin_ref.Release();
  (void)p->stdout_ref.Release();
  return 0;
}
