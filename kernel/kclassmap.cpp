// kclassmap: value class to handler class associations.
#include "kernel/kclassmap.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/knamedvalue.h"
#include "kernel/kobjlist.h"
#include "sos/ktext/kresult.h"
#include "kernel/kstring.h"

// Keeps a table from value class names to handler class names, several handlers sharing one entry
// as a text joined by slashes. Both base classes must be set before anything is added or looked
// up, since they decide which names are accepted. Adding lengthens an entry, and a look-up splits
// every entry that fits the class into separate strings. Both work under the table's lock,
// switched on here.
kclassmap::kclassmap() { table_.EnableLocking(); }

kclassmap::~kclassmap() = default;

kresult kclassmap::Init(const char* value_base, const char* handler_base, bool pair) {
  if (!value_base || !*value_base || !handler_base || !*handler_base) return K_BADARG;
  a_class* v = find_class(value_base);
  a_class* h = find_class(handler_base);
  if (!v || !h) return K_BADARG;
  return InitClasses(v, h, pair);
}

kresult kclassmap::InitClasses(a_class* value_base, a_class* handler_base, bool pair) {
  if (!value_base || !handler_base) return K_BADARG;
  value_base_ = value_base;
  handler_base_ = handler_base;
  pair_ = pair;
  // The bases are stored first, as Add refuses with K_FAIL while either is null.
  if (pair) return Add(value_base->GetName(), handler_base->GetName());
  return K_OK;
}

kresult kclassmap::Add(const char* value_class, const char* handler_class) {
  if (!value_base_ || !handler_base_) return K_FAIL;
  a_class* v = value_class ? find_class(value_class) : nullptr;
  a_class* h = handler_class ? find_class(handler_class) : nullptr;
  if (!v || !v->DerivesFrom(value_base_->GetName()) || !h || !h->DerivesFrom(handler_base_->GetName()))
    return K_BADARG;
  scopedlock lock(nullptr);
  table_.Lock(&lock);  // read, join and store as one step
  kstring entry;
  if (table_.Get(value_class, &entry) == K_OK && entry.HasText()) {
    entry.SeekEnd();  // a text in memory always seeks
    entry.PutCharValue('/');
  }
  entry.SeekEnd();  // a text in memory always seeks
  entry.Append(handler_class);
  return table_.Set(value_class, entry.GetText());
}

kresult kclassmap::FindHandlers(kobjlist* out, const char* class_name, void*** items, int32_t* count) {
  if (!value_base_ || !handler_base_) return K_FAIL;
  if (!out || !class_name || !*class_name) return K_BADARG;
  a_class* cls = find_class(class_name);
  if (!cls || !cls->DerivesFrom(value_base_->GetName())) return K_BADARG;
  // Cleared only after all checks, so a refused call leaves the caller's list as it was.
  out->Clear();
  scopedlock lock(nullptr);
  table_.Lock(&lock);
  for (int32_t i = 0; i < table_.GetCount(); ++i) {
    knamedvalue* entry = table_.At(i);
    if (!cls->DerivesFrom(entry->GetName()->GetText())) continue;
    const char* p = entry->GetValue()->GetText();
    while (*p) {
      // For "ab/c" the first pass takes n = 2 and steps over the slash; the second finds none,
      // takes n = 1 and stops at the terminator.
      const char* slash = std::strchr(p, '/');
      size_t n = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
      // Skips empty names, as between two slashes in a row.
      if (n > 0) {
        auto* name = new (std::nothrow) kstring(std::string(p, n).c_str());
        if (!name || out->Adopt(name) != K_OK) return K_NOMEM;
      }
      p += n;
      if (*p == '/') ++p;
    }
  }
  out->GetItems(items, count);
  return K_OK;
}
