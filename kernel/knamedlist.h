// knamedlist: an owning list of name and value pairs in insertion order, looked up by exact name.
#pragma once
#include <cstdint>

#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"

class kstring;
class knamedvalue;

class knamedlist : public kobjlist {
 public:
  knamedlist();
  ~knamedlist() override;

  virtual kresult SetInt(const char* name, int32_t value);
  // Replaces an existing pair's value (an empty value leaves it) or appends a new pair; K_NOMEM on no memory.
  virtual kresult Set(const char* name, const char* value);
  // Deletes all pairs, then sets every pair of the other list in its order; K_BADARG for null.
  virtual kresult Assign(knamedlist* other);
  virtual kresult GetAt(int32_t index, kstring* name, kstring* value);  // 18 out of range
  virtual kresult GetInt(const char* name, int32_t* value);             // atoi of the value
  virtual kresult Get(const char* name, kstring* value);                // K_NOTFOUND when missing
  virtual kresult RemoveName(const char* name);                         // K_NOTFOUND when missing
  virtual knamedvalue* Find(const char* name);                          // exact, case-sensitive

  knamedvalue* At(int32_t index) const;
  // Sorts the pairs by name ignoring ASCII case.
  void SortByName();
};
