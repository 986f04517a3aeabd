// digentry: one selection of a media file and the list operations over a dig.
#include "plugin/document_dig/i_digentry.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/i_dig.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The entries of d in order (count 0 for a null or empty dig).
struct entry_list {
  // Kept beside items for the whole life of the struct, since ListEntries fills the two together.
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  explicit entry_list(dig* d) {
    if (d) count = d->ListEntries(&list, &items, nullptr);
  }
  // The range check lets callers pass an index without testing for an empty list: LastIn asks for
  // count - 1, which is -1 there, and gets null.
  digentry* at(int32_t i) const { return i >= 0 && i < count ? dynamic_cast<digentry*>(items[i]) : nullptr; }
};

}  // namespace

const char* digentry::GetMediaPath() {
  object* m = GetMember("digfilename");
  return m ? m->GetText() : "";
}

kresult digentry::GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                                uint8_t* sounded) {
  return ItemAudioBlock(request, times, frames, out, sounded);
}

int64_t digentry::StartTime() { return GetMemberLong("digstarttime", 0); }

int64_t digentry::EndTime() { return GetMemberLong("digendtime", 0); }

int64_t digentry::Length() { return EndTime() - StartTime(); }

bool digentry::SpareQuery() { return false; }

// Compares the stored members, with a missing kind counting as DIGTYPE_DIG. The class is not
// compared, so entries of different classes with the same four values are equal unless an override
// says otherwise.
bool digentry::Equals(digentry* other) {
  if (!other) return false;
  if (other == this) return true;
  if (GetMemberLong("digstarttime", 0) != other->GetMemberLong("digstarttime", 0)) return false;
  if (GetMemberLong("digendtime", 0) != other->GetMemberLong("digendtime", 0)) return false;
  if (GetMemberInt("digtype", DIGTYPE_DIG) != other->GetMemberInt("digtype", DIGTYPE_DIG)) return false;
  return compare_text(GetMediaPath(), other->GetMediaPath()) == 0;
}

digentry* digentry::FindIn(dig* d, int32_t* index) {
  if (!d) return nullptr;
  entry_list entries(d);
  for (int32_t i = 0; i < entries.count; i++) {
    digentry* e = entries.at(i);
    // Called on the listed entry, so its class's override decides what counts as equal.
    if (e && e->Equals(this)) {
      // Written only on a match; NextIn and PreviousIn start their index at -1.
      if (index) *index = i;
      return e;
    }
  }
  return nullptr;
}

digentry* digentry::FirstIn(dig* d) {
  entry_list entries(d);
  return entries.at(0);
}

digentry* digentry::LastIn(dig* d) {
  entry_list entries(d);
  return entries.at(entries.count - 1);
}

digentry* digentry::NextIn(dig* d, bool wrap) {
  entry_list entries(d);
  if (entries.count == 0) return nullptr;
  int32_t i = -1;
  if (!FindIn(d, &i)) return wrap ? entries.at(0) : nullptr;
  // With three entries and this one equal to index 2, wrap gives index 0 and no wrap gives null. A
  // single entry wraps to itself.
  if (i == entries.count - 1) return wrap ? entries.at(0) : nullptr;
  return entries.at(i + 1);
}

digentry* digentry::PreviousIn(dig* d, bool wrap) {
  entry_list entries(d);
  if (entries.count == 0) return nullptr;
  int32_t i = -1;
  if (!FindIn(d, &i)) return wrap ? entries.at(entries.count - 1) : nullptr;
  if (i == 0) return wrap ? entries.at(entries.count - 1) : nullptr;
  return entries.at(i - 1);
}

kresult digentry::AddTo(dig* d) {
  if (!d) return K_BADARG;
  // Looked up before anything is created, so a duplicate leaves the dig unchanged.
  if (FindIn(d, nullptr)) return K_EXISTS;
  array* list = d->EntryArray();
  if (!list || !cls) return K_FAIL;
  // The element is created inside the array under this entry's own class name, so a subclass keeps
  // its kind. It is already listed while Assign fills it, which is why a failed Assign has to take
  // it out again.
  auto* added = dynamic_cast<digentry*>(list->CreateElement(cls->GetName(), 0));
  if (!added) return K_NOMEM;
  if (added->Assign(this) != K_OK) {
    list->Remove(added);
    return K_FAIL;
  }
  return K_OK;
}

kresult digentry::RemoveFrom(dig* d) {
  if (!d) return K_BADARG;
  array* list = d->EntryArray();
  // The array must be handed its own element: this entry may be a separate object that merely
  // equals it.
  digentry* found = list ? FindIn(d, nullptr) : nullptr;
  if (!found) return K_NOTFOUND;
  return list->Remove(found);
}

kresult digentry::Assign(digentry* other) {
  if (!other || !other->GetClass() || !other->IsType("digentry")) return K_FAIL;
  if (other == this) return K_OK;
  SetMemberLong("digstarttime", other->GetMemberLong("digstarttime", 0));
  SetMemberLong("digendtime", other->GetMemberLong("digendtime", 0));
  SetMemberInt("digtype", other->GetMemberInt("digtype", DIGTYPE_DIG));
  // The path is copied first, so that the text passed to SetMemberString does not depend on the
  // other entry's member while digfilename is being written.
  kstring path;
  path.SetText(other->GetMediaPath());
  SetMemberString("digfilename", path.GetText());
  return K_OK;
}

kresult digentry::FillPreview(pixelimage* image) {
  if (!image) return K_FAIL;
  const argb black = 0xFF000000u;
  image->Fill(&black);
  return K_OK;
}

object* digentry_factory() { return new (std::nothrow) digentry(); }

kresult register_digentry_classes() {
  // Registered ahead of digentry, whose digtype member is declared with this class. The
  // FindDeclaration tests keep a repeated registration from adding DIG or META twice.
  if (a_class* t = register_class("digtype", "enum", nullptr)) {
    if (!t->FindDeclaration("DIG", true)) add_enum_value(t, "DIG", DIGTYPE_DIG);
    if (!t->FindDeclaration("META", true)) add_enum_value(t, "META", DIGTYPE_META);
  }
  a_class* c = register_class("digentry", "timevanda", digentry_factory);
  if (!c) return K_FAIL;
  c->AddProperty("digtype", "digtype", 0, nullptr, false, false, false);
  c->AddProperty("vekticks", "digstarttime", 0, nullptr, false, false, false);
  c->AddProperty("vekticks", "digendtime", 0, nullptr, false, false, false);
  c->AddProperty("localfile", "digfilename", 0, nullptr, false, false, false);
  return K_OK;
}
