// history: a bounded back-and-forward list of visited objects, as a web browser keeps pages.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class array;
class klist;
class kobjlist;

// The visited objects are held by the volatile member Item (oldest first); HistorySize and
// HistoryPosition are ordinary members, brought back into range whenever they are read.
class history : public object {
 public:
  using base = object;

  // The member Item when it is an array (cached), else null.
  virtual array* GetItems();
  // Makes obj the current item: moves to it when listed, else drops the forward part, trims the
  // oldest items to the size and appends it. K_FAIL without items array or when appending fails,
  // K_BADARG for null.
  virtual kresult Add(object* obj);
  // HistorySize limited to 5..50 (written back when changed); the stream's GetSize(int32_t*) stays visible.
  using object::GetSize;
  virtual int32_t GetSize();
  virtual int32_t GetCount();
  // HistoryPosition limited to 0..count-1 (written back); 0 without items array.
  virtual int32_t GetPosition();
  // The item before / after the current one, which becomes current; null at either end or on failure.
  virtual object* Back();
  virtual object* Forward();
  virtual bool CanGoBack();
  virtual bool CanGoForward();
  // Listings: out receives the objects (not counted), refs one reference per object that keeps it
  // alive; items and count give out's items. K_FAIL without items array, 9 missing argument, 8 nothing
  // listed.
  virtual kresult ListItems(klist* out, kobjlist* refs, object*** items, int32_t* count);
  // The items before the current one, nearest first, references named "idx<index>".
  virtual kresult ListBefore(klist* out, kobjlist* refs, object*** items, int32_t* count);
  // The items after the current one, nearest first, references named "idx<index>".
  virtual kresult ListAfter(klist* out, kobjlist* refs, object*** items, int32_t* count);

 private:
  kresult ListRange(klist* out, kobjlist* refs, object*** items, int32_t* count, bool before);
  object* Step(int32_t delta);

  array* item_cache = nullptr;
};

object* history_factory();
kresult register_history_class();
