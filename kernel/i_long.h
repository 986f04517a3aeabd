// long: the 64-bit integer number class (script name "long"), and vekticks, times in microseconds.
#pragma once
#include "kernel/i_int.h"
#include "sos/ktext/kresult.h"

class i_long : public i_int {
 public:
  explicit i_long(int64_t value = 0);

  kresult SetInt64(int64_t value) override;
  kresult SetLong(int64_t value) override;
  kresult SetInt(int32_t value) override;
  kresult SetChar(char value) override;
  kresult SetDouble(double value) override;
  kresult SetText(const char* text) override;

  char GetChar() override;
  int32_t GetInt() override;
  double GetDouble() override;
  int64_t GetInt64() override;
  bool GetBool() override;
  int64_t GetStoredInt64() override;

 protected:
  kresult Store(int64_t value, const char* given_text);
  // Written only by Store, which tells the key lists; read by other threads as int_value is.
  std::atomic<int64_t> long_value{0};
};

// vekticks has no factory of its own: its objects are made by long's factory.
object* long_factory();
// "long" from "int", then "vekticks" from "long"; K_OK, or K_FAIL when "long" fails.
kresult register_long_classes();
