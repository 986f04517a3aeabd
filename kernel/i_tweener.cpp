// tweener: the interpolators that give an animated value between its keys: steps (tweener), straight
// lines (tweenolin), an S-curve (tweensquare) and a curve through the neighbouring slopes (tweenweird1).
#include "kernel/i_tweener.h"

#include <atomic>
#include <cmath>
#include <new>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_classname.h"
#include "kernel/i_float.h"
#include "kernel/i_timevalues.h"
#include "sos/ktext/kresult.h"

namespace {

std::atomic<a_class*> tweenolin_record{nullptr};
std::atomic<a_class*> tweensquare_record{nullptr};
std::atomic<a_class*> tweenweird1_record{nullptr};

// A key counts only when it has both its members.
bool usable(timevalue* k) { return k && k->GetTimeObject() && k->GetValueObject(); }

// A key's time and value as doubles; false when it does not count or its value is no number.
bool read_key(timevalue* k, double* t, double* v) {
  int64_t ticks = 0;
  num* value = k ? k->GetNumber() : nullptr;
  if (!value || !k->GetTime(&ticks)) return false;
  *t = static_cast<double>(ticks);
  *v = value->GetDouble();
  return true;
}

// The same with the key's time as the search has just read it (timed false: the key has no usable Time).
bool read_key(timevalue* k, int64_t ticks, bool timed, double* t, double* v) {
  num* value = k ? k->GetNumber() : nullptr;
  if (!value || !timed) return false;
  *t = static_cast<double>(ticks);
  *v = value->GetDouble();
  return true;
}

enum class curve { line, square, weird };

// What an interpolator does to a number target at t: leaves it, assigns a key's value object to it,
// or writes a number into it.
struct tween_step {
  enum { leave, assign, number } kind = leave;
  object* source = nullptr;
  double value = 0;
};

tween_step leave_target() { return {}; }
tween_step assign_key(timevalue* k) { return {tween_step::assign, k->GetValueObject(), 0}; }
tween_step write_number(double v) { return {tween_step::number, nullptr, v}; }

// The base class's step: the key at t, else the last one before it, else the first one after it.
tween_step step_at(timevalues* keys, int64_t t) {
  timevalue *before = nullptr, *k = nullptr, *after = nullptr;
  keys->FindNeighbours(t, &before, &k, &after);
  if (!usable(k)) k = before;
  if (!usable(k)) k = after;
  return usable(k) ? assign_key(k) : leave_target();
}

// The three interpolating tweeners: a key at exactly t is taken as it is; between two keys the curve
// gives the value; beyond the first or last key that key's value holds.
tween_step step_between(timevalues* keys, int64_t t, curve kind) {
  timevalues::neighbours found;
  keys->FindNeighbours(t, &found);
  timevalue *b = found.before, *at = found.at, *a = found.after;
  if (usable(at)) return assign_key(at);
  const bool has_b = usable(b), has_a = usable(a);
  if (!has_b || !has_a) {
    if (has_b) return assign_key(b);
    if (has_a) return assign_key(a);
    return leave_target();
  }
  double t0 = 0, y0 = 0, t1 = 0, y1 = 0;
  if (!read_key(b, found.before_time, found.before_timed, &t0, &y0) ||
      !read_key(a, found.after_time, found.after_timed, &t1, &y1))
    return leave_target();
  const double tt = static_cast<double>(t);
  switch (kind) {
    case curve::line:
      return write_number(tween_line(tt, t0, y0, t1, y1));
    case curve::square:
      return write_number(tween_square(tt, t0, y0, t1, y1));
    case curve::weird: {
      if (tween_weird_holds(y0, y1)) return assign_key(b);
      double tbb = 0, ybb = 0, taa = 0, yaa = 0;
      int64_t at_b = 0, at_a = 0;
      const bool has_bb = b->GetTime(&at_b) && read_key(keys->FindKeyBefore(at_b, nullptr), &tbb, &ybb);
      const bool has_aa = a->GetTime(&at_a) && read_key(keys->FindKeyAfter(at_a, nullptr), &taa, &yaa);
      return write_number(tween_weird(tt, t0, y0, t1, y1, has_bb ? &tbb : nullptr, has_bb ? &ybb : nullptr,
                                       has_aa ? &taa : nullptr, has_aa ? &yaa : nullptr));
    }
  }
  return leave_target();
}

// 0 to 3 for tweener, tweenolin, tweensquare and tweenweird1 exactly (told by the address of their type
// records: each is defined once, and a miss only means the slower path); -1 for any other class.
int tween_kind(object* interpolator) {
  const std::type_info* type = &typeid(*interpolator);
  if (type == &typeid(tweenolin)) return 1;
  if (type == &typeid(tweener)) return 0;
  if (type == &typeid(tweensquare)) return 2;
  if (type == &typeid(tweenweird1)) return 3;
  return -1;
}

object* apply_step(tweener* self, const tween_step& step, object* target) {
  if (step.kind == tween_step::assign) return self->AssignValue(step.source, target);
  if (step.kind == tween_step::number) target->SetFloat(step.value);
  return target;
}

object* tween_between(tweener* self, timevalues* keys, int64_t t, object* target, curve kind) {
  if (!keys || !target || !(is_plain_float(target) || dynamic_cast<num*>(target))) return target;
  return apply_step(self, step_between(keys, t, kind), target);
}

// What tweener::AssignValue writes into the number target, told without writing: 1 with the number,
// 0 when it leaves the target, -1 when it would copy a text.
int32_t assigned_number(object* source, num* target, double* out) {
  if (!source || source == target || !source->GetClass() || !target->GetClass()) return 0;
  // The usual pair, two floats, told without comparing class names (neither is a text or a bool).
  if (is_plain_float(source) && is_plain_float(target)) {
    *out = static_cast<i_float*>(source)->GetDouble();
    return 1;
  }
  if (source->IsType("string") && target->IsType("string")) return -1;
  if (num* s = dynamic_cast<num*>(source)) {
    *out = s->GetDouble();
    return 1;
  }
  if (source->IsType("bool") && target->IsType("bool")) return -1;
  return 0;
}

}  // namespace

