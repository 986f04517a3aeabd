// timevalues: the time-sorted key-frame list of an animated value, its keys (timevalue), key lookup
// and insertion, and the registry of interpolators per value class.
#include "kernel/i_timevalues.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <thread>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_num.h"
#include "kernel/i_tweener.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/kresult.h"

namespace {

std::atomic<a_class*> the_timevalues_record{nullptr};

// Keys are looked at many times per evaluation: the exact class is told by the address of its type
// record alone (comparing type records may compare their names), and only subclasses pay for the
// full cast.
timevalue* key_of(void* item) {
  a_ref* r = kitem<a_ref>(item);
  object* o = r->IsAttached() ? r->member : nullptr;
  if (!o) return nullptr;
  if (&typeid(*o) == &typeid(timevalue)) return static_cast<timevalue*>(o);
  return dynamic_cast<timevalue*>(o);
}

// Keys without a usable Time sort first and are never found at a time.
int64_t time_of(void* item) {
  timevalue* k = key_of(item);
  int64_t t = INT64_MIN;
  if (!k || !k->GetTime(&t)) return INT64_MIN;
  return t;
}

}  // namespace

kclassmap interpolator_registry;

// ---- timevalue ------------------------------------------------------------------------------------

void timevalue::LookUpTime() {
  time_ref = FindMember("Time");
  time_looked_up = time_ref != nullptr;
}

void timevalue::LookUpValue() {
  value_ref = FindMember("Object");
  value_looked_up = value_ref != nullptr;
}

bool timevalue::GetTime(int64_t* out) {
  object* o = GetTimeObject();
  if (!o) return false;
  if (o != time_seen) {
    time_seen = o;
    time_num = dynamic_cast<num*>(o);
  }
  if (!time_num) return false;
  *out = time_num->GetInt64();
  return true;
}

num* timevalue::GetNumber() {
  object* o = GetValueObject();
  if (o != value_seen) {
    value_seen = o;
    value_num = dynamic_cast<num*>(o);
  }
  return value_num;
}

// ---- timevalues -----------------------------------------------------------------------------------

timevalues::timevalues() : interpolator(A_REF_HERE) {
  value_class.SetText("object");
  // The elements are keys from the start; the value class is told later by the owning value.
  if (a_class* key_class = find_class("timevalue")) {
    element_class = key_class;
    dimensions = 1;
    element_type.SetText("timevalue");
  }
  (void)interpolator.Construct("tweener", "tweener", 0, "kernel/i_timevalues", 47);
}

timevalues::~timevalues() { interpolator.Release(); }

object* timevalues::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

int32_t timevalues::SetElementClass(const char* new_value_class, uint8_t dims) {
  if (new_value_class && std::strcmp(new_value_class, "timevalue") == 0 && dims == 1 && value_class.HasText())
    return K_OK;
  if (!new_value_class || !*new_value_class || !find_class(new_value_class)) return K_FAIL;
  a_class* key_class = find_class("timevalue");
  if (!key_class) return 19;
  element_class = key_class;
  dimensions = 1;
  element_type.SetText("timevalue");
  return value_class.SetText(new_value_class);
}

object* timevalues::GetInterpolator() { return interpolator.IsAttached() ? interpolator.member : nullptr; }

int32_t timevalues::SetInterpolatorClass(const char* tweener_class) {
  if (!value_class.HasText() || !tweener_class || !*tweener_class) return K_FAIL;
  a_class* c = find_class(tweener_class);
  if (!c || !c->IsType("tweener")) return K_FAIL;
  return interpolator.Construct(tweener_class, tweener_class, 0, "kernel/i_timevalues", 138);
}

object* timevalues::CreateValueObject(a_ref* ref) {
  if (!value_class.HasText() || !ref) return nullptr;
  kstring ref_name;
  ref_name.SetText(*ref->GetName() ? ref->GetName() : value_class.GetText());
  if (ref->Construct(value_class.GetText(), ref_name.GetText(), 0, "kernel/i_timevalues", 149) != K_OK) return nullptr;
  return ref->member;
}

