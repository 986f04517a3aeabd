// tweener: the interpolators that give an animated value between its keys: steps (tweener), straight
// lines (tweenolin), an S-curve (tweensquare) and a curve through the neighbouring slopes (tweenweird1).
#pragma once
#include <cmath>
#include <cstdint>

#include "kernel/i_long.h"
#include "sos/ktext/kresult.h"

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

// The curves between a key at t0 (value y0) and the next at t1 (y1), at tt: the straight line, the
// S-curve, and the weird curve, which also takes the key before the first (at tbb, ybb) and the key
// after the second (taa, yaa) where there are (null otherwise), and holds the first key's value where
// the two values are this close. Shared by the interpolators and the key lists' trusted copies.
inline double tween_line(double tt, double t0, double y0, double t1, double y1) {
  const double d1 = tt - t0;
  return y0 + (y1 - y0) * d1 / (t1 - t0);
}
inline double tween_square_weight(double tt, double t0, double t1) {
  const double d1 = tt - t0, d2 = t1 - tt;
  return d1 * d1 / (d1 * d1 + d2 * d2);
}
inline double tween_square(double tt, double t0, double y0, double t1, double y1) {
  return y0 + (y1 - y0) * tween_square_weight(tt, t0, t1);
}
inline bool tween_weird_holds(double y0, double y1) { return std::fabs(y1 - y0) < 0.001; }
// D and J: the values at tt of the tangents through the two keys, each sloped by the keys on either
// side of it.
inline double tween_weird(double tt, double t0, double y0, double t1, double y1, const double* tbb, const double* ybb,
                          const double* taa, const double* yaa) {
  const double d1 = tt - t0, d2 = t1 - tt;
  double d = y0, j = y1;
  if (tbb) d = y0 + (y1 - *ybb) * d1 / (t1 - *tbb);
  if (taa) j = y1 - (*yaa - y0) * d2 / (*taa - t0);
  return d + (j - d) * tween_square_weight(tt, t0, t1);
}

object* create_tweener();
object* create_tweenolin();
object* create_tweensquare();
object* create_tweenweird1();

// "tweener" from "long", then its class-name class "classname_tweener"; K_OK, or K_FAIL when tweener fails.
kresult register_tweener_class();
kresult register_tweenolin_class();
kresult register_tweensquare_class();
kresult register_tweenweird1_class();
