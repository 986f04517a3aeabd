// history: a bounded back-and-forward list of visited objects, as a web browser keeps pages.
#include "kernel/i_history.h"

#include <cstdio>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/kheldlist.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"

namespace {
constexpr int32_t kSizeMinimum = 5;
constexpr int32_t kSizeDefault = 10;
constexpr int32_t kSizeMaximum = 50;

// Empties the caller's lists and results before a listing.
bool reset_listing(klist* out, kobjlist* refs, object*** items, int32_t* count) {
  // All four pointers are tested before anything is cleared, so a bad call leaves the caller's
  // lists untouched.
  if (!out || !refs || !items || !count) return false;
  out->Clear();
  refs->Clear();
  *items = nullptr;
  *count = 0;
  return true;
}

kresult take_items(klist* out, object*** items, int32_t* count) {
  void** raw = nullptr;
  int32_t n = 0;
  out->GetItems(&raw, &n);
  *items = n > 0 ? reinterpret_cast<object**>(raw) : nullptr;
  *count = n;
  return n > 0 ? K_OK : K_EMPTY;
}
}  // namespace

// The member is looked up again on each call and the cache overwritten, so a replaced or detached
// Item is noticed at once. The other methods reach the array through here.
array* history::GetItems() {
  if (!GetClass()) return nullptr;
  a_ref* ref = object::FindMember("Item");
  object* m = ref && ref->IsAttached() ? ref->member : nullptr;
  item_cache = m ? dynamic_cast<array*>(m) : nullptr;
  return item_cache;
}

// A stored 0 becomes 5 and a stored 80 becomes 50. The member is written only when the limit
// changed the value.
int32_t history::GetSize() {
  const int32_t read = GetMemberInt("HistorySize", 0);
  int32_t size = read;
  if (size > kSizeMaximum) size = kSizeMaximum;
  if (size < kSizeMinimum) size = kSizeMinimum;
  if (size != read) SetMemberInt("HistorySize", size);
  return size;
}

int32_t history::GetCount() {
  array* a = GetItems();
  return a ? a->Elements().GetCount() : 0;
}

int32_t history::GetPosition() {
  if (!GetItems()) return 0;
  const int32_t read = GetMemberInt("HistoryPosition", 0);
  int32_t pos = read;
  const int32_t last = GetCount() - 1;
  // The upper limit comes first: with an empty array last is -1, and the lower limit then brings
  // the position back to 0.
  if (pos > last) pos = last;
  if (pos < 0) pos = 0;
  if (pos != read) SetMemberInt("HistoryPosition", pos);
  return pos;
}

bool history::CanGoBack() { return GetPosition() > 0; }

// With an empty array this compares 0 < -1, so there is no way forward.
bool history::CanGoForward() { return GetPosition() < GetCount() - 1; }

object* history::Step(int32_t delta) {
  klist out;
  kobjlist refs;
  object** items = nullptr;
  int32_t count = 0;
  if (ListItems(&out, &refs, &items, &count) != K_OK) return nullptr;
  const int32_t pos = GetPosition() + delta;
  if (pos < 0 || pos >= count) return nullptr;
  if (SetMemberInt("HistoryPosition", pos) != K_OK) return nullptr;
  // The references in refs end with this call. The returned object stays held by the Item array,
  // not by a reference of the caller's own.
  return items[pos];
}

object* history::Back() { return CanGoBack() ? Step(-1) : nullptr; }

object* history::Forward() { return CanGoForward() ? Step(1) : nullptr; }

kresult history::ListItems(klist* out, kobjlist* refs, object*** items, int32_t* count) {
  array* a = GetItems();
  if (!a) return K_FAIL;
  if (!reset_listing(out, refs, items, count)) return K_BADARG;
  void** raw = nullptr;
  const kresult r = a->ListObjects(out, &raw, count, refs);
  *items = reinterpret_cast<object**>(raw);
  return r;
}

