// long: the 64-bit integer number class (script name "long"), and vekticks, times in microseconds.
#pragma once
#include "kernel/i_int.h"

class i_long : public i_int {
 public:
  explicit i_long(int64_t value = 0);

  [[nodiscard]] int32_t SetInt64(int64_t value) override;
  [[nodiscard]] int32_t SetLong(int64_t value) override;
  [[nodiscard]] int32_t SetInt(int32_t value) override;
  [[nodiscard]] int32_t SetChar(char value) override;
  [[nodiscard]] int32_t SetDouble(double value) override;
  [[nodiscard]] int32_t SetText(const char* text) override;

  char GetChar() override;
  int32_t GetInt() override;
  double GetDouble() override;
  int64_t GetInt64() override;
  bool GetBool() override;

 protected:
  [[nodiscard]] int32_t Store(int64_t value, const char* given_text);
  // Written only by Store, which tells the key lists; read by other threads as int_value is.
  std::atomic<int64_t> long_value{0};
};

// vekticks has no factory of its own: its objects are made by long's factory.
object* long_factory();
// "long" from "int", then "vekticks" from "long"; 0, or 1 when "long" fails.
[[nodiscard]] int32_t register_long_classes();
