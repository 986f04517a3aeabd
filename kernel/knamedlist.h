// knamedlist: an owning list of name and value pairs in insertion order, looked up by exact name.
#pragma once
#include <cstdint>

#include "kernel/kobjlist.h"

class kstring;
class knamedvalue;

class knamedlist : public kobjlist {
 public:
  knamedlist();
  ~knamedlist() override;

  [[nodiscard]] virtual int32_t SetInt(const char* name, int32_t value);
  // Replaces an existing pair's value (an empty value leaves it) or appends a new pair; 2 on no memory.
  [[nodiscard]] virtual int32_t Set(const char* name, const char* value);
  // Deletes all pairs, then sets every pair of the other list in its order; 9 for null.
  [[nodiscard]] virtual int32_t Assign(knamedlist* other);
  [[nodiscard]] virtual int32_t GetAt(int32_t index, kstring* name, kstring* value);  // 18 out of range
  [[nodiscard]] virtual int32_t GetInt(const char* name, int32_t* value);             // atoi of the value
  [[nodiscard]] virtual int32_t Get(const char* name, kstring* value);                // 7 when missing
  [[nodiscard]] virtual int32_t RemoveName(const char* name);                         // 7 when missing
  virtual knamedvalue* Find(const char* name);                          // exact, case-sensitive

  knamedvalue* At(int32_t index) const;
  // Sorts the pairs by name ignoring ASCII case.
  void SortByName();
};
