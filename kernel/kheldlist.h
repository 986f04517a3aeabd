// kheldlist: an ordered list of objects, each held by a counted reference for as long as it is listed.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"

// Keeps the objects (for walks and for the calls that fill a list) and their references (so an object
// cannot go while listed) in step: an object is listed exactly while its reference is held. Walks read
// `for (gadget* g : held)`. Not locked: the owner's lock covers it, as for its other lists.
template <class T>
class kheldlist {
 public:
  kheldlist() = default;
  kheldlist(const kheldlist&) = delete;
  kheldlist& operator=(const kheldlist&) = delete;

  // Appends the object with a reference of that name: K_OK, K_EXISTS when it is listed already,
  // K_BADARG for none, K_NOMEM when either entry cannot be stored (then nothing is added).
  kresult Add(T* object, const char* ref_name) {
    if (!object) return K_BADARG;
    if (Contains(object)) return K_EXISTS;
    const kresult r = add_member_ref(&refs, object, ref_name, A_REF_HERE);
    if (r != K_OK) return r;
    if (objects.AddLast(kslot(object)) != K_OK) {
      refs.RemoveAndDelete(refs.Items()[refs.GetCount() - 1]);
      return K_NOMEM;
    }
    return K_OK;
  }
  // Unlists the object and lets its reference go: K_OK, or K_NOTFOUND when it is not listed.
  kresult Remove(T* object) {
    if (!object || objects.Remove(kslot(object)) != K_OK) return K_NOTFOUND;
    for (a_ref* r : kitems<a_ref>(refs))
      if (r->member == object) {
        refs.RemoveAndDelete(kslot(r));
        break;
      }
    return K_OK;
  }
  void Clear() {
    objects.Clear();
    refs.Clear();
  }
  // Clears, handing each reference to let_go first (a dying owner lets them go without touching what
  // they name).
  void Forget(void (*let_go)(a_ref* r)) {
    objects.Clear();
    for (a_ref* r : kitems<a_ref>(refs)) let_go(r);
    refs.Clear();
  }

  // Hands every object with its reference over to the end of other, leaving this list empty (a pass
  // that works through the list while new entries arrive).
  void MoveInto(kheldlist* other) {
    for (T* o : kitems<T>(objects)) other->objects.AddLast(kslot(o));
    while (auto* r = static_cast<kcounted*>(refs.RemoveFirst())) other->refs.Adopt(r);
    objects.Clear();
  }

  bool Contains(const T* object) const {
    for (T* o : kitems<T>(objects))
      if (o == object) return true;
    return false;
  }
  int32_t Count() const { return objects.GetCount(); }
  T* At(int32_t i) const { return i >= 0 && i < objects.GetCount() ? kitem<T>(objects.Items()[i]) : nullptr; }
  typename kitems<T>::iterator begin() const { return kitems<T>(objects).begin(); }
  typename kitems<T>::iterator end() const { return kitems<T>(objects).end(); }

  // The two halves for the calls that fill an object list and a reference list together (a gadget's
  // CollectAtPoint, an array's ListObjects): they append to both in step.
  klist* Objects() { return &objects; }
  kobjlist* References() { return &refs; }
  // The objects as a plain list, for the calls that read one.
  const klist& List() const { return objects; }

 private:
  klist objects;
  kobjlist refs;
};
