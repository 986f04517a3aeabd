// load_budget: how much one load of outside data (a project file) may make. While a budget is in force
// on a thread, every object made on that thread (a_ref::Construct: a loaded object, each member its class
// declares and their members alike) is counted against it, and each time-line item (timevanda or a
// subclass) against its items as well; once either is spent, making an object on that thread fails at
// once, and the loader, which asks Spent() when it is done, refuses the whole load.
//
// The loaders stop reading once a budget in force is spent (SpentOnThisThread): the object past it is the
// last one asked for, so what a refused load costs follows its budget, never the rest of the file.
//
// A stored object of a few bytes can make a whole tree of members (a bare clip of 26 bytes makes 28
// objects), and each item loaded makes some 800 more objects when the editor shows it, so a small file
// could otherwise make far more than its size warrants and run the machine out of memory. A file of n
// bytes may make kLoadObjectsBase + n / kLoadBytesPerObject objects, never more than kLoadObjectLimit,
// and kLoadItemsBase + n / kLoadBytesPerItem items, never more than kLoadItemLimit. (A project as the
// editor writes it takes 33 bytes or more per object, and 1.9 KB or more per item.)
#pragma once
#include <cstdint>

class a_class;

constexpr uint64_t kLoadObjectsBase = 10000;
constexpr uint64_t kLoadBytesPerObject = 16;
constexpr uint64_t kLoadObjectLimit = 4000000;
constexpr uint64_t kLoadItemsBase = 100;
constexpr uint64_t kLoadBytesPerItem = 1024;
constexpr uint64_t kLoadItemLimit = 100000;

class load_budget {
 public:
  // In force on this thread until it goes: at most that many objects, that many of them items.
  load_budget(uint64_t objects, uint64_t items);
  ~load_budget();
  load_budget(const load_budget&) = delete;
  load_budget& operator=(const load_budget&) = delete;

  // What a file of that many bytes may make.
  static uint64_t ObjectsForFileSize(uint64_t bytes);
  static uint64_t ItemsForFileSize(uint64_t bytes);

  bool Spent() const { return objects_spent_ || items_spent_; }
  bool ItemsSpent() const { return items_spent_; }
  uint64_t Made() const { return made_; }
  uint64_t ItemsMade() const { return items_made_; }
  uint64_t Allowed() const { return objects_; }
  uint64_t ItemsAllowed() const { return items_; }

  // Counts one object of the class about to be made on this thread against every budget in force
  // there: false, and nothing counted, when one of them has no room left for it (that one is then spent).
  static bool Take(a_class* made);
  // Whether a budget in force on this thread is spent (false where none is): the load it bounds will be
  // refused whole, so a loader reads nothing more.
  static bool SpentOnThisThread();

 private:
  uint64_t objects_, items_;
  uint64_t made_ = 0, items_made_ = 0;
  bool objects_spent_ = false, items_spent_ = false;
  load_budget* outer_;
};
