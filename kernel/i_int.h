// int: the 32-bit integer number class (script name "int").
#pragma once
#include <atomic>
#include <bit>
#include <cstdint>

#include "kernel/i_char.h"

class i_int : public i_char {
 public:
  explicit i_int(int32_t value = 0);
  ~i_int() override;

  [[nodiscard]] int32_t SetInt(int32_t value) override;
  [[nodiscard]] int32_t SetInt64(int64_t value) override;
  [[nodiscard]] int32_t SetChar(char value) override;
  [[nodiscard]] int32_t SetDouble(double value) override;
  [[nodiscard]] int32_t SetText(const char* text) override;

  char GetChar() override;
  int32_t GetInt() override;
  double GetDouble() override;
  int64_t GetInt64() override;
  bool GetBool() override;
  double GetMinimum() override;
  double GetMaximum() override;

 protected:
  // The number kept as the value's text, written out when the text is first read: the text of
  // kstring::SetInt, or of kstring::SetDouble for a double.
  void SetNumberText(int32_t value) {
    text_is_double.store(false, std::memory_order_relaxed);
    text_number.store(static_cast<int64_t>(value), std::memory_order_relaxed);
    MarkTextPending();
  }
  void SetNumberText(double value) {
    text_is_double.store(true, std::memory_order_relaxed);
    text_number.store(std::bit_cast<int64_t>(value), std::memory_order_relaxed);
    MarkTextPending();
  }
  void MakeText() override;

  int32_t int_value = 0;

 private:
  std::atomic<int64_t> text_number{0};
  std::atomic<bool> text_is_double{false};
};

object* int_factory();
[[nodiscard]] int32_t register_int_class();
