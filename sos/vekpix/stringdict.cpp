// stringdict, dictpair and inisection: ordered key/value texts.
#include "sos/ktext/kresult.h"
#include "sos/vekpix/stringdict.h"

#include <cstdio>
#include <cstring>
#include <new>

// Keeps key/value texts as pairs in an array, in insertion order until SortByKey is called. Access
// by key goes through Find, a linear, case-sensitive search. Set either updates the pair found or
// pushes a new one, and the bool and integer setters reduce to it by storing text. The matching
// getters parse that text again with text_to_int32.
dictpair::dictpair(const char* key, const char* value) { SetPair(key, value); }

dictpair::~dictpair() = default;

kresult dictpair::SetPair(const char* k, const char* v) {
  kresult r = VX_OK;
  if (k && *k) r = key.SetText(k);
  // The value is attempted even when setting the key failed, so an error does not mean that both
  // texts are unchanged.
  if (v && *v) {
    kresult rv = value.SetText(v);
    if (r == VX_OK) r = rv;
  }
  return r;
}

stringdict::~stringdict() = default;

kresult stringdict::SetBool(const char* key, bool value) { return Set(key, value ? "1" : "0"); }

kresult stringdict::Set(const char* key, const char* value) {
  if (!key) return VX_BADARG;
  if (dictpair* pair = Find(key)) {
    if (value && *value) return pair->value.SetText(value);
    return VX_OK;
  }
  dictpair* pair = new (std::nothrow) dictpair();
  if (!pair) return VX_NOMEM;
  kresult r = pair->SetPair(key, value);
  // The pair belongs to this function until Push succeeds; on any earlier failure it is deleted
  // below.
  if (r == VX_OK) r = Push(pair);
  if (r != VX_OK) {
    delete pair;
    return r;
  }
  return VX_OK;
}

kresult stringdict::SetInt(const char* key, int32_t value) {
  // The longest text, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return Set(key, text);
}

kresult stringdict::SetAll(const stringdict* other) {
  if (!other) return VX_BADARG;
  // Without this test, DeleteAll would empty the source before it is copied.
  if (other == this) return VX_OK;
  DeleteAll();
  kresult result = VX_OK;
  for (uint64_t i = 0; i < other->GetCount(); ++i) {
    dictpair* pair = other->PairAt(i);
    kresult r = Set(pair->key.GetText(), pair->value.GetText());
    // Copying goes on after a failure, and the first error is the one returned.
    if (r != VX_OK && result == VX_OK) result = r;
  }
  return result;
}

kresult stringdict::GetAt(int32_t index, dynstring* key, dynstring* value) {
  // The sign is tested first, since the cast would turn a negative index into a huge one.
  if (index < 0 || static_cast<uint64_t>(index) >= GetCount()) return VX_BADARG;
  dictpair* pair = PairAt(static_cast<uint64_t>(index));
  if (key) {
    kresult r = key->SetString(&pair->key);
    if (r != VX_OK) return r;
  }
  if (value) return value->SetString(&pair->value);
  return VX_OK;
}

kresult stringdict::Get(const char* key, dynstring* value) {
  if (!key || !value) return VX_BADARG;
  dictpair* pair = Find(key);
  if (!pair) return VX_NOTFOUND;
  return value->SetString(&pair->value);
}

bool stringdict::GetBool(const char* key, bool fallback) {
  dictpair* pair = Find(key);
  if (!pair) return fallback;
  // A stored text without leading digits, such as "true", reads as 0 and gives false, not the
  // fallback.
  return text_to_int32(pair->value.GetText()) != 0;
}

int32_t stringdict::GetInt(const char* key, int32_t fallback) {
  dictpair* pair = Find(key);
  if (!pair) return fallback;
  return text_to_int32(pair->value.GetText());
}

kresult stringdict::Remove(const char* key) {
  dictpair* pair = Find(key);
  if (!pair) return VX_NOTFOUND;
  return Delete(pair);
}

dictpair* stringdict::Find(const char* key) {
  if (!key) return nullptr;
  for (uint64_t i = 0; i < GetCount(); ++i) {
    dictpair* pair = PairAt(i);
    if (std::strcmp(pair->key.GetText(), key) == 0) return pair;
  }
  return nullptr;
}

namespace {
int compare_keys_nocase(const void* a, const void* b) {
  // The sort passes pointers to the array's elements, which are themselves pointers to pairs.
  const dictpair* pa = *static_cast<dictpair* const*>(a);
  const dictpair* pb = *static_cast<dictpair* const*>(b);
  // Unsigned bytes make values above 127 sort after ASCII.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(pa->key.GetText());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(pb->key.GetText());
  for (;; ++x, ++y) {
    int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
    int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
    if (cx != cy || cx == 0) return cx - cy;
  }
}
}  // namespace

void stringdict::SortByKey() { Sort(compare_keys_nocase); }

inisection::~inisection() = default;

int32_t text_to_int32(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capping at 2147483648 after each digit keeps long inputs from overflowing and still lets
    // -2147483648 through exactly; the same magnitude without a minus becomes 2147483647 below.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}
