// filefinder: searches a folder tree for entries whose paths match wildcard patterns.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/ptrarray.h"

// The items are the results of the last search (fileentry), in the order found: a folder comes before
// its contents.
class filefinder : public ownedarray {
 public:
  filefinder() = default;
  ~filefinder() override;
  filefinder(const filefinder&) = delete;
  filefinder& operator=(const filefinder&) = delete;

  // Empties the include list, forgets the active patterns and deletes every result.
  void Clear() override;
  // Wildcard patterns separated by white space, matched without case against whole paths ("*.jpg");
  // VX_BADARG for an empty text or one without patterns.
  kresult SetIncludePatterns(const char* patterns);
  // Searches path and its sub-folders down to depth levels (negative: 0). VX_OK when something was found;
  // VX_FAIL when nothing was (or the search ran out of memory: what was found stays); VX_BADARG for an empty
  // path.
  kresult Find(const char* path, int32_t depth);
  // One level of the search; folder ends with a separator. VX_OK; VX_BADARG when it is no folder; VX_END when
  // it lists nothing; VX_NOMEM when out of memory.
  kresult Scan(const char* folder, int32_t depth);
  // Sorts the results in natural order.
  void SortByName();
  // The most results a search keeps (0: no limit); a search that reaches it stops there, so that a
  // search over a folder of unknown size ends in bounded time. Clear keeps the limit.
  void SetEntryLimit(uint64_t n) { limit = n; }
  bool LimitReached() const { return limit != 0 && GetCount() >= limit; }

  fileentry* EntryAt(uint64_t index) const { return static_cast<fileentry*>(At(index)); }

 private:
  bool Matches(const char* path) const;
  kresult ScanLevel(const char* folder, int32_t depth, bool drives);

  ownedarray include;
  rootobject** active = nullptr;
  uint64_t active_count = 0;
  uint64_t limit = 0;
};

// Natural order of two paths: letters without case, runs of digits compared as numbers ("frame2" before
// "frame10"); negative, 0 or positive.
int compare_natural(const char* a, const char* b);
