// k_stackframe: one activation of a method body or block in a process, with its own variables.
#include "kernel/k_stackframe.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

namespace {
std::atomic<uint64_t> serials_taken{0};
constexpr uint64_t kSerialRun = 4096;
}  // namespace

thread_local constinit uint64_t frame_serials::next = 0;
thread_local constinit uint64_t frame_serials::end = 0;

uint64_t frame_serials::take_run() {
  next = serials_taken.fetch_add(kSerialRun, std::memory_order_relaxed) + 1;
  end = next + kSerialRun;
  return next++;
}

k_stackframe::k_stackframe(object* o, a_classmember* m, int32_t i) : obj(o), member(m), index(i) {
  WatchNames();
  serial = frame_serials::take();
  if (obj) HoldThis();
}

k_stackframe::~k_stackframe() {
  Clear();
  ReleaseHeld();
  this_ref.Release();
}

// this_ref takes over the frame's count of its object.
void k_stackframe::AttachHeld() {
  object* o = held;
  held = nullptr;
  AttachThis(o);
  o->DropRef();  // this_ref holds it now: the count stays above 0
}

void k_stackframe::DropLast(object* o) {
  if (kobjlist* owner = o->GetOwner()) owner->RemoveAndDelete(o);
}

// The type of "this" is the object's type name, as for any reference attached untyped. For an object
// of the class the type was last worked out for, it is that class's name again.
void k_stackframe::AttachThis(object* o) {
  const a_class* c = o->GetClass();
  const bool keep = c && c == this_class && std::strcmp(this_ref.GetType(), c->GetName()) == 0;
  if (!keep) this_ref.Untype();
  this_ref.Attach(o, "this");
  if (!keep)
    this_class = c && !dynamic_cast<array*>(o) && !o->IsClassRecord() &&
                         std::strcmp(this_ref.GetType(), c->GetName()) == 0
                     ? c
                     : nullptr;
}

a_ref* k_stackframe::FindVariable(const char* name) {
  if (!name || !*name) return nullptr;
  // A frame is worked on by its process's thread alone (the kernel's, or the pool thread it handed a
  // call to); a list shared on purpose has locking on.
  guard g(this);
  for (int32_t i = 0; i < GetCount(); i++) {
    a_ref* r = kitem<a_ref>(Items()[i]);
    if (std::strcmp(r->GetName(), name) == 0) return r;
  }
  if (!member) return nullptr;
  // Static variables and literal constants live with the compiled body.
  kobjlist& statics = member->static_vars;
  for (int32_t i = 0; i < statics.GetCount(); i++) {
    a_ref* r = kitem<a_ref>(statics.Items()[i]);
    if (std::strcmp(r->GetName(), name) == 0) return r;
  }
  return nullptr;
}

a_ref* k_stackframe::CreateVariable(const char* class_name, const char* name, uint8_t dims, const char* file,
                                    int line) {
  if (!obj || !member) return nullptr;
  a_ref* r = new (std::nothrow) a_ref(file, line);
  if (!r) return nullptr;
  if (r->Construct(class_name, name, dims, file, line) != K_OK) {
    delete r;
    return nullptr;
  }
  if (Adopt(r) != K_OK) return nullptr;  // Adopt deleted it
  return r;
}

a_ref* k_stackframe::AddVariable(object* o, const char* name, const char* file, int line) {
  if (!obj || !member || !o) return nullptr;
  a_ref* r = new (std::nothrow) a_ref(file, line);
  if (!r) return nullptr;
  if (r->Attach(o, name) != K_OK) {
    delete r;
    return nullptr;
  }
  if (Adopt(r) != K_OK) return nullptr;  // Adopt deleted it
  return r;
}
