// num: the abstract number class, with the typed getters, ranges and the script's arithmetic operators.
#pragma once
#include <cstdint>

#include "kernel/i_primitive.h"
#include "sos/ktext/kresult.h"

class num : public primitive {
 public:
  num();

  object* CallOperator(k_process* process, const char* op, object* operand, object* output) override;
  kresult DescribeValues(kstring* out) override;

  // Slots 106 to 113.
  char GetChar() override;
  virtual int32_t GetInt();
  virtual double GetDouble();
  virtual int64_t GetInt64();
  virtual double GetMinimum();
  virtual double GetDefault();
  virtual double GetMaximum();
  virtual kresult DescribeRange(kstring* out);

  // The stored number as a 64-bit integer (what GetInt64 answers without a current time): the key
  // frames are not consulted, and neither the number, its text nor its current time is written. A
  // thread that holds no lock may read it while a render evaluates the number.
  virtual int64_t GetStoredInt64();

  bool IsSigned() const { return is_signed; }
  void SetSigned(bool s) { is_signed = s; }

 protected:
  // Hands a new value on to the key at the current time, when there is one.
  template <typename F>
  void PassToKey(F&& set) {
    if (object* key = GetCurrentKey()) set(key);
  }

  bool is_signed = true;
};

// Text to number as the C runtime reads it: leading blanks, a sign, digits; 0 without digits.
// Out-of-range texts give the limit of the type instead of undefined behaviour.
int32_t parse_int32(const char* text);
int64_t parse_int64(const char* text);
double parse_double(const char* text);
// A double truncated toward zero; NaN gives 0 and values beyond the 64-bit range the range's end.
int64_t truncate_double(double value);

// Integer division and remainder that cannot trap: K_BADARG for a zero divisor and for the smallest value
// divided by -1 (whose quotient does not fit); K_OK and the result otherwise.
[[nodiscard]] kresult divide_int32(int32_t a, int32_t b, int32_t* quotient);
[[nodiscard]] kresult divide_int64(int64_t a, int64_t b, int64_t* quotient);
[[nodiscard]] kresult remainder_int32(int32_t a, int32_t b, int32_t* rest);
[[nodiscard]] kresult remainder_int64(int64_t a, int64_t b, int64_t* rest);

// The value of the operator `kind` (one of "=*+-/") on the ints x (self) and y in 32-bit wrap-around,
// into *value ("=" gives y). False, with nothing written, for a division without an answer (by zero,
// or the lowest int by -1).
[[gnu::always_inline]] inline bool int32_operator_value(char kind, int32_t x, int32_t y, int32_t* value) {
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  switch (kind) {
    case '*': *value = static_cast<int32_t>(uy * ux); return true;
    case '+': *value = static_cast<int32_t>(uy + ux); return true;
    case '-': *value = static_cast<int32_t>(ux - uy); return true;
    case '/': return divide_int32(x, y, value) == 0;
    default: *value = y; return true;
  }
}

// The operator `kind` on the ints x (self) and y: "=" sets self and the output to y, the others set
// the output to their value; another kind sets nothing. False for a division without an answer.
template <class SetSelf, class SetOut>
[[gnu::always_inline]] inline bool int32_operator(char kind, int32_t x, int32_t y, SetSelf set_self, SetOut set_out) {
  if (kind != '=' && kind != '*' && kind != '+' && kind != '-' && kind != '/') return true;
  int32_t value = 0;
  if (!int32_operator_value(kind, x, y, &value)) return false;
  if (kind == '=') set_self(value);
  set_out(value);
  return true;
}

// Index of obj in the numeric type list "char", "int", "long", "float": K_BADARG for a null or non-number
// argument, K_NOTFOUND when the number is of none of these.
kresult numeric_type_index(object* obj, int32_t* out);
// The class of the widest of the three numbers; K_BADARG when b or c is null, K_NOTFOUND when it is not
// registered.
kresult wider_numeric_type(object* a, object* b, object* c, a_class** out);

// An operator method ("=", "*", "/", "+" or "-", given as its character) called on a plain number with a
// plain-number operand and output (objects of the C++ classes of char, int, long and float, of any class
// whose record ranks them as numbers): what self->CallMethod answers, into *result, with the three
// classes' places taken from their records instead of from names. False, with nothing done, for every
// other call: the caller then makes it through CallMethod.
[[nodiscard]] bool call_number_operator(object* self, char op, object* operand, object* output, object** result);

kresult register_num_class();
// Declares "=", "*", "/", "+" and "-" on num; K_NOTFOUND when num is missing.
kresult register_num_operators();
