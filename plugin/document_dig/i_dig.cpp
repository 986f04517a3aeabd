// dig: the list of a media file's selections and the class-wide history of saved digs.
#include "plugin/document_dig/i_dig.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_num.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/i_digentry.h"
#include "sos/ktext/ktext.h"

// Gives access to the entries of one media file's dig and keeps a history of saved media paths for
// the whole dig class. The entry calls go through EntryArray, so a missing Entries member ends as
// null or a count of 0. The history calls reach History and HistorySize through the class record,
// not through an object, so they find nothing until register_dig_class has run. A new path is
// added, moved to the front and only then is the tail trimmed, which keeps the most recent files.
array* dig::EntryArray() { return dynamic_cast<array*>(GetMember("Entries")); }

int32_t dig::ListEntries(klist* out, object*** items, klist* refs) {
  // On an early return *items keeps the value the caller gave it, so callers go by the count.
  if (!out || !items || !cls) return 0;
  array* entries = EntryArray();
  if (!entries) return 0;
  void** listed = nullptr;
  int32_t count = 0;
  if (entries->ListObjects(out, &listed, &count, refs) != K_OK) return 0;
  *items = reinterpret_cast<object**>(listed);
  return count;
}

digentry* dig::FindEntryOfType(const char* class_name) {
  klist list;
  object** items = nullptr;
  const int32_t n = ListEntries(&list, &items, nullptr);
  for (int32_t i = 0; i < n; i++)
    if (items[i] && items[i]->IsType(class_name)) return dynamic_cast<digentry*>(items[i]);
  return nullptr;
}

object* dig_factory() { return new (std::nothrow) dig(); }

object* create_dig_object(a_ref* ref, const char* name) { return create_member_object(ref, "dig", name, A_REF_HERE); }

kresult register_dig_class() {
  a_class* c = register_class("dig", "timevanda", dig_factory);
  if (!c) return K_FAIL;
  c->AddProperty("localfile", "Document", 0, nullptr, false, false, false);
  c->AddProperty("digentry", "Entries", 1, nullptr, false, false, false);
  c->AddProperty("localfile", "History", 1, nullptr, true, false, false);
  c->AddProperty("int", "HistorySize", 0, nullptr, true, false, false);
  // Has to follow the AddProperty calls, because it looks HistorySize up by name in the class
  // record.
  dig_history_size();  // a size outside its range becomes the default
  return K_OK;
}

// ---- history --------------------------------------------------------------------------------------

namespace {

a_class* dig_record() { return find_class("dig"); }

}  // namespace

array* dig_history() {
  a_class* c = dig_record();
  a_ref* r = c ? c->FindMember("History") : nullptr;
  return r && r->IsAttached() ? dynamic_cast<array*>(r->member) : nullptr;
}

int32_t dig_history_size() {
  a_class* c = dig_record();
  a_ref* r = c ? c->FindMember("HistorySize") : nullptr;
  auto* size = r && r->IsAttached() ? dynamic_cast<num*>(r->member) : nullptr;
  if (!size) return kDigHistoryMin;
  const int32_t n = size->GetInt();
  // A stored 3 or 6000 is replaced by 500, while 5 and 5000 themselves pass.
  if (n < kDigHistoryMin || n > kDigHistoryMax) {
    size->SetInt(kDigHistoryDefault);
    return kDigHistoryDefault;
  }
  return n;
}

void trim_dig_history() {
  array* history = dig_history();
  if (!history) return;
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  if (history->ListObjects(&list, &items, &count, nullptr) != K_OK) return;
  const int32_t keep = dig_history_size();
  // With 7 elements and a size of 5, indexes 6 and 5 go, in that order; the front is never
  // touched.
  for (int32_t i = count - 1; i >= keep; i--) history->Remove(kitem<object>(items[i]));
}

object* find_in_dig_history(const char* path) {
  if (!path || !*path || !dig_record() || !is_file(path)) return nullptr;
  array* history = dig_history();
  if (!history) return nullptr;
  klist list;
  void** items = nullptr;
  int32_t count = 0;
  if (history->ListObjects(&list, &items, &count, nullptr) != K_OK) return nullptr;
  for (int32_t i = 0; i < count; i++) {
    auto* e = kitem<object>(items[i]);
    if (e->GetClass() && e->IsType("localfile") && compare_text_nocase(e->GetText(), path) == 0) return e;
  }
  return nullptr;
}

// Does not look for an element that already has this path: SaveFile asks find_in_dig_history first
// and comes here only when that finds none.
kresult add_to_dig_history(const char* path) {
  if (!path || !*path || !dig_record() || !is_file(path)) return K_FAIL;
  array* history = dig_history();
  if (!history) return K_FAIL;
  a_ref made(A_REF_HERE);
  if (made.Construct("localfile", "localfile", 0, A_REF_HERE) != K_OK || !made.member) return K_FAIL;
  if (made.member->SetText(path) != K_OK) return K_FAIL;
  if (history->AddObject(made.member) != K_OK) return K_FAIL;
  // Must come before the trim, which cuts from the tail: in a full history an element still at the
  // end would be the first removed.
  if (history->MoveToFront(made.member) != K_OK) return K_FAIL;
  trim_dig_history();
  return K_OK;
}
