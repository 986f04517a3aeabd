// knamedlist: named value lists.
#include "kernel/knamedlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "kernel/kstring.h"

// Stores pairs as knamedvalue objects in the inherited list and finds them by a linear scan from
// the front. Set uses Find to choose between updating a pair and appending one, and SetInt and
// Assign go through Set. GetInt goes through Get in the same way. Methods that use a found pair
// hold the list's guard across both the search and the use.
knamedlist::knamedlist() = default;

knamedlist::~knamedlist() = default;

knamedvalue* knamedlist::At(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return static_cast<knamedvalue*>(static_cast<kcounted*>(Items()[index]));
}

// The guard ends on return, so on a shared list the caller holds the lock for as long as it uses
// the pair. An empty name matches nothing.
knamedvalue* knamedlist::Find(const char* name) {
  if (!name || !*name) return nullptr;
  guard g(this);
  for (int32_t i = 0; i < count_; ++i) {
    knamedvalue* v = At(i);
    if (std::strcmp(v->GetName()->GetText(), name) == 0) return v;
  }
  return nullptr;
}

kresult knamedlist::SetInt(const char* name, int32_t value) {
  char text[16];
  // The longest text, -2147483648, takes 11 characters and a zero, so 16 bytes hold any value.
  std::snprintf(text, sizeof text, "%i", static_cast<int>(value));
  return Set(name, text);
}

kresult knamedlist::Set(const char* name, const char* value) {
  guard g(this);
  if (knamedvalue* v = Find(name)) return v->SetValue(value);
  auto* v = new (std::nothrow) knamedvalue();
  if (!v) return K_NOMEM;
  if (v->Set(name, value) != K_OK) {
    delete v;
    return K_NOMEM;
  }
  return Adopt(v) == K_OK ? K_OK : K_NOMEM;
}

kresult knamedlist::Assign(knamedlist* other) {
  if (!other) return K_BADARG;
  // Without this check, Clear would empty the source before it is read.
  if (other == this) return K_OK;
  guard g(this);
  Clear();
  guard go(other);
  for (int32_t i = 0; i < other->count_; ++i) {
    knamedvalue* v = other->At(i);
    kresult r = Set(v->GetName()->GetText(), v->GetValue()->GetText());
    // A failure partway keeps the pairs set so far; the old contents are already gone.
    if (r != K_OK) return r;
  }
  return K_OK;
}

kresult knamedlist::GetAt(int32_t index, kstring* name, kstring* value) {
  guard g(this);
  knamedvalue* v = At(index);
  if (!v) return K_RANGE;
  kresult r = K_OK;
  if (name) r = name->SetText(v->GetName()->GetText());
  if (value && r == K_OK) r = value->SetText(v->GetValue()->GetText());
  return r;
}

kresult knamedlist::GetInt(const char* name, int32_t* value) {
  // Zeroed first, so a missing name leaves 0 behind.
  if (value) *value = 0;
  kstring text;
  kresult r = Get(name, &text);
  if (r != K_OK) return r;
  if (value) *value = std::atoi(text.GetText());
  return K_OK;
}

kresult knamedlist::Get(const char* name, kstring* value) {
  guard g(this);
  knamedvalue* v = Find(name);
  if (!v) return K_NOTFOUND;
  return value ? value->SetText(v->GetValue()->GetText()) : K_OK;
}

kresult knamedlist::RemoveName(const char* name) {
  guard g(this);
  knamedvalue* v = Find(name);
  if (!v) return K_NOTFOUND;
  return RemoveAndDelete(v) == K_OK ? K_OK : K_NOTFOUND;
}

static int compare_names_nocase(const void* a, const void* b) {
  // Sort passes slot addresses, so each argument is dereferenced once to reach the stored kcounted
  // pointer.
  auto* va = static_cast<knamedvalue*>(static_cast<kcounted*>(*static_cast<void* const*>(a)));
  auto* vb = static_cast<knamedvalue*>(static_cast<kcounted*>(*static_cast<void* const*>(b)));
  return compare_text_nocase(va->GetName()->GetText(), vb->GetName()->GetText());
}

void knamedlist::SortByName() { Sort(compare_names_nocase); }
