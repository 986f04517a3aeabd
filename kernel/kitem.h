// kitem: typed access to the untyped items of kernel lists that hold kcounted objects.
#pragma once
#include "kernel/kcounted.h"

// Lists store kcounted pointers as void*; every item goes in as kcounted* and comes out through here.
template <class T>
inline T* kitem(void* item) {
  return static_cast<T*>(static_cast<kcounted*>(item));
}
inline void* kslot(kcounted* item) { return item; }

#include <cstdint>

#include "kernel/klist.h"

// A typed view of a list's items as GetItems gives them at the view's making: loops read
// `for (a_ref* r : kitems<a_ref>(members))`. It takes no lock; a walk over a shared list holds the
// list's lock around it as before.
template <class T>
class kitems {
 public:
  explicit kitems(const klist& list) { list.GetItems(&items_, &count_); }
  // A list that may not exist (one made on first use): none is walked as an empty one.
  explicit kitems(const klist* list) {
    if (list) list->GetItems(&items_, &count_);
  }

  class iterator {
   public:
    explicit iterator(void** at) : at_(at) {}
    T* operator*() const { return kitem<T>(*at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return at_ != other.at_; }

   private:
    void** at_;
  };

  iterator begin() const { return iterator(items_); }
  iterator end() const { return iterator(items_ + count_); }
  int32_t size() const { return count_; }

 private:
  void** items_ = nullptr;
  int32_t count_ = 0;
};

#include "kernel/kstring.h"

// Appends text with its ASCII letters lower-cased.
inline void append_lower(kstring* out, const char* text) {
  for (; text && *text; ++text) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out->PutChar(&c);
  }
}

