// char: the 8-bit integer number class (script name "char").
#include "kernel/i_char.h"

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

i_char::i_char(char value) { i_char::SetChar(value); }  // a constructor has no status to give

// A text still pending is written while this class can still make it (as int's).
i_char::~i_char() { MakePendingText(); }

// The number, its text (made when read), then the modified flag: the flag hands the finished value
// over to the auto-save.
kresult i_char::SetChar(char value) {
  char_value.store(static_cast<int8_t>(value), std::memory_order_relaxed);
  MarkTextPending();
  SetFlag(OBJ_MODIFIED, true);
  PassToKey([&](object* key) { key->SetChar(value); });
  return K_OK;
}

void i_char::MakeText() { kstring::SetInt(char_value.load(std::memory_order_relaxed)); }

kresult i_char::SetInt64(int64_t value) { return SetChar(static_cast<char>(value & 0xff)); }
kresult i_char::SetInt(int32_t value) { return SetChar(static_cast<char>(value & 0xff)); }
kresult i_char::SetDouble(double value) { return SetChar(static_cast<char>(truncate_double(value) & 0xff)); }
kresult i_char::SetText(const char* text) { return SetChar(static_cast<char>(parse_int32(text) & 0xff)); }

char i_char::GetChar() {
  if (EvaluateAtCurrentTime()) return static_cast<char>(parse_int32(GetText()) & 0xff);
  return static_cast<char>(char_value.load(std::memory_order_relaxed));
}
int32_t i_char::GetInt() { return static_cast<signed char>(GetChar()); }
double i_char::GetDouble() { return static_cast<signed char>(GetChar()); }
int64_t i_char::GetInt64() { return static_cast<signed char>(GetChar()); }
int64_t i_char::GetStoredInt64() { return char_value.load(std::memory_order_relaxed); }
bool i_char::GetBool() { return GetChar() != 0; }
double i_char::GetMinimum() { return is_signed ? -128 : 0; }
double i_char::GetMaximum() { return is_signed ? 127 : 255; }

object* char_factory() { return new (std::nothrow) i_char(); }

kresult register_char_class() { return register_class("char", "num", char_factory) ? K_OK : K_FAIL; }
