// kitem: typed access to the untyped items of kernel lists that hold kcounted objects.
#pragma once
#include "kernel/kcounted.h"

// Lists store kcounted pointers as void*; every item goes in as kcounted* and comes out through here.
template <class T>
inline T* kitem(void* item) {
  return static_cast<T*>(static_cast<kcounted*>(item));
}
inline void* kslot(kcounted* item) { return item; }

#include "kernel/kstring.h"

// Appends text with its ASCII letters lower-cased.
inline void append_lower(kstring* out, const char* text) {
  for (; text && *text; ++text) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    int32_t written = 0;
    out->Write(&c, 1, &written);
  }
}

