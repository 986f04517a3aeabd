// char: the 8-bit integer number class (script name "char").
#pragma once
#include <atomic>

#include "kernel/i_num.h"
#include "sos/ktext/kresult.h"

class i_char : public num {
 public:
  explicit i_char(char value = 0);
  ~i_char() override;

  kresult SetChar(char value) override;
  kresult SetInt64(int64_t value) override;
  kresult SetInt(int32_t value) override;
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

 protected:
  void MakeText() override;  // the text SetChar leaves pending

  // Read by other threads as int's number is (see i_int).
  std::atomic<int8_t> char_value{0};
};

object* char_factory();
kresult register_char_class();
