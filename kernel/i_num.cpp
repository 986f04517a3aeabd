// num: the abstract number class, with the typed getters, ranges and the script's arithmetic operators.
#include "kernel/i_num.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_char.h"
#include "kernel/i_float.h"
#include "kernel/i_int.h"
#include "kernel/i_long.h"
#include "sos/ktext/kresult.h"

namespace {

const char* const numeric_types[] = {"char", "int", "long", "float"};
enum { T_CHAR, T_INT, T_LONG, T_FLOAT };

// The record whose ancestors answer obj->IsType for a class name without brackets: a class record
// answers for itself, every other object (arrays included) by its class.
const a_class* type_record(object* obj) {
  return obj->IsClassRecord() ? static_cast<const a_class*>(obj) : obj->GetClass();
}

bool is_number(object* obj) { return obj && obj->GetClass() && type_record(obj)->IsNumber(); }

kresult append_number(kstring* out, double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%0.16g", v);
  return out->Append(text);
}

}  // namespace

int32_t parse_int32(const char* text) {
  if (!text) return 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t parse_int64(const char* text) { return text ? std::strtoll(text, nullptr, 10) : 0; }

double parse_double(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

int64_t truncate_double(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

kresult divide_int32(int32_t a, int32_t b, int32_t* quotient) {
  if (!quotient || b == 0 || (a == INT32_MIN && b == -1)) return K_BADARG;
  *quotient = a / b;
  return K_OK;
}

kresult divide_int64(int64_t a, int64_t b, int64_t* quotient) {
  if (!quotient || b == 0 || (a == INT64_MIN && b == -1)) return K_BADARG;
  *quotient = a / b;
  return K_OK;
}

kresult remainder_int32(int32_t a, int32_t b, int32_t* rest) {
  if (!rest || b == 0 || (a == INT32_MIN && b == -1)) return K_BADARG;
  *rest = a % b;
  return K_OK;
}

kresult remainder_int64(int64_t a, int64_t b, int64_t* rest) {
  if (!rest || b == 0 || (a == INT64_MIN && b == -1)) return K_BADARG;
  *rest = a % b;
  return K_OK;
}

kresult numeric_type_index(object* obj, int32_t* out) {
  if (!obj || !out || !is_number(obj)) return K_BADARG;
  const int32_t rank = type_record(obj)->NumberRank();
  if (rank < T_CHAR) return K_NOTFOUND;
  *out = rank;
  return K_OK;
}

namespace {
// The index of the widest of the three numbers; 9 when b or c is null, or an error of
// numeric_type_index.
kresult widest_index(object* a, object* b, object* c, int32_t* out) {
  if (!b || !c) return K_BADARG;
  int32_t widest = T_CHAR;
  for (object* o : {a, b, c}) {
    int32_t i = 0;
    kresult r = numeric_type_index(o, &i);
    if (r != K_OK) return r;
    if (i > widest) widest = i;
  }
  *out = widest;
  return K_OK;
}
}  // namespace

kresult wider_numeric_type(object* a, object* b, object* c, a_class** out) {
  if (!b || !c || !out) return K_BADARG;
  int32_t widest = T_CHAR;
  kresult r = widest_index(a, b, c, &widest);
  if (r != K_OK) return r;
  *out = find_class(numeric_types[widest]);
  return *out ? K_OK : K_NOTFOUND;
}

num::num() { is_signed = true; }

char num::GetChar() { return static_cast<char>(parse_int32(GetText())); }
int32_t num::GetInt() { return parse_int32(GetText()); }
double num::GetDouble() { return parse_int32(GetText()); }
int64_t num::GetInt64() { return parse_int32(GetText()); }
int64_t num::GetStoredInt64() { return parse_int32(GetText()); }
double num::GetMinimum() { return 0; }
double num::GetDefault() { return 0; }
double num::GetMaximum() { return 0; }

kresult num::DescribeRange(kstring* out) {
  if (!out) return K_BADARG;
  const double lo = GetMinimum(), hi = GetMaximum();
  if (lo == hi) return K_BADARG;
  out->Append("min:");
  append_number(out, lo);
  out->Append(" - ");
  out->Append("max:");
  append_number(out, hi);
  out->Append(" - ");
  out->Append("dft:");
  append_number(out, GetDefault());
  return K_OK;
}

kresult num::DescribeValues(kstring* out) {
  if (!out) return K_BADARG;
  const double lo = GetMinimum(), hi = GetMaximum();
  if (lo == hi) return object::DescribeValues(out);
  out->Append(" (");
  append_number(out, lo);
  out->Append(" to ");
  append_number(out, hi);
  out->Append(", default is ");
  append_number(out, GetDefault());
  return out->Append(")");
}

namespace {
// The operator `kind` (one of "=*+-/") of self with b into out, done in the type of index `type`; out,
// or null for a division by zero.
object* apply_operator(num* self, char kind, int32_t type, num* b, num* out) {
  switch (type) {
    case T_FLOAT: {
      const double x = self->GetDouble(), y = b->GetDouble();
      switch (kind) {
        case '=': self->SetDouble(y); out->SetDouble(y); break;
        case '*': out->SetDouble(y * x); break;
        case '+': out->SetDouble(y + x); break;
        case '-': out->SetDouble(x - y); break;
        case '/':
          if (y == 0.0) return nullptr;
          out->SetDouble(x / y);
          break;
      }
      break;
    }
    case T_LONG: {
      const int64_t x = self->GetInt64(), y = b->GetInt64();
      const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
      switch (kind) {
        case '=': self->SetLong(y); out->SetLong(y); break;
        case '*': out->SetLong(static_cast<int64_t>(uy * ux)); break;
        case '+': out->SetLong(static_cast<int64_t>(uy + ux)); break;
        case '-': out->SetLong(static_cast<int64_t>(ux - uy)); break;
        case '/': {
          int64_t q = 0;
          if (divide_int64(x, y, &q) != K_OK) return nullptr;
          out->SetLong(q);
          break;
        }
      }
      break;
    }
    case T_INT:
      if (!int32_operator(kind, self->GetInt(), b->GetInt(), [self](int32_t v) { self->SetInt(v); },
                          [out](int32_t v) { out->SetInt(v); }))
        return nullptr;
      break;
    default: {
      // Done on the sign-extended values; the setter keeps the low 8 bits.
      const int32_t x = static_cast<signed char>(self->GetChar()), y = static_cast<signed char>(b->GetChar());
      switch (kind) {
        case '=': self->SetChar(static_cast<char>(y)); out->SetChar(static_cast<char>(y)); break;
        case '*': out->SetChar(static_cast<char>(x * y)); break;
        case '+': out->SetChar(static_cast<char>(x + y)); break;
        case '-': out->SetChar(static_cast<char>(x - y)); break;
        case '/': {
          int32_t q = 0;
          if (divide_int32(x, y, &q) != K_OK) return nullptr;
          out->SetChar(static_cast<char>(q));
          break;
        }
      }
      break;
    }
  }
  return out;
}

// The C++ classes of the plain numbers: none answers CallMethod, CallOperator, IsType or
// IsClassRecord otherwise than object and num do.
bool is_plain_number(const object* o) {
  const std::type_info* t = &typeid(*o);
  return t == &typeid(i_int) || t == &typeid(i_float) || t == &typeid(i_long) || t == &typeid(i_char);
}

// The index in the numeric types of a plain number's class record, or -1 when the record is not a
// number (or of none of the four types).
int32_t plain_number_index(const object* o) {
  const a_class* c = o->GetClass();
  return c ? c->NumberIndex() : -1;
}
}  // namespace

object* num::CallOperator(k_process* process, const char* op, object* operand, object* output) {
  // The widest of the three numbers' indexes is the index of the widest class: that class is an
  // ancestor of the number that has it, so it derives from no wider one (no lookup by name needed).
  int32_t type = T_CHAR;
  if (!op || widest_index(this, operand, output, &type) != K_OK)
    return object::CallOperator(process, op, operand, output);
  num* b = static_cast<num*>(operand);
  num* out = static_cast<num*>(output);
  const char kind = op[0] && !op[1] ? op[0] : '\0';
  if (!kind || !std::strchr("=*+-/", kind)) return nullptr;

  return apply_operator(this, kind, type, b, out);
}

bool call_number_operator(object* self, char op, object* operand, object* output, object** result) {
  if (!self || !operand || !output || !result) return false;
  if (op != '=' && op != '*' && op != '+' && op != '-' && op != '/') return false;
  // Most often all three are ints ranked as int.
  if (call_int_operator(self, op, operand, output, result)) return true;
  if (!is_plain_number(self) || !is_plain_number(operand) || (output != self && !is_plain_number(output))) return false;
  const int32_t a = plain_number_index(self), b = plain_number_index(operand);
  const int32_t c = output == self ? a : plain_number_index(output);
  if (a < T_CHAR || b < T_CHAR || c < T_CHAR) return false;
  int32_t type = a > b ? a : b;
  if (c > type) type = c;
  *result = apply_operator(static_cast<num*>(self), op, type, static_cast<num*>(operand), static_cast<num*>(output));
  return true;
}

kresult register_num_class() {
  a_class* c = register_class("num", "primitive", nullptr);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  return K_OK;
}

kresult register_num_operators() {
  a_class* c = find_class("num");
  if (!c) return K_NOTFOUND;
  for (const char* op : {"=", "*", "/", "+", "-"}) c->AddMethod("float", op, "num", nullptr, false);
  return K_OK;
}
