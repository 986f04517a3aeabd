// float: the double-precision number class (script name "float"), and its fixed-range forms
// float021 (0 to 1) and float121 (-1 to 1).
#pragma once
#include "kernel/i_int.h"
#include "sos/ktext/kresult.h"

class i_float : public i_int {
 public:
  explicit i_float(double value = 0);

  kresult SetDouble(double value) override;
  kresult SetFloat(double value) override;  // stores without handing the value to a key frame
  kresult SetInt(int32_t value) override;
  kresult SetChar(char value) override;
  kresult SetText(const char* text) override;

  char GetChar() override;
  int32_t GetInt() override;
  double GetDouble() override;
  int64_t GetInt64() override;
  bool GetBool() override;
  double GetMinimum() override;
  double GetMaximum() override;
  int64_t GetStoredInt64() override;

  // The value at a time of the time line: animated, the key frames' value there (the class default
  // without keys); otherwise the stored value.
  double GetValueAt(int64_t time);
  // The number GetValueAt(time) answers, found without writing it into this object: the stored
  // double, the text and the modified flag stay as they are. For paths that read a value per sample;
  // where only the writing path can tell (a subclass with its own setters, an interpolator of
  // another class), it is that path.
  double PeekValueAt(int64_t time);
  kresult SetKeyframe(int64_t time, double value);

 protected:
  // Written only where the key lists are told (MarkChanged, TellKeyLists); read by other threads as
  // int_value is.
  std::atomic<double> float_value{0};
};

class float021 : public i_float {
 public:
  double GetMinimum() override { return 0; }
  double GetMaximum() override { return 1; }
};

class float121 : public i_float {
 public:
  double GetMinimum() override { return -1; }
  double GetMaximum() override { return 1; }
};

// True for an object made as float, float021, float121 or floatmmd (not a subclass made in code):
// its setters store the number and nothing else, and no text or bool class is among its classes.
bool is_plain_float(object* o);

object* float_factory();
object* float021_factory();
object* float121_factory();
kresult register_float_class();
kresult register_float021_class();
kresult register_float121_class();
