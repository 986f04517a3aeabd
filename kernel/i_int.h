// int: the 32-bit integer number class (script name "int").
#pragma once
#include <atomic>
#include <bit>
#include <cstdint>

#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_char.h"
#include "sos/ktext/kresult.h"

class i_int : public i_char {
 public:
  explicit i_int(int32_t value = 0);
  ~i_int() override;

  kresult SetInt(int32_t value) override;
  kresult SetInt64(int64_t value) override;
  kresult SetChar(char value) override;
  kresult SetDouble(double value) override;
  kresult SetText(const char* text) override;

  char GetChar() override;
  int32_t GetInt() override;
  double GetDouble() override;
  int64_t GetInt64() override;
  bool GetBool() override;
  double GetMinimum() override;
  double GetMaximum() override;
  int64_t GetStoredInt64() override;

  // GetInt and SetInt of an object known to be of exactly this C++ class (so no override applies),
  // without the virtual call: without a current time the number is read and written in place.
  [[gnu::always_inline]] int32_t ReadInt() {
    return current_time == -1 ? int_value.load(std::memory_order_relaxed) : i_int::GetInt();
  }
  [[gnu::always_inline]] void WriteInt(int32_t value) {
    StoreInt(value);
    if (current_time != -1) PassIntToKey();
  }

 protected:
  // What SetInt does to this object itself: the number, its text (made when read) and the modified
  // flag (see MarkChanged).
  [[gnu::always_inline]] void StoreInt(int32_t value) {
    int_value.store(value, std::memory_order_relaxed);
    SetNumberText(value);
    MarkChanged();
  }
  // The number kept as the value's text, written out when the text is first read: the text of
  // kstring::SetInt, of kstring::SetDouble for a double, of kstring::SetInt64 for a 64-bit number.
  void SetNumberText(int32_t value) { SetPendingNumber(kTextInt, static_cast<int64_t>(value)); }
  void SetNumberText(double value) { SetPendingNumber(kTextDouble, std::bit_cast<int64_t>(value)); }
  void SetNumberText64(int64_t value) { SetPendingNumber(kTextInt64, value); }
  void MakeText() override;

  // Read by other threads (render workers, the auto-save) while it is set: an atomic, read and
  // written relaxed (a plain move), the modified flag ordering it against the auto-save.
  std::atomic<int32_t> int_value{0};

 private:
  enum : uint8_t { kTextInt, kTextDouble, kTextInt64 };
  void SetPendingNumber(uint8_t kind, int64_t bits) {
    text_kind.store(kind, std::memory_order_relaxed);
    text_number.store(bits, std::memory_order_relaxed);
    MarkTextPending();
  }
  void PassIntToKey();  // the new number to the key at the current time, when there is one
  std::atomic<int64_t> text_number{0};
  std::atomic<uint8_t> text_kind{kTextInt};
};

// An operator method ("=", "*", "/", "+" or "-", given as its character) called on three objects of
// exactly the C++ class i_int whose class records all rank as int: done inline as call_number_operator
// does it, the output (or null for a division without an answer) into *result. False, with nothing
// done, for every other call.
[[gnu::always_inline]] inline bool call_int_operator(object* self, char op, object* operand, object* output, object** result) {
  if (op != '-' && op != '+' && op != '=' && op != '*' && op != '/') return false;
  if (!self || !operand || !output) return false;
  const std::type_info* const t = &typeid(i_int);
  if (&typeid(*self) != t || &typeid(*operand) != t || (output != self && &typeid(*output) != t)) return false;
  constexpr int32_t int_index = 1;  // in "char", "int", "long", "float"
  const a_class* const ca = self->GetClass();
  const a_class* const cb = operand->GetClass();
  const a_class* const cc = output->GetClass();
  if (!ca || ca->NumberIndex() != int_index) return false;
  if (cb != ca && (!cb || cb->NumberIndex() != int_index)) return false;
  if (cc != ca && cc != cb && (!cc || cc->NumberIndex() != int_index)) return false;
  // As int32_operator: "=" sets self and then the output, the others set the output.
  auto* const a = static_cast<i_int*>(self);
  int32_t value;
  if (!int32_operator_value(op, a->ReadInt(), static_cast<i_int*>(operand)->ReadInt(), &value)) {
    *result = nullptr;
    return true;
  }
  if (op == '=') a->WriteInt(value);
  static_cast<i_int*>(output)->WriteInt(value);
  *result = output;
  return true;
}

object* int_factory();
kresult register_int_class();
