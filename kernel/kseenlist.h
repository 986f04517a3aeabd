// kseenlist: the list of objects a walk over an object tree has reached (saved, compared, collected),
// in the order reached, that answers Contains from a hash set: each object is looked up once per visit,
// so a walk over n objects costs time linear in n instead of n squared.
#pragma once
#include <unordered_set>

#include "kernel/klist.h"

class kseenlist : public klist {
 public:
  kseenlist() = default;
  ~kseenlist() override;
  kseenlist(const kseenlist&) = delete;
  kseenlist& operator=(const kseenlist&) = delete;

  void Clear() override;
  kresult AddLast(void* item) override;  // AddFirst and Push come here too
  bool Contains(void* item) override;
  void* RemoveFirst() override;
  void* RemoveLast() override;
  kresult Remove(void* item) override;  // RemoveAndDelete comes here too

 private:
  // Every item once, however often it was added; a pointer added twice leaves the set on its last removal.
  std::unordered_multiset<void*> seen_;
};
