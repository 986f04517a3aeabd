// int: the 32-bit integer number class (script name "int").
#pragma once
#include "kernel/i_char.h"

class i_int : public i_char {
 public:
  explicit i_int(int32_t value = 0);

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
  int32_t int_value = 0;
};

object* int_factory();
[[nodiscard]] int32_t register_int_class();
