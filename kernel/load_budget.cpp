// load_budget: the objects and items a load may make, counted per thread.
#include "kernel/load_budget.h"

#include <algorithm>

#include "kernel/a_class.h"

namespace {
thread_local load_budget* innermost = nullptr;
}  // namespace

load_budget::load_budget(uint64_t objects, uint64_t items) : objects_(objects), items_(items), outer_(innermost) {
  innermost = this;
}

load_budget::~load_budget() { innermost = outer_; }

uint64_t load_budget::ObjectsForFileSize(uint64_t bytes) {
  return std::min(kLoadObjectLimit, kLoadObjectsBase + bytes / kLoadBytesPerObject);
}

uint64_t load_budget::ItemsForFileSize(uint64_t bytes) {
  return std::min(kLoadItemLimit, kLoadItemsBase + bytes / kLoadBytesPerItem);
}

bool load_budget::Take(a_class* made) {
  if (!innermost) return true;  // no load in force: the common case, decided at once
  const bool item = made && made->DerivesFrom("timevanda");
  for (load_budget* b = innermost; b; b = b->outer_) {
    if (b->Spent()) return false;  // spent on what it first ran out of
    if (b->made_ >= b->objects_) b->objects_spent_ = true;
    else if (item && b->items_made_ >= b->items_) b->items_spent_ = true;
    if (b->Spent()) return false;
  }
  for (load_budget* b = innermost; b; b = b->outer_) {
    b->made_++;
    if (item) b->items_made_++;
  }
  return true;
}

bool load_budget::SpentOnThisThread() {
  for (load_budget* b = innermost; b; b = b->outer_)
    if (b->Spent()) return true;
  return false;
}
