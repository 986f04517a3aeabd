// primitive: the abstract base of the value classes, with its current time and key-frame list.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"

class timevalues;

class primitive : public object {
 public:
  explicit primitive(const char* text = nullptr);
  ~primitive() override;

  bool IsPrimitive() override { return true; }
  object* GetTimeValues() override;
  [[nodiscard]] int32_t LoadMembers(kchunk* node) override;
  [[nodiscard]] int32_t SaveMembers(kstreambase* out, klist* saved) override;
  // The member walk, then the key list: edits of key frames are changes of the value.
  [[nodiscard]] int32_t TestAndClearModifiedMembers(klist* visited, bool* changed) override;

  // Slots 104 and 105.
  virtual bool HasKeyAt(int64_t time);
  virtual const char* GetEffectiveText();

  [[nodiscard]] int32_t DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int ignored, argb colour) override;

  // The key frames. A range is from <= time < to; a null bound makes it every key.
  // The value at time written into this object by the list (null without interpolator); this object
  // when the value is not animated.
  object* GetValueAt(int64_t time);
  // With a current time on an animated value: the value object of the key there, made when missing.
  object* GetCurrentKey();
  // Makes the value animated (an empty list when there was none) at current time 0; 1 without list,
  // else the list's SetElementClass result.
  [[nodiscard]] int32_t MakeAnimated();
  void RemoveKeys(const int64_t* from, const int64_t* to);
  [[nodiscard]] int32_t RemoveKeyAt(int64_t time);  // 7 when not animated or no key at exactly time
  int32_t CountKeys(const int64_t* from, const int64_t* to);
  void ShiftKeys(int64_t delta);  // numbers only; the order of the keys stays
  // Key values as doubles, for values of float and its subclasses; nothing (or 1) for other classes.
  void SetKeyValues(double value, const int64_t* from, const int64_t* to);
  void AddToKeyValues(double delta, const int64_t* from, const int64_t* to);
  void ScaleKeyValues(double factor, const int64_t* from, const int64_t* to);
  [[nodiscard]] int32_t GetKeyValueRange(double* low, double* high, const int64_t* from, const int64_t* to);
  [[nodiscard]] int32_t FitKeyValues(double low, double high, const int64_t* from, const int64_t* to);
  [[nodiscard]] int32_t CopyKeysFrom(primitive* source, const int64_t* from, const int64_t* to);

  timevalues* GetKeyList();  // the list while animated, else null

  int64_t GetCurrentTime() const { return current_time; }
  void SetCurrentTime(int64_t t) { current_time = t; }
  bool IsAnimated() const { return key_ref.IsAttached(); }

 protected:
  // The getter rule: with a current time on an animated value, the key frames write the value at that
  // time into this object; true when they did (the caller then answers from what was written).
  bool EvaluateAtCurrentTime() { return current_time != -1 && EvaluateAtSetTime(); }
  bool EvaluateAtSetTime();  // the same, with a current time set
  // The key list, made (named "timevalues" and told this value's class) when the value is not
  // animated yet; null when it cannot be made. The current time is left as it is.
  timevalues* EnsureKeyList();
  // Calls visit(value) for each key in the range that has a Time and a number Object.
  template <typename F>
  void ForEachKeyValue(const int64_t* from, const int64_t* to, F&& visit);

  int64_t current_time = -1;  // ticks; -1: none
  a_ref key_ref;              // the key-frame list ("timevalues") while the value is animated
};

// Registers "primitive" (abstract, no factory); 0, or 1 when the registration fails.
[[nodiscard]] int32_t register_primitive_class();