object* timevalues::Evaluate(int64_t t, object* target) {
  object* o = GetInterpolator();
  // The interpolators made here are told by the address of their type record; others pay the cast.
  tweener* tw = nullptr;
  if (o) {
    const std::type_info* type = &typeid(*o);
    if (type == &typeid(tweenolin) || type == &typeid(tweener) || type == &typeid(tweensquare) ||
        type == &typeid(tweenweird1))
      tw = static_cast<tweener*>(o);
    else
      tw = dynamic_cast<tweener*>(o);
  }
  if (!tw || !target) return nullptr;
  return tw->Tween(this, t, target);
}

timevalue* timevalues::KeyAt(int32_t index) {
  if (index < 0 || index >= elements.GetCount()) return nullptr;
  return key_of(elements.Items()[index]);
}

int64_t timevalues::TimeAt(int32_t index) { return time_of(elements.Items()[index]); }

void timevalues::ReadKey(int32_t index, key_read* out) {
  out->key = key_of(elements.Items()[index]);
  out->timed = out->key && out->key->GetTime(&out->time);
  if (!out->timed) out->time = INT64_MIN;
}

timevalue* timevalues::FindKeyAt(int64_t t, int32_t* index) {
  if (elements.GetCount() == 0) {
    SetFlag(OBJ_MODIFIED, true);
    return nullptr;
  }
  return FindKey(t, 0, index);
}

void timevalues::LockTimes() {
  while (times_busy.exchange(true, std::memory_order_acquire))
    while (times_busy.load(std::memory_order_relaxed)) std::this_thread::yield();
}

// On keys in time order the first position at or after t is the one whose key before lies before t
// and whose own key does not.
bool timevalues::IsFirstAtOrAfter(int32_t i, int64_t t, int32_t n, key_read* before, key_read* first) {
  if (i > 0) {
    ReadKey(i - 1, before);
    if (before->time >= t) return false;
  }
  if (i == n) return true;
  ReadKey(i, first);
  return first->time >= t;
}

// The copy of the times answers first: playback asks for one time after another, mostly between the
// same two keys, so the last answer is tried there before a binary search. The answer is then checked
// on the keys themselves; one that fails is sought again on a fresh copy, and then by the probes below.
int32_t timevalues::FirstAtOrAfter(int64_t t, key_read* before, key_read* first) {
  const int32_t n = elements.GetCount();
  for (int attempt = 0; attempt < 2; attempt++) {
    int32_t found = 0;
    {
      LockTimes();
      struct unlock_at_end {
        timevalues* list;
        ~unlock_at_end() { list->UnlockTimes(); }
      } unlock{this};
      if (attempt > 0 || copied_times.size() != static_cast<size_t>(n)) {
        copied_times.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) copied_times[static_cast<size_t>(i)] = TimeAt(i);
      }
      const int64_t* times = copied_times.data();
      const int32_t h = last_first.load(std::memory_order_relaxed);
      if (h >= 0 && h <= n && (h == 0 || times[h - 1] < t) && (h == n || times[h] >= t))
        found = h;
      else
        found = static_cast<int32_t>(std::lower_bound(times, times + n, t) - times);
    }
    if (IsFirstAtOrAfter(found, t, n, before, first)) {
      last_first.store(found, std::memory_order_relaxed);
      return found;
    }
  }
  const int32_t found = SearchFirstAtOrAfter(t, n);
  if (found > 0) ReadKey(found - 1, before);
  if (found < n) ReadKey(found, first);
  last_first.store(found, std::memory_order_relaxed);
  return found;
}

