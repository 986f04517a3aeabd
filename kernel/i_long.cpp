// long: the 64-bit integer number class (script name "long"), and vekticks, times in microseconds.
#include "kernel/i_long.h"

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

i_long::i_long(int64_t value) { i_long::SetInt64(value); }  // a constructor has no status to give

// The number, then its text (made when read), then the modified flag: see MarkChanged.
kresult i_long::Store(int64_t value, const char* given_text) {
  long_value.store(value, std::memory_order_relaxed);
  SetNumberText64(value);
  MarkChanged();
  PassToKey([&](object* key) {
    if (given_text)
      key->SetText(given_text);
    else
      key->SetInt64(value);
  });
  return K_OK;
}

kresult i_long::SetInt64(int64_t value) { return Store(value, nullptr); }
kresult i_long::SetLong(int64_t value) { return Store(value, nullptr); }
kresult i_long::SetInt(int32_t value) { return SetInt64(value); }
kresult i_long::SetChar(char value) { return SetInt64(static_cast<signed char>(value)); }
kresult i_long::SetDouble(double value) { return SetInt64(truncate_double(value)); }
kresult i_long::SetText(const char* text) { return Store(parse_int64(text), text ? text : ""); }

int64_t i_long::GetInt64() {
  if (EvaluateAtCurrentTime()) return parse_int64(GetText());
  return long_value.load(std::memory_order_relaxed);
}
int64_t i_long::GetStoredInt64() { return long_value.load(std::memory_order_relaxed); }
char i_long::GetChar() { return static_cast<char>(GetInt64() & 0xff); }
int32_t i_long::GetInt() { return static_cast<int32_t>(static_cast<uint64_t>(GetInt64())); }
double i_long::GetDouble() { return static_cast<double>(GetInt64()); }
bool i_long::GetBool() { return GetInt64() != 0; }

object* long_factory() { return new (std::nothrow) i_long(); }

kresult register_long_classes() {
  if (!register_class("long", "int", long_factory)) return K_FAIL;
  register_class("vekticks", "long", nullptr);
  return K_OK;
}
