// filefinder: pattern search over folder trees and the natural sort of its results.
#include "sos/vekpix/filefinder.h"

#include <sys/stat.h>

#include <new>

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/folderlister.h"
#include "sos/vekpix/textutil.h"

// Walks a folder tree depth first and keeps an owned record for each path the patterns accept.
// Find deletes the former results and starts the walk; each level lists its names, tests and
// stores them, and calls itself for sub-folders. Patterns stay in force from one Find to the next,
// and SortByName is for use after a search.
filefinder::~filefinder() = default;

void filefinder::Clear() {
  include.DeleteAll();
  active = nullptr;
  active_count = 0;
  DeleteAll();
}

kresult filefinder::SetIncludePatterns(const char* patterns) {
  if (!patterns || !*patterns) return VX_BADARG;
  dynstring copy(patterns);
  to_backslashes(reinterpret_cast<char*>(copy.GetData()));
  rootobject** items = nullptr;
  int32_t count = split_to_strings(copy.GetText(), &include, &items, nullptr, false);
  if (count <= 0) return VX_BADARG;
  // active points into include's own array and owns nothing, so it must be reset whenever include
  // is emptied, as Clear does.
  active = include.GetItems();
  active_count = include.GetCount();
  return VX_OK;
}

bool filefinder::Matches(const char* path) const {
  // With no patterns set, every path matches.
  if (active_count == 0) return true;
  for (uint64_t i = 0; i < active_count; ++i) {
    const dynstring* pattern = static_cast<const dynstring*>(active[i]);
    if (match_wildcard(path, pattern->GetText(), true)) return true;
  }
  return false;
}

kresult filefinder::Find(const char* path, int32_t depth) {
  if (!path || !*path) return VX_BADARG;
  dynstring folder;
  if (folder.SetTrimmed(path) != 0) return VX_FAIL;
  if (!folder.HasText()) return VX_BADARG;
  DeleteAll();
  if (folder.SetText(path) != 0) return VX_FAIL;
  to_backslashes(reinterpret_cast<char*>(folder.GetData()));
  if (folder.AppendCharUnlessLast('/') != 0) return VX_FAIL;
  int32_t result = Scan(folder.GetText(), depth < 0 ? 0 : depth);
  return (result == VX_OK && GetCount() > 0) ? VX_OK : VX_FAIL;
}

static bool is_symbolic_link(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

kresult filefinder::Scan(const char* folder, int32_t depth) {
  // A folder text of "/" starts the walk from the drive roots rather than from the names inside
  // "/".
  return ScanLevel(folder, depth, is_drive_list_path(folder));
}

kresult filefinder::ScanLevel(const char* folder, int32_t depth, bool drives) {
  if (!drives) {
    struct stat st;
    if (!folder || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return VX_BADARG;
  }
  ownedarray names;
  int32_t listed = drives ? list_directory("", &names, true) : list_folder_names(folder, &names, true);
  if (listed <= 0) return VX_END;
  // Every level tests the limit, so once it is reached the outer levels stop too.
  for (uint64_t i = 0; i < names.GetCount() && !LimitReached(); ++i) {
    const dynstring* name = static_cast<const dynstring*>(names.At(i));
    // The drive roots are whole paths; inside a folder the name follows the folder.
    fileentry* entry = new (std::nothrow) fileentry;
    if (!entry) return VX_NOMEM;
    dynstring full;
    if ((!drives && full.SetText(folder) != 0) || full.Append(name->GetText()) != 0) {
      delete entry;
      return VX_NOMEM;
    }
    // Tested before a separator is added: a searched folder is matched as "/p/a" but stored as
    // "/p/a/".
    bool matching = Matches(full.GetText());
    // A file that vanished since the listing is skipped, whether it matches or not.
    if (read_file_info(full.GetText(), entry) != 0) {
      delete entry;
      continue;
    }
    // Links to folders are listed but not entered, which keeps a link to a parent from looping.
    // The test uses full, as lstat follows a link whose path ends with a separator.
    bool searched = entry->folder && depth > 0 && !is_symbolic_link(full.GetText());
    if (searched && entry->AppendCharUnlessLast('/') != 0) {
      delete entry;
      return VX_NOMEM;
    }
    dynstring sub;
    // The path is copied because a non-matching entry is deleted before its folder is searched.
    if (searched && sub.SetText(entry->GetText()) != 0) {
      delete entry;
      return VX_NOMEM;
    }
    if (matching) {
      if (PushOrDelete(entry) != 0) return VX_NOMEM;
    } else {
      delete entry;
    }
    // A drive root such as "/" is searched as a folder, not as the drive list again.
    if (searched) ScanLevel(sub.GetText(), depth - 1, false);
  }
  return VX_OK;
}

int compare_natural(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    if (*x >= '0' && *x <= '9' && *y >= '0' && *y <= '9') {
      // Compare the numbers that begin here: without leading zeros, the longer is larger, else the
      // first differing digit decides. Equal numbers let the character comparison go on.
      const unsigned char* p = x;
      const unsigned char* q = y;
      while (*p == '0') ++p;
      while (*q == '0') ++q;
      const unsigned char* pe = p;
      const unsigned char* qe = q;
      while (*pe >= '0' && *pe <= '9') ++pe;
      while (*qe >= '0' && *qe <= '9') ++qe;
      // In "frame10" against "frame2" the runs have 2 and 1 digits, so "frame10" is larger. "007"
      // and "07" both strip to "7" and tie here; then '0' against '7' at the second character puts
      // "007" first.
      if (pe - p != qe - q) return (pe - p) < (qe - q) ? -1 : 1;
      for (; p < pe; ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    }
    int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
    int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
    if (cx != cy) return cx - cy;
    if (!*x) return 0;
  }
}

// Sort hands over addresses of array slots, so each argument is a pointer to an entry pointer.
static int compare_entries(const void* a, const void* b) {
  const fileentry* x = *static_cast<fileentry* const*>(a);
  const fileentry* y = *static_cast<fileentry* const*>(b);
  return compare_natural(x->GetText(), y->GetText());
}

void filefinder::SortByName() { Sort(compare_entries); }
