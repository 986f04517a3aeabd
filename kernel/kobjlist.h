// kobjlist: a list that owns kcounted items and deletes them; list helpers for lists of texts.
#pragma once
#include <cstdint>

#include "kernel/klist.h"
#include "sos/ktext/kresult.h"

class kstring;

// An item has at most one owner list: adding it here takes it out of its former owner first, and
// taking it out of its owner clears its owner link.
class kobjlist : public klist {
 public:
  kobjlist();
  ~kobjlist() override;

  void Clear() override;                    // deletes every item, first to last, under the lock
  kresult AddLast(void* item) override;     // K_EXISTS when already here; moves it from a former owner
  kresult Remove(void* item) override;
  kresult RemoveAndDelete(void* item) override;  // as the list's, under one lock
  // Deletes every item for which drop(item, context) is true, the others keeping their order, in one
  // pass (removing items one by one moves the rest each time); the number deleted.
  int32_t RemoveAndDeleteWhere(bool (*drop)(void* item, void* context), void* context);
  void* RemoveFirst() override;
  void* RemoveLast() override;

  // Takes ownership: K_FAIL for null; when it cannot be added the item is deleted and 2 returned.
  kresult Adopt(kcounted* item);
  // Adopt, the item going first instead of last (as Adopt followed by MoveToFront).
  kresult AdoptFirst(kcounted* item);

  // The list keeps no order: an item taken out leaves its index to the last item, and one that keeps
  // its index (kcounted::PlaceInOwner) is taken out without a search, however many items came before
  // it. For a list whose order nobody reads and whose items go in any order (the kernel's object list,
  // which lists every object made by name until it is let go). Set before the list holds anything.
  void KeepNoOrder() { unordered_ = true; }
  // How many items this thread's removals from owning lists have passed over before they came to the
  // one they took out: what finding items costs (nothing where each is taken out at its index).
  static uint64_t ItemsPassedOnThisThread();

  const char* GetLabel() const { return label_; }
  void SetLabel(const char* label) { label_ = label ? label : ""; }

 private:
  void Disown(void* item);
  kresult RemoveOwned(void* item);  // Remove without the lock
  // An unordered list's: the item's index kept in it, and every item's written anew after the items
  // moved (no lock).
  static void Place(void* item, int32_t index);
  void PlaceAll();
  const char* label_;
};

// The list's items and count; K_BADARG for a missing argument, K_EMPTY when the list is empty.
kresult list_snapshot(klist* list, void*** items, int32_t* count);

// With unique, the list's kstring whose text equals text exactly; otherwise (or when there is none) a
// new kstring of the text adopted by the list. Null for no list, an empty text or no memory.
kstring* add_string_to_list(kobjlist* list, const char* text, bool unique);

// Sort order of lists of kstring items: their texts compared ignoring ASCII case.
int compare_kstring_items(const void* a, const void* b);
