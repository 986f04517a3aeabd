// kseenlist: a list of reached objects with a hash set beside it.
#include "kernel/kseenlist.h"

#include <new>

// Adding and removing change the list and the multiset under one guard, so both hold the same
// pointers equally often and Contains needs only the multiset.
kseenlist::~kseenlist() = default;

void kseenlist::Clear() {
  klist::Clear();
  seen_.clear();
}

kresult kseenlist::AddLast(void* item) {
  guard g(this);
  if (!item) return K_NOMEM;
  try {
    // The insert may throw, so it comes first, while the list is still untouched; a failed append
    // is undone through the iterator.
    auto at = seen_.insert(item);
    if (klist::AddLast(item) != K_OK) {
      seen_.erase(at);
      return K_NOMEM;
    }
  } catch (const std::bad_alloc&) {
    return K_NOMEM;
  }
  return K_OK;
}

bool kseenlist::Contains(void* item) {
  guard g(this);
  return item && seen_.find(item) != seen_.end();
}

void* kseenlist::RemoveFirst() {
  guard g(this);
  void* item = klist::RemoveFirst();
  // Erasing by iterator drops one entry; erasing by value would drop every copy of an item added
  // twice.
  if (item) seen_.erase(seen_.find(item));
  return item;
}

void* kseenlist::RemoveLast() {
  guard g(this);
  void* item = klist::RemoveLast();
  if (item) seen_.erase(seen_.find(item));
  return item;
}

kresult kseenlist::Remove(void* item) {
  guard g(this);
  const kresult r = klist::Remove(item);
  if (r == K_OK) seen_.erase(seen_.find(item));
  return r;
}
