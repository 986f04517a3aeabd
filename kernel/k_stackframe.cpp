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
#include "kernel/kresult.h"

namespace {
std::atomic<uint64_t> frame_serials{0};
// Serials are unique across threads: each thread takes a run of them at a time and gives them out in
// order, without a locked add per activation.
constexpr uint64_t kSerialRun = 4096;
uint64_t next_serial() {
  thread_local uint64_t next = 0;
  thread_local uint64_t end = 0;
  if (next == end) {
    next = frame_serials.fetch_add(kSerialRun, std::memory_order_relaxed) + 1;
    end = next + kSerialRun;
  }
  return next++;
}
}  // namespace

k_stackframe::k_stackframe(object* o, a_classmember* m, int32_t i) : obj(o), member(m), index(i) {
  WatchNames();
  serial = next_serial();
  if (obj) HoldThis();
}

k_stackframe::~k_stackframe() {
  Clear();
  ReleaseHeld();
  this_ref.Release();
}

void k_stackframe::End() {
  if (GetCount() > 0) Clear();
  if (held) ReleaseHeld();
  else this_ref.Detach();  // the name stays "this", and the type is kept for this_class (see AttachThis)
  obj = nullptr;
  member = nullptr;
  index = 0;
}

void k_stackframe::Begin(object* o, a_classmember* m, int32_t i) {
  serial = next_serial();
  obj = o;
  member = m;
  index = i;
  if (obj) HoldThis();
}

// An object of the class this_class names is counted here, and this_ref attached to it on demand;
// any other is attached at once, which works out this_class for the next activation.
void k_stackframe::HoldThis() {
  if (obj->GetClass() == this_class && this_class) {
    obj->AddRef();
    held = obj;
    return;
  }
  AttachThis(obj);
}

// this_ref takes over the frame's count of its object.
void k_stackframe::AttachHeld() {
  object* o = held;
  held = nullptr;
  AttachThis(o);
  o->DropRef();  // this_ref holds it now: the count stays above 0
}

// Lets the counted object go as this_ref would let it go.
void k_stackframe::ReleaseHeld() {
  object* o = held;
  if (!o) return;
  held = nullptr;
  if (kernel_deleted_object(o)) return;  // the kernel's end deleted it already
  if (o->WatchesReferences()) o->ReferenceDropped(&this_ref);
  if (o->GetClass()) o->ReleaseRef();  // the owner list deletes it when the count falls below 1
  else o->DropRef();
}

// The type of "this" is the object's type name, as for any reference attached untyped. For an object
// of the class the type was last worked out for, it is that class's name again.
void k_stackframe::AttachThis(object* o) {
  const a_class* c = o->GetClass();
  const bool keep = c && c == this_class && std::strcmp(this_ref.GetType(), c->GetName()) == 0;
  if (!keep) this_ref.Untype();
  (void)this_ref.Attach(o, "this");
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
