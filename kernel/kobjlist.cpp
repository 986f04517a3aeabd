// kobjlist: the owning list.
#include "kernel/kobjlist.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/kstring.h"

namespace {
thread_local uint64_t items_passed = 0;  // ItemsPassedOnThisThread

// Every deletion by an owner list: the object stops its own threads before its destructors run.
void retire(void* item) {
  auto* c = static_cast<kcounted*>(item);
  c->BeforeDelete();
  delete c;
}
}  // namespace

kobjlist::kobjlist() : klist(false), label_("") {}

kobjlist::~kobjlist() { kobjlist::Clear(); }

void kobjlist::Disown(void* item) {
  auto* c = static_cast<kcounted*>(item);
  if (c && c->GetOwner() == this) c->SetOwner(nullptr);
}

void kobjlist::Clear() {
  std::vector<void*> doomed;
  {
    guard g(this);
    if (count_ == 0) return;  // nothing to take out (frames and member lists are often empty)
    void** items = Items();
    doomed.assign(items, items + count_);
    count_ = 0;
    Touched();
  }
  // Out of the list before any destructor runs, so that a destructor that releases another item of
  // this list cannot delete it twice.
  for (void* item : doomed) Disown(item);
  for (void* item : doomed) retire(item);
}

kresult kobjlist::AddLast(void* item) {
  guard g(this);
  if (!item) return K_NOMEM;
  auto* c = static_cast<kcounted*>(item);
  // An item is in at most one owning list, and its owner link names that list: no search is needed.
  if (c->GetOwner() == this) return K_EXISTS;
  kobjlist* former = c->GetOwner();
  if (former && former != this) former->Remove(item);  // it is there: its owner link names that list
  kresult r = Append(item);
  if (r != K_OK) return r;
  if (unordered_) Place(item, count_ - 1);
  c->SetOwner(this);
  return r;
}

kresult kobjlist::Remove(void* item) {
  guard g(this);
  return RemoveOwned(item);
}

kresult kobjlist::RemoveAndDelete(void* item) {
  {
    guard g(this);
    if (RemoveOwned(item) != K_OK) return K_NOTFOUND;
  }
  // The destructor runs after the list is let go: it may take locks of its own (a cache releasing its
  // entry), which must never be taken under this list's lock.
  retire(item);
  return K_OK;
}

int32_t kobjlist::RemoveAndDeleteWhere(bool (*drop)(void* item, void* context), void* context) {
  if (!drop) return 0;
  std::vector<void*> doomed;
  {
    guard g(this);
    void** items = Items();
    int32_t kept = 0;
    for (int32_t i = 0; i < count_; i++) {
      if (drop(items[i], context))
        doomed.push_back(items[i]);
      else
        items[kept++] = items[i];
    }
    if (doomed.empty()) return 0;
    count_ = kept;
    Touched();
    if (unordered_) PlaceAll();
    for (void* item : doomed) Disown(item);
  }
  // As RemoveAndDelete: the destructors run after the list is let go. The last first: what an item
  // made after the ones before it (its objects) is found soonest at the end of the lists holding it.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) retire(*it);
  return static_cast<int32_t>(doomed.size());
}

kresult kobjlist::RemoveOwned(void* item) {
  if (count_ <= 0) return K_NOTFOUND;
  void** items = Items();
  int32_t i = -1;
  bool moved = false;  // the kept index is no longer the item's: the items moved since it was written
  if (unordered_) {
    if (std::atomic<int32_t>* place = static_cast<kcounted*>(item)->PlaceInOwner()) {
      const int32_t at = place->load(std::memory_order_relaxed);
      if (at >= 0 && at < count_ && items[at] == item)
        i = at;
      else
        moved = true;
    }
  }
  if (i < 0) {
    // Items are unique here, and the ones taken out are mostly the ones added last (objects made and
    // let go, frames, temporaries): the search starts at the end.
    i = count_ - 1;
    while (i >= 0 && items[i] != item) i--;
    items_passed += static_cast<uint64_t>(count_ - 1 - i);
    if (i < 0) return K_FAIL;
  }
  if (unordered_) {
    const int32_t last = count_ - 1;
    if (i != last) {
      items[i] = items[last];
      Place(items[i], i);
    }
    --count_;
    Touched();
    if (moved) PlaceAll();  // once after a reordering (a sort, a move to the front), not at every removal
  } else {
    RemoveAt(i);
  }
  Disown(item);
  return K_OK;
}

uint64_t kobjlist::ItemsPassedOnThisThread() { return items_passed; }

void kobjlist::Place(void* item, int32_t index) {
  // Relaxed: the index is read under the owner's lock, as it is written, or by a list that no longer
  // owns the item, which checks it against its own items before it trusts it.
  if (std::atomic<int32_t>* place = static_cast<kcounted*>(item)->PlaceInOwner())
    place->store(index, std::memory_order_relaxed);
}

void kobjlist::PlaceAll() {
  void** items = Items();
  for (int32_t i = 0; i < count_; i++) Place(items[i], i);
}

void* kobjlist::RemoveFirst() {
  guard g(this);
  void* item = klist::RemoveFirst();
  if (item && unordered_) PlaceAll();
  Disown(item);
  return item;
}

void* kobjlist::RemoveLast() {
  guard g(this);
  void* item = klist::RemoveLast();
  Disown(item);
  return item;
}

kresult kobjlist::Adopt(kcounted* item) {
  if (!item) return K_FAIL;
  kresult r = AddLast(item);
  if (r == K_EXISTS) return r;  // already ours: deleting it would leave the list a dangling item
  if (r != K_OK) {
    retire(item);
    return K_NOMEM;
  }
  return K_OK;
}

kresult kobjlist::AdoptFirst(kcounted* item) {
  if (!item) return K_FAIL;
  guard g(this);
  if (item->GetOwner() == this) return K_EXISTS;  // already ours: deleting it would leave a dangling item
  kobjlist* former = item->GetOwner();
  if (former) former->Remove(item);  // it is there: its owner link names that list
  const uint64_t need = (static_cast<uint64_t>(count_) + 1) * sizeof(void*);
  if (count_ == INT32_MAX || GrowBlock(need) != K_OK) {
    retire(item);
    return K_NOMEM;
  }
  void** items = Items();
  std::memmove(items + 1, items, sizeof(void*) * static_cast<size_t>(count_));
  items[0] = item;
  count_++;
  Touched();
  if (unordered_) PlaceAll();
  item->SetOwner(this);
  return K_OK;
}

kresult list_snapshot(klist* list, void*** items, int32_t* count) {
  if (!list || !items || !count) return K_BADARG;
  list->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

kstring* add_string_to_list(kobjlist* list, const char* text, bool unique) {
  if (!list || !text || !*text) return nullptr;
  if (unique) {
    scopedlock lock(nullptr);
    if (list->IsLocking()) list->Lock(&lock);
    for (kstring* s : kitems<kstring>(*list))
      if (std::strcmp(s->GetText(), text) == 0) return s;
  }
  auto* s = new (std::nothrow) kstring(text);
  if (!s) return nullptr;
  if (list->Adopt(s) != K_OK) return nullptr;
  return s;
}

int compare_kstring_items(const void* a, const void* b) {
  auto* sa = static_cast<kstring*>(static_cast<kcounted*>(*static_cast<void* const*>(a)));
  auto* sb = static_cast<kstring*>(static_cast<kcounted*>(*static_cast<void* const*>(b)));
  return compare_text_nocase(sa->GetText(), sb->GetText());
}
