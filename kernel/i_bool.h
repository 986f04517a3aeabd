// bool: the truth value class (script name "bool") and keepalive, which shares its behaviour.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/i_primitive.h"

class i_bool : public primitive {
 public:
  using base = primitive;
  explicit i_bool(bool value = false);
  ~i_bool() override;

  [[nodiscard]] int32_t SetBool(bool value) override;
  [[nodiscard]] int32_t SetText(const char* text) override;
  // Numbers set the truth value (not 0 is true), so the stored byte and the text never disagree.
  [[nodiscard]] int32_t SetInt(int32_t value) override { return SetBool(value != 0); }
  [[nodiscard]] int32_t SetInt64(int64_t value) override { return SetBool(value != 0); }
  [[nodiscard]] int32_t SetDouble(double value) override { return SetBool(value != 0); }
  [[nodiscard]] int32_t DescribeValues(kstring* out) override;
  bool GetBool() override;

 protected:
  void MakeText() override;  // "1" or "0", left pending by SetBool

  // Read by other threads as int's number is (see i_int).
  std::atomic<uint8_t> bool_value{0};
};

// True for "true" in any case and for a text whose integer value is not 0; false for null or "".
bool parse_bool_text(const char* text);

object* bool_factory();
// Registers bool and keepalive and the twelve words of bool's text table; 1 when bool fails.
[[nodiscard]] int32_t register_bool_classes();
// The choices "true" and then "false" of bool ("false" only after "true" was added).
[[nodiscard]] int32_t add_bool_choices();
