// ptrarray and ownedarray: contiguous arrays of object pointers in a heap block. A ptrarray only refers
// to its items; an ownedarray owns them and deletes them when cleared or destroyed.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"

class ptrarray : public heapbuffer {
 public:
  // Compare function of Sort: pointers to two item slots; negative, 0 or positive.
  using compare_function = int (*)(const void* a, const void* b);

  ptrarray() = default;
  ~ptrarray() override;

  // Virtual operations in their fixed order. Items are compared by identity.
  virtual void Clear();                           // count 0; items are not deleted
  virtual kresult Push(rootobject* item);         // VX_NOMEM for null or when the block cannot grow
  virtual rootobject* First();
  virtual rootobject* Last();
  virtual rootobject* PopFirst();
  virtual rootobject* PopLast();
  virtual kresult Remove(rootobject* item);       // first occurrence; VX_NOTFOUND when not there
  virtual kresult Delete(rootobject* item);       // Remove, then delete; VX_NOTFOUND when not there
  virtual kresult DeleteAll();                    // deletes every item in order; count 0
  virtual bool Contains(rootobject* item);
  virtual int32_t IndexOf(rootobject* item);      // -1 when not there
  virtual kresult MoveToFront(rootobject* item);
  virtual kresult MoveUp(rootobject* item);       // swap with the item before it
  virtual kresult MoveDown(rootobject* item);     // swap with the item after it
  virtual kresult MoveToBack(rootobject* item);
  virtual void Reverse();
  virtual void Sort(compare_function compare);

  // Push; when that fails the item is deleted and 28 returned. VX_FAIL for a null item.
  kresult PushOrDelete(rootobject* item);

  uint64_t GetCount() const { return count_; }
  rootobject** GetItems() const { return reinterpret_cast<rootobject**>(data_); }
  // The item at index, or null when out of range.
  rootobject* At(uint64_t index) const { return index < count_ ? GetItems()[index] : nullptr; }

 protected:
  uint64_t Find(rootobject* item) const;  // index, or count when not there
  uint64_t count_ = 0;
};

class ownedarray : public ptrarray {
 public:
  ownedarray() = default;
  ~ownedarray() override;  // deletes every item, then the block
  void Clear() override;  // DeleteAll
};

// The array's item block and count: VX_BADARG for a null argument, VX_END when the array is empty, else
// VX_OK.
kresult array_items(const ptrarray* array, rootobject*** items, uint64_t* count);
