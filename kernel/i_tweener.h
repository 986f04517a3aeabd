// tweener: the interpolators that give an animated value between its keys: steps (tweener), straight
// lines (tweenolin), an S-curve (tweensquare) and a curve through the neighbouring slopes (tweenweird1).
#pragma once
#include <cstdint>

#include "kernel/i_long.h"

class num;
class timevalues;

class tweener : public i_long {
 public:
  // Slot 114: writes the value at t into target and returns target; target comes back unchanged when
  // keys or target is null or no key serves. The base class holds the value of the key at or before t.
  virtual object* Tween(timevalues* keys, int64_t t, object* target);
  // Slot 115: copies a key's value into target (string to string, number to number, bool to bool).
  virtual object* AssignValue(object* source, object* target);
};

class tweenolin : public tweener {
 public:
  object* Tween(timevalues* keys, int64_t t, object* target) override;
};

class tweensquare : public tweener {
 public:
  object* Tween(timevalues* keys, int64_t t, object* target) override;
};

class tweenweird1 : public tweener {
 public:
  object* Tween(timevalues* keys, int64_t t, object* target) override;
};

// The number the interpolator's Tween(keys, t, target) would write into the number target, found
// without writing anything: 1 with *out set, 0 when Tween would leave the target as it is, -1 when only
// Tween itself can tell (an interpolator of another class than the four above, or one that is no
// interpolator; a text or bool key).
int32_t tween_number(object* interpolator, timevalues* keys, int64_t t, num* target, double* out);

object* create_tweener();
object* create_tweenolin();
object* create_tweensquare();
object* create_tweenweird1();

// "tweener" from "long", then its class-name class "classname_tweener"; 0, or 1 when tweener fails.
[[nodiscard]] int32_t register_tweener_class();
[[nodiscard]] int32_t register_tweenolin_class();
[[nodiscard]] int32_t register_tweensquare_class();
[[nodiscard]] int32_t register_tweenweird1_class();
