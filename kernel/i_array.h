// array: the kernel's typed list of objects; every script value declared with dimensions is one.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class array : public object {
 public:
  using base = object;
  array();
  ~array() override;

  bool IsType(const char* type) override;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  [[nodiscard]] kresult LoadMembers(kchunk* node) override;
  [[nodiscard]] kresult SaveMembers(kstreambase* out, klist* saved) override;
  a_ref* GetElement(int32_t index) override;
  kresult GetBaseType(kstring* out, uint8_t* dims) override;
  int32_t CollectByType(klist* visited, klist* out, const char* type) override;
  kresult TestAndClearModifiedMembers(klist* visited, bool* changed) override;
  // Element class by name and dimension count: 9 empty name or dims 0, 17 unknown class.
  virtual kresult SetElementClass(const char* class_name, uint8_t dims);
  // True when the type name is the class name itself rather than the element type.
  virtual bool IsTypedByClass();

  // Deletes every element reference (the value text is left alone).
  void Clear();
  // Appends a new reference to obj, which must be of the element type: K_BADARG, K_NOMEM or the attach error.
  kresult AddObject(object* obj);
  // A new element of the class and dimensions, which must be of the element type; null on failure.
  object* CreateElement(const char* class_name, uint8_t dims);
  // Deletes the element reference holding obj: 8 empty array, 7 not found.
  kresult Remove(object* obj);
  a_ref* FindRef(object* obj);
  // out (and refs, new references named "e<index>" that the caller deletes) receive every attached
  // element in order: K_BADARG, K_EMPTY, K_FAIL.
  kresult ListObjects(klist* out, void*** items, int32_t* count, klist* refs);
  kresult MoveToFront(object* obj);
  kresult MoveUp(object* obj);
  kresult MoveDown(object* obj);
  kresult MoveToBack(object* obj);
  void Sort(int (*compare)(const void*, const void*));
  [[nodiscard]] kresult ParseElementType(kstring* name, uint8_t* dims);

  kobjlist& Elements() { return elements; }
  a_class* GetElementClass() const { return element_class; }
  uint8_t GetDimensions() const { return dimensions; }
  // The element type as a type text: the class's name, with "[]" for every dimension past the first.
  const char* GetElementType() const;

 protected:
  [[nodiscard]] kresult LoadElements(kchunk* kmbr);

  kobjlist elements;
  a_class* element_class = nullptr;
  uint8_t dimensions = 1;
  // The type text only when it is more than the element class's name (several dimensions): most arrays
  // hold one dimension, and a text of their own would take a heap block each.
  klazy<kstring> element_type;  // "CLASS[]…" of an array of arrays; never made for one dimension
};

object* array_factory();
kresult register_array_class();
