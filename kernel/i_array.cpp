// array: the kernel's typed list of objects; every script value declared with dimensions is one.
#include "kernel/i_array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/chunkwriter.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "kernel/kname.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "kernel/load_budget.h"
#include "sos/vekpix/mutex.h"

namespace {

// Keeps an ordered list of references to objects and checks new elements against an element type
// made of a class and a dimension count. SetElementClass sets that type and GetElementType gives
// it back as text, one dimension short of the array's own; the adding, creating and loading paths
// test against this text. Scripts come in through CallMethod, which locks the list around adding
// and removing, while stored data comes in through LoadMembers, which sets the type before
// LoadElements builds the elements. Removing an element deletes its reference in the list.
bool derives_from(object* o, const char* type) { return o && o->IsType(type); }

kresult set_element_class_op(object* obj, const char* element_class, uint8_t dims) {
  array* a = dynamic_cast<array*>(obj);
  return a ? a->SetElementClass(element_class, dims) : K_BADARG;
}

// The element is made with 0 dimensions, so CreateElement refuses it with null when this array's
// elements are themselves arrays; that null comes back as K_NOMEM too.
kresult append_constant_op(object* obj, a_class* element_class, const char* text) {
  array* a = dynamic_cast<array*>(obj);
  if (!a || !element_class) return K_BADARG;
  object* e = a->CreateElement(element_class->GetName(), 0);
  if (!e) return K_NOMEM;
  return e->SetText(text ? text : "");
}

// Kernel code holding a plain object pointer reaches arrays through this table, which is why both
// functions cast first and answer K_BADARG for an object that is no array.
const karray_ops the_ops = {set_element_class_op, append_constant_op};

// Text of a decimal count, read whole: false for anything but digits.
bool parse_count(const char* text, int* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The bound of 255 lets LoadMembers narrow the count to uint8_t without loss: "3" passes, "300"
  // and "3x" are refused. A number too large for long is clamped by strtol and so fails here as
  // well.
  if (*end || v < 0 || v > 255) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// A new array is a one-dimensional list of "object". If that class is not registered yet,
// element_class stays null, so IsType answers false and SaveMembers K_BADARG, while GetElementType
// still says "object".
array::array() {
  elements.SetLabel("Element");
  element_class = find_class("object");
}

array::~array() { Clear(); }

// The class is looked up before any field changes, so a failed call leaves the old type in force.
// Elements already in the list are not checked against the new type.
kresult array::SetElementClass(const char* class_name, uint8_t dims) {
  if (!class_name || !*class_name || dims == 0) return K_BADARG;
  a_class* c = find_class(class_name);
  if (!c) return K_NOCLASS;
  element_class = c;
  dimensions = dims;
  // A text left from an earlier type with more dimensions must go, or GetElementType would prefer
  // it to the new class name.
  if (kstring* type = element_type.IfMade()) type->Clear();
  if (dims > 1) {
    kstring& type = element_type.Get();
    type.SetText(c->GetName());
    // Starts at 1 because an element has one dimension fewer than its array: class "buddy" with
    // dims 3 gives "buddy[][]".
    for (int i = 1; i < dims; i++) type.Append("[]");
  }
  return K_OK;
}

const char* array::GetElementType() const {
  if (const kstring* type = element_type.IfMade(); type && type->HasText()) return type->GetText();
  return element_class ? element_class->GetName() : "object";
}

// While this is false, GetBaseType reports the element class and dimensions; a subclass returning
// true gets object's answer instead.
bool array::IsTypedByClass() { return false; }

// Answers two different questions. A name without brackets is tested against the array's own
// class, a name with brackets against the element class and the dimension count.
bool array::IsType(const char* type) {
  if (!type || !*type || !cls || !element_class) return false;
  const bool has_open = std::strchr(type, '[') != nullptr, has_close = std::strchr(type, ']') != nullptr;
  if (!has_open && !has_close) return cls->DerivesFrom(type);
  int opens = 0, closes = 0;
  for (const char* p = type; *p; p++) {
    if (*p == '[') opens++;
    if (*p == ']') closes++;
  }
  // With element class "buddy" and 2 dimensions, "buddy[][]" and "object[][]" match, the latter
  // because buddy derives from object; "buddy[]" fails on the count.
  if (opens != closes || opens != dimensions) return false;
  const char* p = type;
  while (*p == ' ' || *p == '\t') p++;
  const char* e = p;
  while (*e && *e != ' ' && *e != '\t' && *e != '[' && *e != ']') e++;
  // Brackets with no name before them, such as "[]", match nothing.
  if (e == p) return false;
  const std::string name(p, static_cast<size_t>(e - p));
  return element_class->DerivesFrom(name.c_str());
}

// Newest first: each element's objects are then found at the end of the kernel's list of objects, where
// its search starts (oldest first, each element's search passed every newer one: a large array took
// time in the square of its size to let go).
void array::Clear() { (void)elements.RemoveAndDeleteWhere([](void*, void*) { return true; }, nullptr); }

// In an array of several dimensions the element type has brackets itself, so obj must then be an
// array with exactly one dimension fewer.
kresult array::AddObject(object* obj) {
  if (!obj || !obj->IsType(GetElementType())) return K_BADARG;
  return add_member_ref(&elements, obj, nullptr, A_REF_HERE);
}

object* array::CreateElement(const char* class_name, uint8_t dims) {
  if (!class_name || !*class_name) return nullptr;
  a_ref* ref = new (std::nothrow) a_ref(A_REF_HERE);
  if (!ref) return nullptr;
  kstring type_name;
  uint8_t type_dims = 0;
  // The order matters: the object is built on a loose reference, tested against the element type,
  // and appended last. Whichever step fails, the list does not hold the reference yet, so deleting
  // it below is enough.
  if (ref->Construct(class_name, nullptr, dims, A_REF_HERE) != K_OK || !ref->member ||
      parse_type_text(GetElementType(), &type_name, &type_dims) != K_OK ||
      !ref->member->IsTypeWithDims(type_name.GetText(), type_dims) || elements.AddLast(kslot(ref)) != K_OK) {
    delete ref;
    return nullptr;
  }
  return ref->member;
}

// Compares by identity, not by value, and walks the list from the start; the first attached
// reference to obj wins if it was added more than once.
a_ref* array::FindRef(object* obj) {
  if (!obj) return nullptr;
  for (a_ref* r : kitems<a_ref>(elements)) {
    if (r->IsAttached() && r->member == obj) return r;
  }
  return nullptr;
}

kresult array::Remove(object* obj) {
  if (elements.GetCount() == 0) return K_EMPTY;
  a_ref* r = FindRef(obj);
  if (!r) return K_NOTFOUND;
  return elements.RemoveAndDelete(kslot(r));
}

// Elements without an attached object are left out, so the count can be lower than GetSize. On
// failure items stays null and count 0, though out and refs may already be partly filled.
kresult array::ListObjects(klist* out, void*** items, int32_t* count, klist* refs) {
  if (!out || !items || !count) return K_BADARG;
  out->Clear();
  if (refs) refs->Clear();
  *items = nullptr;
  *count = 0;
  void** el = nullptr;
  int32_t n = 0;
  elements.GetItems(&el, &n);
  if (n == 0) return K_EMPTY;
  for (int32_t i = 0; i < n; i++) {
    a_ref* r = kitem<a_ref>(el[i]);
    if (!r->IsAttached() || !r->member) continue;
    if (out->AddLast(kslot(r->member)) != K_OK) return K_NOMEM;
    if (refs) {
      char name[24];
      // The name carries the position in the array, not in out: if element 1 is detached, the
      // names run e0, e2.
      std::snprintf(name, sizeof name, "e%d", static_cast<int>(i));
      a_ref* held = new (std::nothrow) a_ref(A_REF_HERE);
      if (!held) return K_NOMEM;
      if (held->Attach(r->member, name) != K_OK || refs->AddLast(kslot(held)) != K_OK) {
        delete held;
        return K_NOMEM;
      }
    }
  }
  if (refs && refs->GetCount() != out->GetCount()) return K_FAIL;
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

// This and the three moves below act on the first reference to obj and answer K_FAIL when there is
// none.
kresult array::MoveToFront(object* obj) {
  a_ref* r = FindRef(obj);
  return r ? elements.MoveToFront(kslot(r)) : K_FAIL;
}
kresult array::MoveUp(object* obj) {
  a_ref* r = FindRef(obj);
  return r ? elements.MoveUp(kslot(r)) : K_FAIL;
}
kresult array::MoveDown(object* obj) {
  a_ref* r = FindRef(obj);
  return r ? elements.MoveDown(kslot(r)) : K_FAIL;
}
kresult array::MoveToBack(object* obj) {
  a_ref* r = FindRef(obj);
  return r ? elements.MoveToBack(kslot(r)) : K_FAIL;
}

void array::Sort(int (*compare)(const void*, const void*)) {
  if (compare) elements.Sort(compare);
}

kresult array::ParseElementType(kstring* name, uint8_t* dims) {
  return parse_type_text(GetElementType(), name, dims);
}

a_ref* array::GetElement(int32_t index) {
  void** items = nullptr;
  int32_t n = 0;
  elements.GetItems(&items, &n);
  return index >= 0 && index < n ? kitem<a_ref>(items[index]) : nullptr;
}

// Gives the array's full dimensions with the bare class name, unlike ParseElementType, which works
// from the element's type: for buddy[][] this yields "buddy" and 2.
kresult array::GetBaseType(kstring* out, uint8_t* dims) {
  if (IsTypedByClass()) return object::GetBaseType(out, dims);
  if (!cls || !element_class || !out || !dims) return K_BADARG;
  *dims = dimensions;
  return out->SetText(element_class->GetName());
}

int32_t array::CollectByType(klist* visited, klist* out, const char* type) {
  // The array marks itself as visited before descending, which ends the walk when arrays contain
  // each other and keeps a shared object from being collected twice.
  if (!visited || !out || visited->Contains(kslot(this)) || visited->AddLast(kslot(this)) != K_OK) return 0;
  int32_t n = 0;
  for (a_ref* r : kitems<a_ref>(elements)) {
    object* m = r->member;
    if (!r->IsAttached() || !m || visited->Contains(kslot(m)) || !AcceptsMember(m)) continue;
    // A matching member is counted here, then its own members are searched whether it matched or
    // not.
    if (m->IsType(type) && out->AddLast(kslot(m)) == K_OK) n++;
    n += m->CollectByType(visited, out, type);
  }
  return n;
}

kresult array::TestAndClearModifiedMembers(klist* visited, bool* changed) {
  return TestAndClearModifiedList(visited, &elements, changed);
}

kresult array::SaveMembers(kstreambase* out, klist* saved) {
  if (!out || !element_class) return K_BADARG;
  char dep[8];
  std::snprintf(dep, sizeof dep, "%i", static_cast<int>(dimensions));
  // LoadMembers cannot read an array back without these two chunks, so the first write error stops
  // the rest.
  kresult r = write_text_chunk(out, "Kdep", dep);
  if (r == K_OK) r = write_text_chunk(out, "Kacl", element_class->GetName());
  if (r == K_OK) r = SaveObjectList(out, &elements, saved);
  return r;
}

kresult array::LoadMembers(kchunk* node) {
  if (!node) return K_BADARG;
  // The old elements go before anything is checked, so a refused load leaves the array empty but
  // with its former element type.
  Clear();
  kchunk* kdep = node->FindChild("Kdep");
  kchunk* kacl = node->FindChild("Kacl");
  kstring dep, acl;
  int dims = 0;
  if (!kdep || kdep->GetBody(&dep) != K_OK || !parse_count(dep.GetText(), &dims) || dims < 1) return K_FAIL;
  if (!kacl || kacl->GetBody(&acl) != K_OK || !acl.HasText() || !find_class(acl.GetText())) return K_FAIL;
  kresult r = SetElementClass(acl.GetText(), static_cast<uint8_t>(dims));
  if (r != K_OK) return r;
  kchunk* kmbr = node->FindChild("Kmbr");
  // The member list is optional: without it the array is valid and empty.
  return kmbr ? LoadElements(kmbr) : K_OK;
}

// One element per stored object, in order. A stored class outside the element type is refused before
// an object of it is made; an element that fails to load is dropped.
kresult array::LoadElements(kchunk* kmbr) {
  kstring type_name;
  uint8_t type_dims = 0;
  // This is the type of one element, so type_dims is 0 for a one-dimensional array and higher when
  // the elements are arrays.
  if (ParseElementType(&type_name, &type_dims) != K_OK) return K_FAIL;
  for (int32_t i = 0; kchunk* child = kmbr->ChildAt(i); ++i) {
    if (load_budget::SpentOnThisThread()) break;  // the load is refused: nothing more is read
    if (std::strcmp(child->GetTag(), "Kobj") != 0) continue;
    kchunk* kcls = child->FindChild("Kcls");
    kstring stored;
    if (!kcls || kcls->GetBody(&stored) != K_OK) continue;
    a_class* sc = find_class(stored.GetText());
    if (!sc || sc->is_abstract) continue;
    a_ref* ref = nullptr;
    if (type_dims == 0) {
      // The stored class may be a subclass of the element type, and the object is then made as
      // that subclass.
      if (!sc->DerivesFrom(type_name.GetText()) || !may_load_into(sc, type_name.GetText())) continue;
      ref = new_member_ref(&elements, stored.GetText(), nullptr, 0, A_REF_HERE);
    } else {
      if (!sc->DerivesFrom("array")) continue;
      // A nested array is made from this array's own element type; the stored class only has to
      // derive from array.
      ref = new_member_ref(&elements, type_name.GetText(), nullptr, type_dims, A_REF_HERE);
    }
    if (!ref || !ref->member) continue;
    // The type is tested again after loading because a nested array's LoadMembers takes its
    // element class and dimensions from the chunk and may have turned into another type.
    if (ref->member->LoadFromChunk(child) != K_OK || !ref->member->IsTypeWithDims(type_name.GetText(), type_dims))
      elements.RemoveAndDelete(kslot(ref));
  }
  // Skipped and dropped elements do not make the load fail; they show only in the element count.
  return K_OK;
}

object* array::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  // The hash only picks the case. Each case compares the name itself, so another name with the
  // same hash falls through to object's handling.
  switch (method->NameHash()) {
    case kname("GetSize"):
      if (method->Is("GetSize")) return SetIntOutput(output, elements.GetCount());
      break;
    case kname("IsType"):
      if (method->Is("IsType")) return SetBoolOutput(output, input && IsType(input->GetText()));
      break;
    case kname("AddFirst"):
    case kname("AddLast"):
      if (method->Is("AddFirst") || method->Is("AddLast")) {
        scopedlock lock;
        // Held until the case returns, so AddFirst's append and its move to the front are one step
        // to others taking this lock.
        elements.Lock(&lock);
        if (!element_class) return SetResultOutput(output, K_MISSING);
        if (!derives_from(input, GetElementType())) return SetResultOutput(output, K_NOCLASS);
        a_ref* ref = new (std::nothrow) a_ref(A_REF_HERE);
        if (!ref) return SetResultOutput(output, K_NOMEM);
        int32_t r = ref->Attach(input, nullptr);
        if (r == K_OK) r = elements.AddLast(kslot(ref));
        else {
          delete ref;
          return SetResultOutput(output, r);
        }
        if (r != K_OK) {
          // The list did not take the reference, so it still belongs to this call.
          delete ref;
          return SetResultOutput(output, r);
        }
        if (method->Is("AddFirst")) elements.MoveToFront(kslot(ref));
        return SetResultOutput(output, K_OK);
      }
      break;
    case kname("RemoveFirst"):
    case kname("RemoveLast"):
      if (method->Is("RemoveFirst") || method->Is("RemoveLast")) {
        scopedlock lock;
        elements.Lock(&lock);
        if (elements.GetCount() == 0) return SetResultOutput(output, K_EMPTY);
        void* item = method->Is("RemoveFirst") ? elements.RemoveFirst() : elements.RemoveLast();
        if (!item) return SetResultOutput(output, K_NOTFOUND);
        // RemoveFirst and RemoveLast hand the reference over to the caller, which must delete it.
        // The script gets a result code, not the removed object.
        delete kitem<a_ref>(item);
        return SetResultOutput(output, K_OK);
      }
      break;
    case kname("PeekFirst"):
    case kname("PeekLast"):
      if (method->Is("PeekFirst") || method->Is("PeekLast")) {
        scopedlock lock;
        elements.Lock(&lock);
        if (!element_class) return SetResultOutput(output, K_MISSING);
        if (!derives_from(input, GetElementType())) return SetResultOutput(output, K_NOCLASS);
        // What a peek gives is not settled: the call goes on to object, which does not answer it.
        return base::CallMethod(process, method, input, output);
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

object* array_factory() { return new (std::nothrow) array(); }

kresult register_array_class() {
  a_class* c = register_class("array", "object", array_factory);
  if (!c) return K_FAIL;
  set_array_record(c, &the_ops);
  c->AddMethod("int", "GetSize", "object", "input", false);
  for (const char* name : {"AddFirst", "AddLast", "RemoveFirst", "RemoveLast", "PeekFirst", "PeekLast"})
    c->AddMethod("result", name, "object", "input", false);
  return K_OK;
}
