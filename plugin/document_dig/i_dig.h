// dig: the list of selections (entries) of one media file, and the class-wide history of the media files
// whose digs were saved.
#pragma once
#include <cstdint>

#include "kernel/i_timevanda.h"
#include "sos/ktext/kresult.h"

class a_ref;
class array;
class digentry;
class klist;

// Members: Document (localfile, carried along), Entries (digentry[], in the order added); class-wide
// and kept between runs: History (localfile[], most recent first) and HistorySize (int, 5..5000).
class dig : public timevanda {
 public:
  using base = timevanda;
  dig() = default;
  ~dig() override = default;

  // The entries' objects into out, their array into *items: the count, or 0 when out or items is
  // null, the dig has no class, Entries is missing or no array, or listing fails. refs may be null.
  int32_t ListEntries(klist* out, object*** items, klist* refs);
  // The first entry that is of the class or a subclass, or null.
  digentry* FindEntryOfType(const char* class_name);
  // The Entries array, or null.
  array* EntryArray();
};

object* dig_factory();
// "dig" from "timevanda" with its members (History and HistorySize class-wide); a HistorySize outside
// 5..5000 becomes 500. K_FAIL when the class cannot be registered, else K_OK.
kresult register_dig_class();
// create_member_object(ref, "dig", name).
object* create_dig_object(a_ref* ref, const char* name);

// The history of saved digs (class-wide members of "dig").
constexpr int32_t kDigHistoryDefault = 500;
constexpr int32_t kDigHistoryMin = 5;
constexpr int32_t kDigHistoryMax = 5000;
// HistorySize; one outside 5..5000 is stored back as 500 and 500 is the answer; 5 without the member.
int32_t dig_history_size();
// Removes History's elements from the last down to index dig_history_size().
void trim_dig_history();
// The first History element that is a localfile equal to path ignoring ASCII case; null unless the
// path is non-empty, "dig" is registered and the path names an existing file.
object* find_in_dig_history(const char* path);
// Puts a new localfile with the path at the front of History and trims it: K_OK, or K_FAIL when the path is
// empty or names no existing file, the class or History is missing, or a step fails.
kresult add_to_dig_history(const char* path);
// The History array, or null.
array* dig_history();
