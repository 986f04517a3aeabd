// k_stackframe: one activation of a method body or block in a process, with its own variables.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/kernel.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

class a_class;
class a_classmember;

// Frame serials are unique across threads: each thread takes a run of them at a time and gives them
// out in order, without a locked add per activation.
namespace frame_serials {
extern thread_local constinit uint64_t next;
extern thread_local constinit uint64_t end;
uint64_t take_run();  // the first serial of a new run for this thread
inline uint64_t take() { return next != end ? next++ : take_run(); }
}  // namespace frame_serials

// The list holds the frame's variables (a_ref, owned).
class k_stackframe : public kobjlist {
 public:
  k_stackframe(object* obj, a_classmember* member, int32_t index);
  ~k_stackframe() override;
  k_stackframe(const k_stackframe&) = delete;
  k_stackframe& operator=(const k_stackframe&) = delete;

  // The frame's own variables, then the static variables of its member record; exact names.
  a_ref* FindVariable(const char* name);
  a_ref* CreateVariable(const char* class_name, const char* name, uint8_t dims, const char* file, int line);
  a_ref* AddVariable(object* obj, const char* name, const char* file, int line);
  // A frame that has ended lets go of its variables and its object, as its destructor would, and may
  // then be begun again for another activation (processes keep a few for their next calls).
  void End() {
    if (GetCount() > 0) Clear();
    if (held) ReleaseHeld();
    else this_ref.Detach();  // the name stays "this", and the type is kept for this_class (see AttachThis)
    obj = nullptr;
    member = nullptr;
    index = 0;
  }
  void Begin(object* o, a_classmember* m, int32_t i) {
    serial = frame_serials::take();
    obj = o;
    member = m;
    index = i;
    if (obj) HoldThis();
  }

  // Tells one activation from every other, also of a frame kept and begun again: a path resolved for
  // this activation stays resolved while its serial and the names epoch are unchanged.
  uint64_t GetSerial() const { return serial; }

  // The frame's "this": this_ref, attached to the frame's object; null when the frame has no object.
  // A frame begun on an object of a plain class counts the object itself and attaches this_ref only
  // when "this" is asked for (the object's count is the same either way).
  a_ref* This() {
    if (held) AttachHeld();
    return this_ref.IsAttached() ? &this_ref : nullptr;
  }

  kstring tag{"stackframe"};
  object* obj = nullptr;
  a_classmember* member = nullptr;
  int32_t index = 0;
  a_ref this_ref{A_REF_HERE};

 private:
  void AttachThis(object* o);
  // An object of the class this_class names is counted here, and this_ref attached to it on demand;
  // any other is attached at once, which works out this_class for the next activation.
  void HoldThis() {
    if (obj->GetClass() == this_class && this_class) {
      obj->AddRef();
      held = obj;
      return;
    }
    AttachThis(obj);
  }
  void AttachHeld();
  // Lets the counted object go as this_ref would let it go (a_ref::ReleaseMember).
  void ReleaseHeld() {
    object* o = held;
    if (!o) return;
    held = nullptr;
    if (kernel_deleted_object(o)) return;  // the kernel's end deleted it already
    if (o->WatchesReferences()) o->ReferenceDropped(&this_ref);
    if (!o->GetClass()) o->DropRef();
    else if (o->DropRef() <= 0) DropLast(o);  // kcounted::ReleaseRef, its common case inline
  }
  // The rest of kcounted::ReleaseRef for a count that fell below 1: the owner list deletes the object.
  [[gnu::noinline]] static void DropLast(object* o);

  uint64_t serial = 0;
  // The class whose objects have this_ref's type as their type name (plain objects, not arrays):
  // a frame begun again on such an object keeps the type instead of working it out anew.
  // Class records are left out: their reference lists them with the kernel on attaching.
  const a_class* this_class = nullptr;
  // The object counted by the frame while this_ref is not attached to it (see This).
  object* held = nullptr;
};
