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
    out->Write(&c, 1, nullptr);
  }
}

#include <string>

#include "kernel/ktext/ksplit.h"

// A type text ("name" or "name[][]") split into its class name and dimension count; 9 when malformed.
inline int32_t type_text_parts(const char* text, kstring* name, uint8_t* dims) {
  std::string n;
  int32_t r = parse_type_name(text, &n, dims);
  if (r == 0 && name) name->SetText(n.c_str());
  return r;
}
