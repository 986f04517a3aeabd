// stringdict: an ordered list of key/value texts looked up by exact key; dictpair is one pair and
// inisection a named dictionary (one section of an INI file).
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/ptrarray.h"

class dictpair : public rootobject {
 public:
  // Each text is set when it is not empty.
  dictpair(const char* key = nullptr, const char* value = nullptr);
  ~dictpair() override;
  // Sets the key and the value, each only when the given text is not empty; the first error.
  kresult SetPair(const char* key, const char* value);
  dynstring key;
  dynstring value;
};

class stringdict : public ownedarray {
 public:
  stringdict() = default;
  ~stringdict() override;
  using ptrarray::Remove;

  // Virtual operations after the array's, in their fixed order.
  virtual kresult SetBool(const char* key, bool value);
  // Adds the pair when the key is missing; else replaces the value unless the new one is empty.
  // VX_BADARG for a null key; VX_NOMEM when the pair cannot be created.
  virtual kresult Set(const char* key, const char* value);
  virtual kresult SetInt(const char* key, int32_t value);
  virtual kresult SetAll(const stringdict* other);
  // The texts of the pair at index (either output may be null); VX_BADARG when index is out of range.
  virtual kresult GetAt(int32_t index, dynstring* key, dynstring* value);
  // The value's text; VX_NOTFOUND when the key is missing, VX_BADARG for a null key or output.
  virtual kresult Get(const char* key, dynstring* value);
  // The value's leading decimal integer is not 0; the default when the key is missing.
  virtual bool GetBool(const char* key, bool fallback);
  virtual int32_t GetInt(const char* key, int32_t fallback);
  virtual kresult Remove(const char* key);  // VX_NOTFOUND when missing
  virtual dictpair* Find(const char* key);  // null when missing or for a null key

  // Sorts the pairs by key without regard to (ASCII) case.
  void SortByKey();
  dictpair* PairAt(uint64_t index) const { return static_cast<dictpair*>(At(index)); }
};

class inisection : public stringdict {
 public:
  inisection() = default;
  ~inisection() override;
  dynstring name;
};

// The leading decimal integer of a text the way atoi reads it (white space, sign, digits), saturated
// to the int32 range; 0 for null or no digits.
int32_t text_to_int32(const char* text);