// Halving probes get near t; a short walk from the last probe then settles the answer, which also
// keeps the answers right where equal times sit side by side.
int32_t timevalues::SearchFirstAtOrAfter(int64_t t, int32_t n) {
  int32_t pos = 0, step = n;
  int64_t probed = TimeAt(0);
  while (probed != t) {
    step /= 2;
    if (step == 0) break;
    int32_t next = probed < t ? pos + step : pos - step;
    const bool clamped = next < 0 || next > n - 1;
    next = std::clamp(next, 0, n - 1);
    pos = next;
    probed = TimeAt(pos);
    if (clamped) break;
  }
  int32_t first = pos;
  if (probed < t) {
    while (first < n && TimeAt(first) < t) first++;
  } else {
    while (first > 0 && TimeAt(first - 1) >= t) first--;
  }
  return first;
}

void timevalues::FindAround(int64_t t, int32_t* before, int32_t* at, int32_t* after, key_read* kb, key_read* kx,
                            key_read* ka) {
  const int32_t n = elements.GetCount();
  *before = *at = *after = -1;
  if (n == 0) return;
  key_read first_key;
  const int32_t first = FirstAtOrAfter(t, kb, &first_key);
  *before = first - 1;
  if (first < n && first_key.time == t) {
    *at = first;
    *kx = first_key;
    // Keys of equal time sit side by side: the one after t follows the last of them.
    for (int32_t next = first + 1; next < n; next++) {
      ReadKey(next, ka);
      if (ka->time > t) {
        *after = next;
        return;
      }
    }
    *ka = key_read();
    return;
  }
  if (first < n) {
    *after = first;
    *ka = first_key;
  }
}

timevalue* timevalues::FindKey(int64_t t, int direction, int32_t* index) {
  int32_t before = -1, at = -1, after = -1;
  key_read kb, kx, ka;
  FindAround(t, &before, &at, &after, &kb, &kx, &ka);
  const int32_t found = direction == 0 ? at : direction < 0 ? before : after;
  if (found < 0) return nullptr;
  if (index) *index = found;
  return KeyAt(found);
}

// FindAround's answers as keys, told straight from the keys the search has read.
void timevalues::FindNeighbours(int64_t t, neighbours* out) {
  *out = neighbours();
  const int32_t n = elements.GetCount();
  if (n == 0) {
    SetFlag(OBJ_MODIFIED, true);  // as FindKeyAt on an empty list
    return;
  }
  key_read before, first;
  const int32_t found = FirstAtOrAfter(t, &before, &first);
  if (found > 0) {
    out->before = before.key;
    out->before_time = before.time;
    out->before_timed = before.timed;
  }
  if (found == n) return;
  if (first.time == t) {
    out->at = first.key;
    for (int32_t next = found + 1; next < n; next++) {
      ReadKey(next, &first);
      if (first.time > t) break;
    }
    if (first.time <= t) return;
  }
  out->after = first.key;
  out->after_time = first.time;
  out->after_timed = first.timed;
}

void timevalues::FindNeighbours(int64_t t, timevalue** before, timevalue** at, timevalue** after) {
  neighbours found;
  FindNeighbours(t, &found);
  *before = found.before;
  *at = found.at;
  *after = found.after;
}

void timevalues::RestoreOrder() {
  void** items = elements.Items();
  const int32_t n = elements.GetCount();
  for (int32_t i = 1; i < n; i++)
    if (time_of(items[i]) < time_of(items[i - 1])) std::swap(items[i], items[i - 1]);
  for (int32_t i = n - 1; i >= 1; i--)
    if (time_of(items[i]) < time_of(items[i - 1])) std::swap(items[i], items[i - 1]);
}

void timevalues::SortByTime() {
  void** items = elements.Items();
  std::stable_sort(items, items + elements.GetCount(), [](void* a, void* b) { return time_of(a) < time_of(b); });
}

