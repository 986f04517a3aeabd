// int: the 32-bit integer number class (script name "int").
#include "kernel/i_int.h"

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

i_int::i_int(int32_t value) { i_int::SetInt(value); }  // a constructor has no status to give

// A text still pending is written while this class can still make it: the bases' destructors may
// read it.
i_int::~i_int() { MakePendingText(); }

kresult i_int::SetInt(int32_t value) {
  StoreInt(value);
  if (current_time != -1) PassIntToKey();  // without a current time there is no key to pass it to
  return K_OK;
}

void i_int::PassIntToKey() {
  PassToKey([&](object* key) { key->SetText(GetText()); });
}

void i_int::MakeText() {
  const int64_t number = text_number.load(std::memory_order_relaxed);
  switch (text_kind.load(std::memory_order_relaxed)) {
    case kTextDouble: kstring::SetDouble(std::bit_cast<double>(number)); break;
    case kTextInt64: kstring::SetInt64(number); break;
    default: kstring::SetInt(static_cast<int32_t>(number)); break;
  }
}

kresult i_int::SetInt64(int64_t value) { return SetInt(static_cast<int32_t>(static_cast<uint64_t>(value))); }
kresult i_int::SetChar(char value) { return SetInt(static_cast<signed char>(value)); }
kresult i_int::SetDouble(double value) {
  return SetInt(static_cast<int32_t>(static_cast<uint64_t>(truncate_double(value))));
}
kresult i_int::SetText(const char* text) { return SetInt(parse_int32(text)); }

int32_t i_int::GetInt() {
  if (EvaluateAtCurrentTime()) return parse_int32(GetText());
  return int_value.load(std::memory_order_relaxed);
}
char i_int::GetChar() { return static_cast<char>(GetInt() & 0xff); }
double i_int::GetDouble() { return GetInt(); }
int64_t i_int::GetInt64() { return GetInt(); }
int64_t i_int::GetStoredInt64() { return int_value.load(std::memory_order_relaxed); }
bool i_int::GetBool() { return GetInt() != 0; }
double i_int::GetMinimum() { return is_signed ? -2147483648.0 : 0; }
double i_int::GetMaximum() { return is_signed ? 2147483647.0 : 4294967295.0; }

object* int_factory() { return new (std::nothrow) i_int(); }

kresult register_int_class() { return register_class("int", "char", int_factory) ? K_OK : K_FAIL; }