// With five items and position 2, the items before are 1 then 0, and the items after are 3 then 4.
// The current item is in neither listing.
kresult history::ListRange(klist* out, kobjlist* refs, object*** items, int32_t* count, bool before) {
  if (!reset_listing(out, refs, items, count)) return K_BADARG;
  // This full listing holds its references only until the return, so each chosen object gets its
  // own reference in refs before it goes into out.
  kheldlist<object> all;
  object** listed = nullptr;
  int32_t n = 0;
  const kresult r = ListItems(all.Objects(), all.References(), &listed, &n);
  if (r != K_OK) return r;
  const int32_t pos = GetPosition();
  const int32_t from = before ? 0 : pos + 1;
  const int32_t to = before ? pos : n;
  for (int32_t i = from; i < to && i < n; i++) {
    char name[24];
    // The number is the index in the whole history, not in this listing, and it stays with the
    // reference when the order is reversed.
    std::snprintf(name, sizeof name, "idx%d", static_cast<int>(i));
    if (add_member_ref(refs, listed[i], name, A_REF_HERE) != K_OK) return K_FAIL;
    if (out->AddLast(kslot(listed[i])) != K_OK) return K_FAIL;
  }
  if (before) {
    // Both lists are reversed together, so that entry i of refs still belongs to object i of out.
    out->Reverse();
    refs->Reverse();
  }
  return take_items(out, items, count);
}

kresult history::ListBefore(klist* out, kobjlist* refs, object*** items, int32_t* count) {
  return ListRange(out, refs, items, count, true);
}

kresult history::ListAfter(klist* out, kobjlist* refs, object*** items, int32_t* count) {
  return ListRange(out, refs, items, count, false);
}

kresult history::Add(object* obj) {
  array* a = GetItems();
  if (!a) return K_FAIL;
  if (!obj) return K_BADARG;
  // The results are dropped on purpose: GetSize and GetPosition write the limited values back to
  // their members before the list is changed.
  GetCount();
  GetSize();
  GetPosition();

  klist out;
  kobjlist refs;
  object** items = nullptr;
  int32_t count = 0;
  if (ListItems(&out, &refs, &items, &count) == K_OK) {
    // An object already listed only moves the position. The order and the forward items stay as
    // they are.
    for (int32_t i = 0; i < count; i++) {
      if (items[i] != obj) continue;
      SetMemberInt("HistoryPosition", i);
      return K_OK;
    }
  }

  // A new object replaces the forward part: with A B C D at B, adding E leaves A B E at position
  // 2. The references in refs keep the objects alive while they are removed.
  if (ListAfter(&out, &refs, &items, &count) == K_OK) {
    for (int32_t i = 0; i < count; i++) a->Remove(items[i]);
  }

  // Trimming stops one below the size to leave room for the new item: at size 10, ten items become
  // nine before the append. The breaks prevent an endless loop when nothing can be listed or
  // removed.
  while (GetCount() >= GetSize()) {
    if (ListItems(&out, &refs, &items, &count) != K_OK || count == 0) break;
    if (a->Remove(items[0]) != K_OK) break;
  }

  if (a->AddObject(obj) != K_OK) return K_FAIL;
  // The position is set after the append, when the new item's index is within range.
  SetMemberInt("HistoryPosition", GetCount() - 1);
  return K_OK;
}

object* history_factory() { return new (std::nothrow) history(); }

kresult register_history_class() {
  a_class* c = register_class("history", "object", history_factory);
  if (!c) return K_FAIL;
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {
      {"HistorySizeMinimum", kSizeMinimum},
      {"HistorySizeDefault", kSizeDefault},
      {"HistorySizeMaximum", kSizeMaximum},
  };
  // The limits become static int properties of the class. The returned reference is needed to
  // reach the member and give it its value.
  for (const auto& k : constants) {
    a_ref* ref = nullptr;
    if (c->AddProperty("int", k.name, 0, &ref, true, true, false) && ref && ref->IsAttached())
      ref->member->SetInt(k.value);
  }
  c->AddProperty("object", "HistoryPeer", 0, nullptr, false, false, false);
  c->AddProperty("int", "HistorySize", 0, nullptr, false, false, false);
  c->AddProperty("int", "HistoryPosition", 0, nullptr, false, false, false);
  c->AddProperty("object", "Item", 1, nullptr, false, false, true);
  return K_OK;
}