object* tweener::Tween(timevalues* keys, int64_t t, object* target) {
  if (!keys || !target) return target;
  return apply_step(this, step_at(keys, t), target);
}

object* tweener::AssignValue(object* source, object* target) {
  if (!source || !target || source == target || !source->GetClass() || !target->GetClass()) return target;
  if (source->IsType("string") && target->IsType("string")) {
    target->SetText(source->GetText());
  } else if (num* s = dynamic_cast<num*>(source); s && dynamic_cast<num*>(target)) {
    target->SetFloat(s->GetDouble());
  } else if (source->IsType("bool") && target->IsType("bool")) {
    target->SetBool(source->GetBool());
  }
  return target;
}

object* tweenolin::Tween(timevalues* keys, int64_t t, object* target) {
  return tween_between(this, keys, t, target, curve::line);
}

object* tweensquare::Tween(timevalues* keys, int64_t t, object* target) {
  return tween_between(this, keys, t, target, curve::square);
}

object* tweenweird1::Tween(timevalues* keys, int64_t t, object* target) {
  return tween_between(this, keys, t, target, curve::weird);
}

int32_t tween_number(object* interpolator, timevalues* keys, int64_t t, num* target, double* out) {
  if (!interpolator || !keys || !target || !out) return -1;
  // Only the classes here are known not to write anything else; a subclass may do as it likes.
  const int kind = tween_kind(interpolator);
  if (kind < 0) return -1;
  double quick = 0;
  object* source = nullptr;
  if (is_plain_float(target) && keys->QuickValue(t, static_cast<timevalues::curve>(kind), &quick, &source)) {
    // As assigned_number tells it for a plain float key value.
    if (source && (source == target || !target->GetClass())) return 0;
    *out = quick;
    return 1;
  }
  // The keys are read, and what was found (a key's value) stays in use until the number is told.
  keys_lock::reading hold(keys->Keys());
  tween_step step;
  if (kind == 1)
    step = step_between(keys, t, curve::line);
  else if (kind == 0)
    step = step_at(keys, t);
  else if (kind == 2)
    step = step_between(keys, t, curve::square);
  else
    step = step_between(keys, t, curve::weird);
  if (step.kind == tween_step::assign) return assigned_number(step.source, target, out);
  if (step.kind == tween_step::number) *out = step.value;
  return step.kind == tween_step::number ? 1 : 0;
}

object* create_tweener() { return new (std::nothrow) tweener(); }
object* create_tweenolin() { return new (std::nothrow) tweenolin(); }
object* create_tweensquare() { return new (std::nothrow) tweensquare(); }
object* create_tweenweird1() { return new (std::nothrow) tweenweird1(); }

kresult register_tweener_class() {
  if (!register_class("tweener", "long", create_tweener)) return K_FAIL;
  register_classname_class("tweener");
  return K_OK;
}

kresult register_tweenolin_class() {
  tweenolin_record = register_class("tweenolin", "tweener", create_tweenolin);
  return tweenolin_record.load() ? K_OK : K_FAIL;
}

kresult register_tweensquare_class() {
  tweensquare_record = register_class("tweensquare", "tweener", create_tweensquare);
  return tweensquare_record.load() ? K_OK : K_FAIL;
}

kresult register_tweenweird1_class() {
  tweenweird1_record = register_class("tweenweird1", "tweener", create_tweenweird1);
  return tweenweird1_record.load() ? K_OK : K_FAIL;
}
