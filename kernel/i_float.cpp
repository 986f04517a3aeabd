// float: the double-precision number class (script name "float"), and float021 and float121.
#include "kernel/i_float.h"

#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_tweener.h"
#include "sos/ktext/kresult.h"

i_float::i_float(double value) { i_float::SetDouble(value); }  // a constructor has no status to give

// The text must be set before the key is told, because the key frame receives the value as this
// object's text.
kresult i_float::SetDouble(double value) {
  float_value.store(value, std::memory_order_relaxed);
  SetNumberText(value);
  MarkChanged();
  PassToKey([&](object* key) { key->SetText(GetText()); });
  return K_OK;
}

// The same store, text and change mark as SetDouble, but without PassToKey, so a value written by
// evaluating the key frames is not sent back into a key.
kresult i_float::SetFloat(double value) {
  float_value.store(value, std::memory_order_relaxed);
  SetNumberText(value);
  MarkChanged();
  return K_OK;
}

kresult i_float::SetInt(int32_t value) { return SetDouble(value); }
// Going through signed char makes the byte 0xFF give -1 on every platform, whether plain char is
// signed there or not.
kresult i_float::SetChar(char value) { return SetDouble(static_cast<signed char>(value)); }
kresult i_float::SetText(const char* text) { return SetDouble(parse_double(text)); }

double i_float::GetDouble() {
  EvaluateAtCurrentTime();  // the key frames write the stored double through SetFloat
  return float_value.load(std::memory_order_relaxed);
}
char i_float::GetChar() { return static_cast<char>(truncate_double(GetDouble()) & 0xff); }
// The number is cut to 64 bits first and then to its low 32 bits, so 4294967301.0 gives 5 instead
// of an undefined direct conversion.
int32_t i_float::GetInt() { return static_cast<int32_t>(static_cast<uint64_t>(truncate_double(GetDouble()))); }
int64_t i_float::GetInt64() { return truncate_double(GetDouble()); }
// Reads the stored number without evaluating the key frames, unlike GetInt64.
int64_t i_float::GetStoredInt64() { return truncate_double(float_value.load(std::memory_order_relaxed)); }
bool i_float::GetBool() { return GetDouble() != 0.0; }
double i_float::GetMinimum() { return 2.2250738585072014e-308; }
double i_float::GetMaximum() { return 1.7976931348623157e308; }

double i_float::GetValueAt(int64_t time) {
  if (GetTimeValues()) {
    // The default goes in first, so it is the answer when the evaluation writes nothing. The key
    // lists are told because this store bypasses MarkChanged.
    float_value.store(GetDefault(), std::memory_order_relaxed);
    TellKeyLists();
    primitive::GetValueAt(time);
  }
  return float_value.load(std::memory_order_relaxed);
}

// The type records are compared by address: each is defined once, and a miss only means a slower path.
bool is_plain_float(object* o) {
  // typeid of a dereferenced null pointer throws, so null is answered before it.
  if (!o) return false;
  const std::type_info* type = &typeid(*o);
  return type == &typeid(floatmmd) || type == &typeid(i_float) || type == &typeid(float021) ||
         type == &typeid(float121);
}

double i_float::PeekValueAt(int64_t time) {
  if (!is_plain_float(this)) return GetValueAt(time);
  timevalues* list = GetKeyList();
  if (!list) return float_value.load(std::memory_order_relaxed);
  object* interpolator = list->GetInterpolator();
  if (!interpolator) return GetDefault();  // nothing evaluates: the default stays
  double v = 0;
  // 1 means the value was computed into v and 0 that the default applies. Other answers mean it
  // could not be settled here, so the writing path does the work.
  switch (tween_number(interpolator, list, time, this, &v)) {
    case 1:
      return v;
    case 0:
      return GetDefault();
    default:
      return GetValueAt(time);
  }
}

// The stored number changes before the key is looked up, so it keeps the new value even when
// K_FAIL is returned.
kresult i_float::SetKeyframe(int64_t time, double value) {
  float_value.store(value, std::memory_order_relaxed);  // the text is left as it is
  TellKeyLists();
  timevalues* list = EnsureKeyList();
  if (!list) return K_FAIL;
  list->SetFlag(OBJ_MODIFIED, true);
  timevalue* key = list->GetOrAddKeyAt(time);
  object* v = key ? key->GetValueObject() : nullptr;
  // A key whose value object does not pass for this object's own class is left unwritten.
  if (!v || !v->IsType(cls->GetName())) return K_FAIL;
  v->SetFloat(value);
  return K_OK;
}

object* float_factory() { return new (std::nothrow) i_float(); }
object* float021_factory() { return new (std::nothrow) float021(); }
object* float121_factory() { return new (std::nothrow) float121(); }

kresult register_float_class() { return register_class("float", "int", float_factory) ? K_OK : K_FAIL; }
kresult register_float021_class() { return register_class("float021", "float", float021_factory) ? K_OK : K_FAIL; }
kresult register_float121_class() { return register_class("float121", "float", float121_factory) ? K_OK : K_FAIL; }
