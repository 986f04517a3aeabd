// k_stackframe: one activation of a method body or block in a process, with its own variables.
#include "kernel/k_stackframe.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/i_object.h"
#include "kernel/kitem.h"
#include "kernel/kresult.h"

namespace {
std::atomic<uint64_t> frame_serials{0};
uint64_t next_serial() { return frame_serials.fetch_add(1, std::memory_order_relaxed) + 1; }
}  // namespace

k_stackframe::k_stackframe(object* o, a_classmember* m, int32_t i) : obj(o), member(m), index(i) {
  WatchNames();
  serial = next_serial();
  if (obj) AttachThis();
}

k_stackframe::~k_stackframe() {
  Clear();
  this_ref.Release();
}

void k_stackframe::End() {
  Clear();
  this_ref.Detach();  // the name stays "this", and the type is kept for this_class (see AttachThis)
  obj = nullptr;
  member = nullptr;
  index = 0;
}

void k_stackframe::Begin(object* o, a_classmember* m, int32_t i) {
  serial = next_serial();
  obj = o;
  member = m;
  index = i;
  if (obj) AttachThis();
}

// The type of "this" is the object's type name, as for any reference attached untyped. For an object
// of the class the type was last worked out for, it is that class's name again.
void k_stackframe::AttachThis() {
  const a_class* c = obj->GetClass();
  const bool keep = c && c == this_class && std::strcmp(this_ref.GetType(), c->GetName()) == 0;
  if (!keep) this_ref.Untype();
  (void)this_ref.Attach(obj, "this");
  if (!keep)
    this_class = c && !dynamic_cast<array*>(obj) && std::strcmp(this_ref.GetType(), c->GetName()) == 0 ? c : nullptr;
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
