// ptrarray and ownedarray: pushing, removing, moving and sorting item pointers.
#include "sos/vekpix/ptrarray.h"

#include <cstdlib>
#include <cstring>

#include "sos/ktext/kresult.h"

// Keeps an ordered array of item pointers in a growable buffer, with count_ as the number of slots
// in use. Searching, removing and moving build on Find, which returns count_ when the item is
// absent. A plain ptrarray does not delete its items when it is destroyed or cleared, whereas
// ownedarray does both through DeleteAll. Removing an item shifts the later ones down, so the
// order of the rest is kept.
ptrarray::~ptrarray() = default;

uint64_t ptrarray::Find(rootobject* item) const {
  rootobject** items = GetItems();
  for (uint64_t i = 0; i < count_; ++i)
    if (items[i] == item) return i;
  return count_;
}

void ptrarray::Clear() { count_ = 0; }

kresult ptrarray::Push(rootobject* item) {
  if (!item) return VX_NOMEM;
  // Checked before the multiplication below, so that the byte size cannot overflow or pass the
  // buffer's limit.
  if (count_ + 1 > HEAPBUFFER_MAX / sizeof(rootobject*)) return VX_NOMEM;
  // count_ is raised only after the room is there, so a failed Push leaves the contents as they
  // were.
  if (Reserve((count_ + 1) * sizeof(rootobject*)) != VX_OK) return VX_NOMEM;
  GetItems()[count_++] = item;
  return VX_OK;
}

rootobject* ptrarray::First() { return count_ ? GetItems()[0] : nullptr; }

rootobject* ptrarray::Last() { return count_ ? GetItems()[count_ - 1] : nullptr; }

// The item is handed back and not deleted. Each call shifts all remaining pointers, so its cost
// grows with the array, unlike PopLast.
rootobject* ptrarray::PopFirst() {
  if (!count_) return nullptr;
  rootobject** items = GetItems();
  rootobject* item = items[0];
  std::memmove(items, items + 1, (count_ - 1) * sizeof(rootobject*));
  --count_;
  return item;
}

rootobject* ptrarray::PopLast() {
  if (!count_) return nullptr;
  return GetItems()[--count_];
}

kresult ptrarray::Remove(rootobject* item) {
  uint64_t i = Find(item);
  if (i == count_) return VX_NOTFOUND;
  rootobject** items = GetItems();
  std::memmove(items + i, items + i + 1, (count_ - i - 1) * sizeof(rootobject*));
  --count_;
  return VX_OK;
}

// The item leaves the array before its destructor runs. An item that is not in the array is not
// deleted.
kresult ptrarray::Delete(rootobject* item) {
  kresult r = Remove(item);
  if (r != VX_OK) return r;
  delete item;
  return VX_OK;
}

kresult ptrarray::DeleteAll() {
  // Items are taken out one by one so that a destructor that looks at the array sees no deleted item.
  rootobject** items = GetItems();
  // The count and the items pointer are read once, and count_ keeps its old value until the loop
  // ends, so destructors run from here must not add or remove items.
  uint64_t n = count_;
  for (uint64_t i = 0; i < n; ++i) {
    rootobject* item = items[i];
    items[i] = nullptr;
    delete item;
  }
  count_ = 0;
  return VX_OK;
}

bool ptrarray::Contains(rootobject* item) { return item && Find(item) < count_; }

int32_t ptrarray::IndexOf(rootobject* item) {
  uint64_t i = item ? Find(item) : count_;
  return i < count_ ? static_cast<int32_t>(i) : -1;
}

// Moving c in [a, b, c] shifts a and b up over c's old slot and writes c in front, giving [c, a,
// b].
kresult ptrarray::MoveToFront(rootobject* item) {
  uint64_t i = Find(item);
  if (i == count_) return VX_NOTFOUND;
  rootobject** items = GetItems();
  std::memmove(items + 1, items, i * sizeof(rootobject*));
  items[0] = item;
  return VX_OK;
}

// An item already in front stays there, and the call still gives VX_OK.
kresult ptrarray::MoveUp(rootobject* item) {
  uint64_t i = Find(item);
  if (i == count_) return VX_NOTFOUND;
  if (i > 0) {
    rootobject** items = GetItems();
    items[i] = items[i - 1];
    items[i - 1] = item;
  }
  return VX_OK;
}

kresult ptrarray::MoveDown(rootobject* item) {
  uint64_t i = Find(item);
  if (i == count_) return VX_NOTFOUND;
  if (i + 1 < count_) {
    rootobject** items = GetItems();
    items[i] = items[i + 1];
    items[i + 1] = item;
  }
  return VX_OK;
}

kresult ptrarray::MoveToBack(rootobject* item) {
  uint64_t i = Find(item);
  if (i == count_) return VX_NOTFOUND;
  rootobject** items = GetItems();
  std::memmove(items + i, items + i + 1, (count_ - i - 1) * sizeof(rootobject*));
  items[count_ - 1] = item;
  return VX_OK;
}

void ptrarray::Reverse() {
  rootobject** items = GetItems();
  // j is one past the upper slot, which keeps the unsigned arithmetic valid for an empty array.
  // With five items it swaps 0 with 4 and 1 with 3, then stops at the middle.
  for (uint64_t i = 0, j = count_; i + 1 < j; ++i, --j) {
    rootobject* t = items[i];
    items[i] = items[j - 1];
    items[j - 1] = t;
  }
}

// compare receives the addresses of two slots, that is pointers to item pointers. qsort promises
// no order among items that compare equal.
void ptrarray::Sort(compare_function compare) {
  if (count_ < 2 || !compare) return;
  std::qsort(GetItems(), static_cast<size_t>(count_), sizeof(rootobject*), compare);
}

// Takes over the item in either case: when Push fails the item is deleted, so the caller must not
// use it afterwards.
kresult ptrarray::PushOrDelete(rootobject* item) {
  if (!item) return VX_FAIL;
  if (Push(item) != VX_OK) {
    delete item;
    return VX_NOMEM;
  }
  return VX_OK;
}

ownedarray::~ownedarray() { DeleteAll(); }

void ownedarray::Clear() { DeleteAll(); }

// Hands out the array's own storage, not a copy. An empty array gives VX_END, with items and count
// still filled in.
kresult array_items(const ptrarray* array, rootobject*** items, uint64_t* count) {
  if (!array || !items || !count) return VX_BADARG;
  *items = array->GetItems();
  *count = array->GetCount();
  return *count > 0 ? VX_OK : VX_END;
}
