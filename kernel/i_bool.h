// bool: the truth value class (script name "bool") and keepalive, which shares its behaviour.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/i_primitive.h"
#include "sos/ktext/kresult.h"

class i_bool : public primitive {
 public:
  using base = primitive;
  explicit i_bool(bool value = false);
  ~i_bool() override;

  kresult SetBool(bool value) override;
  kresult SetText(const char* text) override;
  // Numbers set the truth value (not 0 is true), so the stored byte and the text never disagree.
  kresult SetInt(int32_t value) override { return SetBool(value != 0); }
  kresult SetInt64(int64_t value) override { return SetBool(value != 0); }
  kresult SetDouble(double value) override { return SetBool(value != 0); }
  kresult DescribeValues(kstring* out) override;
  bool GetBool() override;

 protected:
  void MakeText() override;  // "1" or "0", left pending by SetBool

  // Read by other threads as int's number is (see i_int).
  std::atomic<uint8_t> bool_value{0};
};

// True for "true" in any case and for a text whose integer value is not 0; false for null or "".
bool parse_bool_text(const char* text);

object* bool_factory();
// Registers bool and keepalive and the twelve words of bool's text table; K_FAIL when bool fails.
kresult register_bool_classes();
// The choices "true" and then "false" of bool ("false" only after "true" was added).
kresult add_bool_choices();
