// keyvalue and keyvalues: an array of named entries whose values are read like members by their keys.
#pragma once
#include <cstdint>

#include "kernel/i_array.h"
#include "sos/ktext/kresult.h"

// One entry: the members Name (string) and Object (object).
class keyvalue : public object {};

class keyvalues : public array {
 public:
  using base = array;
  keyvalues();

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  a_ref* FindMember(const char* name) override;
  // Always keyvalue with one dimension, whatever is asked; K_MISSING when keyvalue is not registered.
  kresult SetElementClass(const char* class_name, uint8_t dims) override;
  bool IsTypedByClass() override;

  // The Object reference of the first entry named key (its element reference into entry); null if none.
  a_ref* Find(const char* key, a_ref** entry);
  // A new entry key -> value; the value, or null (the new entry is removed again).
  object* SetValue(const char* key, object* value);
  // An object of the class (default object) made in ref and stored under key; null on failure.
  object* CreateValue(a_ref* ref, const char* key, const char* class_name, uint8_t dims);
  // Attaches ref to the object stored under key; that object, or null.
  object* AttachValue(const char* key, a_ref* ref);

 private:
  a_ref* FindUnlocked(const char* key, a_ref** entry);
  object* NewEntry(const char* key);  // a keyvalue entry (made by object's factory)
};

object* keyvalues_factory();
kresult register_keyvalues_classes();