timevalue* timevalues::GetOrAddKeyAt(int64_t t) {
  if (!value_class.HasText()) return nullptr;
  if (elements.GetCount() > 0)
    if (timevalue* existing = FindKeyAt(t, nullptr)) return existing;
  SetFlag(OBJ_MODIFIED, true);
  object* made = CreateElement("timevalue", 0);
  if (!made) return nullptr;
  timevalue* key = dynamic_cast<timevalue*>(made);
  a_ref* value_ref = key ? key->FindMember("Object") : nullptr;
  if (!value_ref || key->SetMemberLong("Time", t) != K_OK || !CreateValueObject(value_ref)) {
    (void)Remove(made);
    return nullptr;
  }
  RestoreOrder();
  return key;
}

int32_t timevalues::RemoveKeyAt(int64_t t) {
  int32_t at = -1;
  if (!FindKey(t, 0, &at)) return K_NOTFOUND;
  return elements.RemoveAndDelete(elements.Items()[at]);
}

void timevalues::RemoveKeysInRange(const int64_t* from, const int64_t* to) {
  if (!from || !to) {
    Clear();
    return;
  }
  for (int32_t i = elements.GetCount() - 1; i >= 0; i--) {
    void* item = elements.Items()[i];
    int64_t t = 0;
    timevalue* k = key_of(item);
    if (k && k->GetTime(&t) && t >= *from && t < *to) (void)elements.RemoveAndDelete(item);
  }
}

// A list read from a file is put in time order before use, and keeps only keys whose value is of the
// list's value class: nothing else may enter a value through its keys. The value class is the owner's
// to tell; the element class stored in the file does not change it.
int32_t timevalues::LoadMembers(kchunk* node) {
  kstring told;
  told.SetText(value_class.GetText());
  int32_t r = base::LoadMembers(node);
  value_class.SetText(told.GetText());
  for (int32_t i = elements.GetCount() - 1; i >= 0; i--) {
    void* item = elements.Items()[i];
    timevalue* k = key_of(item);
    int64_t t = 0;
    object* v = k ? k->GetValueObject() : nullptr;
    if (!k || !k->GetTime(&t) || !v || !v->GetClass() || !v->IsType(value_class.GetText()))
      (void)elements.RemoveAndDelete(item);
  }
  SortByTime();
  return r;
}

// ---- factories, the registry and registration -----------------------------------------------------

object* create_timevalue() { return new (std::nothrow) timevalue(); }
object* create_timevalues() { return new (std::nothrow) timevalues(); }

a_class* timevalues_record() { return the_timevalues_record.load(); }

int32_t list_interpolators_for_class(kobjlist* out, const char* value_class, void*** items, int32_t* count) {
  if (!out || !value_class || !*value_class || !items || !count) return K_BADARG;
  *items = nullptr;
  *count = 0;
  int32_t r = interpolator_registry.FindHandlers(out, value_class, items, count);
  if (r != K_OK) return r == K_FAIL ? K_EMPTY : r;
  return *count > 0 ? K_OK : K_EMPTY;
}

int32_t register_timevalue_classes() {
  a_class* key_class = register_class("timevalue", "object", create_timevalue);
  if (!key_class) return K_FAIL;
  (void)key_class->AddProperty("vekticks", "Time", 0, nullptr, false, false, false);
  (void)key_class->AddProperty("object", "Object", 0, nullptr, false, false, false);
  a_class* list_class = register_class("timevalues", "array", create_timevalues);
  if (!list_class) return K_FAIL;
  the_timevalues_record = list_class;
  if (a_class* tw = find_class("tweener")) (void)tw->AddMethod("result", "Tween", "timevalues", "input", false);
  // A new class system (a new kernel) starts the registry afresh.
  (void)interpolator_registry.GetTable()->Clear();
  (void)interpolator_registry.Init("object", "tweener", true);
  for (const char* name : {"tweenolin", "tweensquare", "tweenweird1"}) (void)interpolator_registry.Add("num", name);
  return K_OK;
}
