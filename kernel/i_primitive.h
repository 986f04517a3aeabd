// primitive: the abstract base of the value classes, with its current time and key-frame list.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"

class primitive : public object {
 public:
  explicit primitive(const char* text = nullptr);
  ~primitive() override;

  bool IsPrimitive() override { return true; }
  object* GetTimeValues() override;
  int32_t LoadMembers(kchunk* node) override;
  int32_t SaveMembers(kstreambase* out, klist* saved) override;

  // Slots 104 and 105.
  virtual bool HasKeyAt(int64_t time);
  virtual const char* GetEffectiveText();

  object* GetValueAt(int64_t time);
  object* GetCurrentKey();
  int32_t RemoveKeyAt(int64_t time);

  int64_t GetCurrentTime() const { return current_time; }
  void SetCurrentTime(int64_t t) { current_time = t; }
  bool IsAnimated() const { return key_ref.IsAttached(); }

 protected:
  // The getter rule: with a current time on an animated value, the key frames write the value at that
  // time into this object; true when they did (the caller then answers from what was written).
  bool EvaluateAtCurrentTime();

  int64_t current_time = -1;  // ticks; -1: none
  a_ref key_ref;              // the key-frame list ("timevalues") while the value is animated
};

// Registers "primitive" (abstract, no factory); 0, or 1 when the registration fails.
int32_t register_primitive_class();
