// keyvalue and keyvalues: an array of named entries whose values are read like members by their keys.
#include "kernel/i_keyvalues.h"

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/kname.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

// Keeps named values as an array of keyvalue entries, each holding a Name and an Object, and lets
// a value be read as if it were a member called by its key. Lookups go through FindUnlocked, which
// scans the elements in order; Find takes the elements lock around it, while the script methods
// hold that lock themselves for their whole step. New entries start in NewEntry, and SetValue then
// attaches the value. The keyvalue class must be registered before an array is constructed, or its
// element class is not set.
keyvalues::keyvalues() { keyvalues::SetElementClass(nullptr, 1); }

kresult keyvalues::SetElementClass(const char*, uint8_t) {
  if (!find_class("keyvalue")) return K_MISSING;
  return array::SetElementClass("keyvalue", 1);
}

bool keyvalues::IsTypedByClass() { return true; }

// The caller holds the elements lock. Keys compare case-sensitively. An entry without an attached
// Object is passed over and the scan goes on, so a later entry of the same name can still answer.
// On a miss, *entry is left as it was.
a_ref* keyvalues::FindUnlocked(const char* key, a_ref** entry) {
  if (!key || !*key) return nullptr;
  for (a_ref* r : kitems<a_ref>(elements)) {
    if (!r->IsAttached() || !r->member || !r->member->IsType("keyvalue")) continue;
    a_ref* name_ref = r->member->object::FindMember("Name");
    a_ref* value_ref = r->member->object::FindMember("Object");
    if (!name_ref || !name_ref->IsAttached() || !name_ref->member || !name_ref->member->IsType("string")) continue;
    if (std::strcmp(name_ref->member->GetText(), key) != 0) continue;
    if (!value_ref || !value_ref->IsAttached()) continue;
    if (entry) *entry = r;
    return value_ref;
  }
  return nullptr;
}

a_ref* keyvalues::Find(const char* key, a_ref** entry) {
  scopedlock lock;
  elements.Lock(&lock);
  return FindUnlocked(key, entry);
}

a_ref* keyvalues::FindMember(const char* name) { return Find(name, nullptr); }

object* keyvalues::NewEntry(const char* key) {
  object* e = CreateElement("keyvalue", 0);
  if (!e) return nullptr;
  // An entry that cannot be named is taken out again, since no lookup could find it.
  if (e->SetMemberString("Name", key) != K_OK) {
    Remove(e);
    return nullptr;
  }
  return e;
}

// Does not look for an existing key: a second call with the same key adds a second entry, and
// lookups return whichever comes first in the array.
object* keyvalues::SetValue(const char* key, object* value) {
  if (!key || !*key || !value) return nullptr;
  object* e = NewEntry(key);
  if (!e) return nullptr;
  a_ref* slot = e->object::FindMember("Object");
  if (!slot || slot->Attach(value, "Object") != K_OK) {
    Remove(e);
    return nullptr;
  }
  return value;
}

object* keyvalues::CreateValue(a_ref* ref, const char* key, const char* class_name, uint8_t dims) {
  if (!ref) return nullptr;
  const char* c = class_name && *class_name ? class_name : "object";
  // The object is built in ref first and then shared with the new entry. If storing fails, for
  // instance on an empty key, ref is released so that the caller is not left holding an unstored
  // object.
  if (ref->Construct(c, c, dims, A_REF_HERE) != K_OK || !SetValue(key, ref->member)) {
    ref->Release();
    return nullptr;
  }
  return ref->member;
}

object* keyvalues::AttachValue(const char* key, a_ref* ref) {
  a_ref* found = Find(key, nullptr);
  // For an unknown key Attach is not reached, so ref keeps what it held.
  if (!ref || !found || !found->member || ref->Attach(found->member, nullptr) != K_OK) return nullptr;
  return found->member;
}

object* keyvalues::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("CheckValue"):
      if (method->Is("CheckValue")) {
        scopedlock lock;
        elements.Lock(&lock);
        return SetResultOutput(output, input && FindUnlocked(input->GetText(), nullptr) ? K_OK : K_NOTFOUND);
      }
      break;
    case kname("RemoveValue"):
      if (method->Is("RemoveValue")) {
        scopedlock lock;
        elements.Lock(&lock);
        a_ref* entry = nullptr;
        // Removal needs the element's own reference, which entry receives, not the Object
        // reference that is returned. One entry goes per call; a duplicate key stays findable.
        if (!input || !FindUnlocked(input->GetText(), &entry)) return SetResultOutput(output, K_NOTFOUND);
        return SetResultOutput(output, elements.RemoveAndDelete(kslot(entry)));
      }
      break;
    case kname("GetValue"):
      if (method->Is("GetValue")) {
        scopedlock lock;
        elements.Lock(&lock);
        if (!input || !input->GetText()[0]) return nullptr;
        a_ref* entry = nullptr;
        if (FindUnlocked(input->GetText(), &entry)) return entry->member;
        // Unlike CheckValue, GetValue adds to the array on a miss: the script receives a new entry
        // carrying the name, whose Object it can then fill. A hit also returns the entry, not the
        // value inside it.
        return NewEntry(input->GetText());
      }
      break;
  }
  return base::CallMethod(process, method, input, output);
}

object* keyvalues_factory() { return new (std::nothrow) keyvalues(); }

kresult register_keyvalues_classes() {
  a_class* kv = register_class("keyvalue", "object", nullptr);
  if (!kv) return K_FAIL;
  // FindUnlocked, NewEntry and SetValue look these two members up by the same literal names, so a
  // rename must change them together.
  kv->AddProperty("string", "Name", 0, nullptr, false, false, false);
  kv->AddProperty("object", "Object", 0, nullptr, false, false, false);
  a_class* c = register_class("keyvalues", "array", keyvalues_factory);
  if (!c) return K_FAIL;
  c->AddMethod("result", "CheckValue", "string", "key", false);
  c->AddMethod("keyvalue", "GetValue", "string", "key", false);
  c->AddMethod("result", "RemoveValue", "string", "key", false);
  return K_OK;
}
