// klist: pointer list operations.
#include "kernel/klist.h"

#include <cstdlib>
#include <cstring>

#include "sos/ktext/kresult.h"

// Keeps item pointers packed at the front of one growable block, with count_ as the number of
// slots in use. Operations such as AddFirst take the mutex through guard and then call others that
// take it again, so the mutex has to be re-entrant. FindIndex, Append and RemoveAt do the slot
// work without locking. Changes to the items go through Touched, which moves the counters this
// list was marked for, so that answers kept from earlier searches can be recognised as stale.
std::atomic<uint64_t> klist::names_epoch_{0};
// Starts at 1: an answer kept with count 0 (never worked out) is never taken for a good one.
std::atomic<uint64_t> klist::shapes_epoch_{1};

klist::klist(bool locking) : locking_(locking) {}

klist::~klist() = default;

void klist::Lock(scopedlock* lock) {
  if (lock) lock->Acquire(&mutex_);
}

int32_t klist::FindIndex(void* item) const {
  void** items = Items();
  for (int32_t i = 0; i < count_; ++i)
    if (items[i] == item) return i;
  return -1;
}

// The index must be in 0 to count_ - 1; callers establish that first. Removing index 1 of five
// items moves 5 - 1 - 1 = 3 slots down and keeps the order.
void klist::RemoveAt(int32_t index) {
  void** items = Items();
  std::memmove(items + index, items + index + 1, sizeof(void*) * static_cast<size_t>(count_ - index - 1));
  --count_;
  Touched();
}

// Only the count is reset, so the block stays for later appends. Clearing an empty list leaves the
// change counters alone.
void klist::Clear() {
  if (count_ > 0) Touched();
  count_ = 0;
}

kresult klist::AddFirst(void* item) {
  guard g(this);
  kresult r = AddLast(item);
  if (r != K_OK) return r;
  return MoveToFront(item);
}

kresult klist::Push(void* item) { return AddFirst(item); }

kresult klist::AddLast(void* item) {
  guard g(this);
  return Append(item);
}

kresult klist::Append(void* item) {
  if (!item) return K_NOMEM;
  // The count is widened before the addition and multiplication, so the byte size cannot wrap; the
  // INT32_MAX test keeps count_ itself from overflowing.
  uint64_t need = (static_cast<uint64_t>(count_) + 1) * sizeof(void*);
  if (count_ == INT32_MAX || GrowBlock(need) != K_OK) return K_NOMEM;
  Items()[count_++] = item;
  Touched();
  return K_OK;
}

void* klist::PeekFirst() {
  guard g(this);
  return count_ > 0 ? Items()[0] : nullptr;
}

void* klist::PeekLast() {
  guard g(this);
  return count_ > 0 ? Items()[count_ - 1] : nullptr;
}

void* klist::RemoveFirst() {
  guard g(this);
  if (count_ <= 0) return nullptr;
  void* item = Items()[0];
  RemoveAt(0);
  return item;
}

void* klist::Pop() { return RemoveFirst(); }

void* klist::RemoveLast() {
  guard g(this);
  if (count_ <= 0) return nullptr;
  Touched();
  return Items()[--count_];
}

kresult klist::Remove(void* item) {
  guard g(this);
  if (count_ <= 0) return K_NOTFOUND;
  int32_t i = FindIndex(item);
  if (i < 0) return K_FAIL;
  RemoveAt(i);
  return K_OK;
}

kresult klist::RemoveAndDelete(void* item) {
  guard g(this);
  if (Remove(item) != K_OK) return K_NOTFOUND;
  // The cast from void* adjusts nothing, so the item must have been stored as a rootobject
  // pointer.
  delete static_cast<rootobject*>(item);
  return K_OK;
}

bool klist::Contains(void* item) {
  guard g(this);
  return FindIndex(item) >= 0;
}

kresult klist::IndexOf(void* item, int32_t* index) {
  guard g(this);
  int32_t i = FindIndex(item);
  if (i < 0) return K_NOTFOUND;
  if (index) *index = i;
  return K_OK;
}

kresult klist::MoveToFront(void* item) {
  guard g(this);
  int32_t i = 0;
  kresult r = IndexOf(item, &i);
  if (r != K_OK) return r;
  void** items = Items();
  // The shift overwrites the item's old slot: moving C in A B C (i = 2) gives A A B, and storing C
  // in slot 0 gives C A B.
  std::memmove(items + 1, items, sizeof(void*) * static_cast<size_t>(i));
  items[0] = item;
  Touched();
  return K_OK;
}

kresult klist::MoveUp(void* item) {
  guard g(this);
  int32_t i = 0;
  kresult r = IndexOf(item, &i);
  if (r != K_OK) return r;
  if (i > 0) {
    void** items = Items();
    items[i] = items[i - 1];
    items[i - 1] = item;
    Touched();
  }
  return K_OK;
}

kresult klist::MoveDown(void* item) {
  guard g(this);
  int32_t i = 0;
  kresult r = IndexOf(item, &i);
  if (r != K_OK) return r;
  if (i < count_ - 1) {
    void** items = Items();
    items[i] = items[i + 1];
    items[i + 1] = item;
    Touched();
  }
  return K_OK;
}

kresult klist::MoveToBack(void* item) {
  guard g(this);
  int32_t i = 0;
  kresult r = IndexOf(item, &i);
  if (r != K_OK) return r;
  void** items = Items();
  std::memmove(items + i, items + i + 1, sizeof(void*) * static_cast<size_t>(count_ - i - 1));
  items[count_ - 1] = item;
  Touched();
  return K_OK;
}

kresult klist::Reverse() {
  guard g(this);
  void** items = Items();
  for (int32_t a = 0, b = count_ - 1; a < b; ++a, --b) {
    void* t = items[a];
    items[a] = items[b];
    items[b] = t;
  }
  Touched();
  return K_OK;
}

kresult klist::Sort(int (*compare)(const void*, const void*)) {
  guard g(this);
  if (!compare) return K_BADARG;
  // qsort promises no order among items that compare equal.
  if (count_ >= 2) std::qsort(Items(), static_cast<size_t>(count_), sizeof(void*), compare);
  Touched();
  return K_OK;
}
