// k_stackframe: one activation of a method body or block in a process, with its own variables.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"

class a_class;
class a_classmember;
class object;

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
  void End();
  void Begin(object* obj, a_classmember* member, int32_t index);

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
  void HoldThis();
  void AttachHeld();
  void ReleaseHeld();

  uint64_t serial = 0;
  // The class whose objects have this_ref's type as their type name (plain objects, not arrays):
  // a frame begun again on such an object keeps the type instead of working it out anew.
  // Class records are left out: their reference lists them with the kernel on attaching.
  const a_class* this_class = nullptr;
  // The object counted by the frame while this_ref is not attached to it (see This).
  object* held = nullptr;
};
