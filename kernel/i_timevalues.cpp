// timevalues: the time-sorted key-frame list of an animated value, its keys (timevalue), key lookup
// and insertion, and the registry of interpolators per value class.
#include "kernel/i_timevalues.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <thread>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_long.h"
#include "kernel/i_num.h"
#include "kernel/i_tweener.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "sos/ktext/kresult.h"

namespace {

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

// is_plain_float, told here without a call: the float first, the most usual value.
bool plain_float(object* o) {
  const std::type_info* type = &typeid(*o);
  return type == &typeid(i_float) || type == &typeid(floatmmd) || type == &typeid(float021) ||
         type == &typeid(float121);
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

void timevalue::ReferenceDropped(a_ref*) { key_parts::Changed(); }

kresult timevalue::OnCreated() {
  if (primitive* p = dynamic_cast<primitive*>(GetTimeObject())) p->MarkKeyPart();
  return object::OnCreated();
}

void timevalue::WatchParts() {
  int64_t t = 0;
  GetTime(&t);
  GetNumber();
  if (primitive* p = dynamic_cast<primitive*>(GetTimeObject())) p->MarkKeyPart();
  if (primitive* p = dynamic_cast<primitive*>(GetValueObject())) p->MarkKeyPart();
}

void timevalue::LookUpTime() {
  a_ref* r = FindMember("Time");
  time_ref.store(r, std::memory_order_relaxed);
  time_looked_up.store(r != nullptr, std::memory_order_release);
}

void timevalue::LookUpValue() {
  a_ref* r = FindMember("Object");
  value_ref.store(r, std::memory_order_relaxed);
  value_looked_up.store(r != nullptr, std::memory_order_release);
}

namespace {
// The number an object is, kept beside the object it was found for (the number first, the object
// after it, so that a thread that finds the object finds its number).
num* number_of(object* o, std::atomic<object*>* seen, std::atomic<num*>* number) {
  if (o == seen->load(std::memory_order_acquire)) return number->load(std::memory_order_relaxed);
  num* n = dynamic_cast<num*>(o);
  number->store(n, std::memory_order_relaxed);
  seen->store(o, std::memory_order_release);
  return n;
}
}  // namespace

bool timevalue::GetTime(int64_t* out) {
  object* o = GetTimeObject();
  if (!o) return false;
  num* n = number_of(o, &time_seen, &time_num);
  if (!n) return false;
  *out = n->GetInt64();
  return true;
}

num* timevalue::GetNumber() {
  object* o = GetValueObject();
  return o ? number_of(o, &value_seen, &value_num) : nullptr;
}

// ---- keys_lock --------------------------------------------------------------------------------------

namespace {
// Each thread's token (the address of a thread-local), and the lists it holds for reading with how
// often: a thread that reads a list again within its read (an interpolator reading keys that a lookup
// found) must not wait behind a writer that waits for it.
thread_local const char thread_token = 0;
struct held_read {
  const keys_lock* lock;
  uint32_t depth;
};
thread_local held_read held_reads[8];
thread_local int held_count = 0;

held_read* held_by_this_thread(const keys_lock* lock) {
  for (int i = 0; i < held_count; i++)
    if (held_reads[i].lock == lock) return &held_reads[i];
  return nullptr;
}
}  // namespace

keys_lock::reading::reading(keys_lock* lock) : lock_(lock) {
  if (!lock || lock->owner_.load(std::memory_order_relaxed) == &thread_token) return;  // the writer reads its own
  if (held_read* h = held_by_this_thread(lock)) {
    h->depth++;
    how_ = nested;
    return;
  }
  for (uint32_t s = lock->state_.load(std::memory_order_relaxed);;) {
    if (s & kWriter) {
      std::this_thread::yield();
      s = lock->state_.load(std::memory_order_relaxed);
      continue;
    }
    if (lock->state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) break;
  }
  how_ = took;
  // More lists held at once than the table keeps are held all the same, just not known as held.
  if (held_count < static_cast<int>(std::size(held_reads))) held_reads[held_count++] = {lock, 1};
}

keys_lock::reading::~reading() {
  if (how_ == nothing) return;
  held_read* h = held_by_this_thread(lock_);
  if (how_ == nested) {
    if (h) h->depth--;
    return;
  }
  if (h && --h->depth == 0) *h = held_reads[--held_count];
  lock_->state_.fetch_sub(1, std::memory_order_release);
}

keys_lock::writing::writing(keys_lock* lock) : lock_(lock) {
  if (lock->owner_.load(std::memory_order_relaxed) == &thread_token) {
    lock->writer_depth_++;
    return;
  }
  lock->writers_.lock();
  lock->state_.fetch_or(kWriter, std::memory_order_acq_rel);
  // A thread that reads the list and then changes it waits only for the other readers.
  const uint32_t own = held_by_this_thread(lock) ? 1 : 0;
  while ((lock->state_.load(std::memory_order_acquire) & ~kWriter) != own) std::this_thread::yield();
  lock->owner_.store(&thread_token, std::memory_order_relaxed);
  lock->writer_depth_ = 1;
}

keys_lock::writing::~writing() {
  if (--lock_->writer_depth_ > 0) return;
  lock_->owner_.store(nullptr, std::memory_order_relaxed);
  lock_->state_.fetch_and(~kWriter, std::memory_order_release);
  lock_->writers_.unlock();
}

// ---- timevalues -----------------------------------------------------------------------------------

timevalues::timevalues() {
  elements.CountChanges();  // the trusted copy is stamped with the count
  value_class.SetText("object");
  // The elements are keys from the start; the value class is told later by the owning value.
  if (a_class* key_class = find_class("timevalue")) {
    element_class = key_class;
    dimensions = 1;
    if (kstring* type = element_type.IfMade()) type->Clear();
  }
  SetInterpolatorClass("tweener");
}

timevalues::~timevalues() {
  for (auto it = interpolators.rbegin(); it != interpolators.rend(); ++it) (*it)->Release();
}

// ---- the trusted copy -----------------------------------------------------------------------------

bool timevalues::RefreshQuickCopy() {
  keys_lock::reading hold(&keys);  // the keys are read (their count first)
  const int32_t stale = quick_stale_lookups.load(std::memory_order_relaxed) + 1;
  quick_stale_lookups.store(stale, std::memory_order_relaxed);
  if (static_cast<int64_t>(stale) * 8 < elements.GetCount()) return false;
  if (quick_busy.exchange(true, std::memory_order_acquire)) return false;
  struct done_at_end {
    timevalues* list;
    ~done_at_end() { list->quick_busy.store(false, std::memory_order_release); }
  } done{this};
  // The stamps are read first: a change made while the keys are read moves them past the copy.
  const uint64_t epoch = key_parts::Epoch();
  const uint64_t changes = elements.Changes();
  const int32_t n = elements.GetCount();
  struct entry {
    int64_t time;
    double value;
    object* source;
  };
  std::vector<entry> read(static_cast<size_t>(n));
  bool trusted = n > 0;
  void** items = elements.Items();
  for (int32_t i = 0; i < n && trusted; i++) {
    a_ref* r = kitem<a_ref>(items[i]);
    object* o = r->IsAttached() ? r->member : nullptr;
    timevalue* k = o && &typeid(*o) == &typeid(timevalue) ? static_cast<timevalue*>(o) : nullptr;
    object* time = k ? k->GetTimeObject() : nullptr;
    object* value = k ? k->GetValueObject() : nullptr;
    trusted = time && &typeid(*time) == &typeid(i_long) && value && plain_float(value) && value->GetClass();
    if (!trusted) break;
    i_long* tp = static_cast<i_long*>(time);
    i_float* vp = static_cast<i_float*>(value);
    trusted = tp->IsKeyPart() && vp->IsKeyPart() && !tp->IsAnimated() && !vp->IsAnimated();
    if (!trusted) break;
    entry& e = read[static_cast<size_t>(i)];
    e.time = tp->GetInt64();
    e.value = vp->GetDouble();
    e.source = value;
    trusted = i == 0 || e.time >= read[static_cast<size_t>(i) - 1].time;
  }
  std::atomic<int64_t>* slots = quick_blocks.empty() ? nullptr : quick_blocks.back().get() + 1;
  int32_t capacity = slots ? static_cast<int32_t>(slots[-1].load(std::memory_order_relaxed)) : 0;
  if (trusted && capacity < n) {
    capacity = std::max(n, 2 * capacity);
    quick_blocks.push_back(std::make_unique<std::atomic<int64_t>[]>(3 * static_cast<size_t>(capacity) + 1));
    slots = quick_blocks.back().get() + 1;
    slots[-1].store(capacity, std::memory_order_relaxed);
  }
  // Odd while rewritten: readers that overlap it see the count move and answer from the keys.
  const uint32_t sequence = quick_sequence.load(std::memory_order_relaxed);
  quick_sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if (trusted) {
    for (int32_t i = 0; i < n; i++) {
      const entry& e = read[static_cast<size_t>(i)];
      slots[i].store(e.time, std::memory_order_relaxed);
      slots[capacity + i].store(std::bit_cast<int64_t>(e.value), std::memory_order_relaxed);
      slots[2 * capacity + i].store(static_cast<int64_t>(reinterpret_cast<uintptr_t>(e.source)),
                                    std::memory_order_relaxed);
    }
    quick_slots.store(slots, std::memory_order_relaxed);
  }
  quick_count.store(trusted ? n : 0, std::memory_order_relaxed);
  quick_trusted.store(trusted, std::memory_order_relaxed);
  quick_epoch.store(epoch, std::memory_order_relaxed);
  quick_changes.store(changes, std::memory_order_relaxed);
  quick_stale_lookups.store(0, std::memory_order_relaxed);
  quick_sequence.store(sequence + 2, std::memory_order_release);
  return true;
}

bool timevalues::HasTrustedCopy() {
  const uint32_t sequence = quick_sequence.load(std::memory_order_acquire);
  const bool trusted = quick_trusted.load(std::memory_order_relaxed) && QuickCopyIsCurrent();
  std::atomic_thread_fence(std::memory_order_acquire);
  return !(sequence & 1) && trusted && quick_sequence.load(std::memory_order_relaxed) == sequence;
}

// On a current copy: a binary search of the times (the last answer tried first), then the keys around
// the answer as FindNeighbours and FindKeyBefore/FindKeyAfter find them on keys in time order, and
// the curve as the interpolators draw it.
[[gnu::always_inline]] inline timevalues::quick_read timevalues::ReadQuickCopy(int64_t t, curve kind, double* value,
                                                                              object** source) {
  const uint32_t sequence = quick_sequence.load(std::memory_order_acquire);
  if (sequence & 1) return quick_untrusted;  // being made anew: the keys answer
  if (!QuickCopyIsCurrent()) return quick_stale;
  if (!quick_trusted.load(std::memory_order_relaxed)) return quick_untrusted;
  const std::atomic<int64_t>* slots = quick_slots.load(std::memory_order_relaxed);
  if (!slots) return quick_untrusted;
  // The count is held to the block's own room: a count and a block of two different copies (which the
  // sequence count then refuses) are never read past the block.
  const uint32_t capacity = static_cast<uint32_t>(slots[-1].load(std::memory_order_relaxed));
  const uint32_t n = std::min(static_cast<uint32_t>(quick_count.load(std::memory_order_relaxed)), capacity);
  if (n == 0) return quick_untrusted;
  auto time_at = [slots](uint32_t i) { return slots[i].load(std::memory_order_relaxed); };
  auto value_at = [slots, capacity](uint32_t i) {
    return std::bit_cast<double>(slots[capacity + i].load(std::memory_order_relaxed));
  };
  auto source_at = [slots, capacity](uint32_t i) {
    return reinterpret_cast<object*>(static_cast<uintptr_t>(slots[2 * capacity + i].load(std::memory_order_relaxed)));
  };
  // The first position whose time is not below t (n when there is none).
  uint32_t first = quick_hint.load(std::memory_order_relaxed);
  if (first - 1 >= n - 1 || time_at(first - 1) >= t || time_at(first) < t) {  // not inside, or not here
    // Steps of powers of two, without a branch on the comparisons (the times asked for jump about,
    // and a branch would be guessed wrong half the time): the answer lies in [low, low + step].
    uint32_t step = std::bit_floor(n);
    uint32_t low = __builtin_expect_with_probability(time_at(step - 1) < t, 1, 0.5) ? n - step : 0;
    for (step /= 2; step != 0; step /= 2) {
      const uint32_t next = low + step;
      low = __builtin_expect_with_probability(time_at(next - 1) < t, 1, 0.5) ? next : low;
    }
    first = low + static_cast<uint32_t>(time_at(low) < t);
    quick_hint.store(first, std::memory_order_relaxed);
  }
  double v = 0;
  object* from = nullptr;
  if (first < n && time_at(first) == t) {  // the key at t
    v = value_at(first);
    from = source_at(first);
  } else if (kind == curve::step || first == 0 || first == n) {  // the key before t, else the one after
    const uint32_t k = first > 0 ? first - 1 : first;
    v = value_at(k);
    from = source_at(k);
  } else {
    const uint32_t before = first - 1, after = first;
    const double tt = static_cast<double>(t);
    const double t0 = static_cast<double>(time_at(before)), y0 = value_at(before);
    const double t1 = static_cast<double>(time_at(after)), y1 = value_at(after);
    if (kind == curve::line) {
      v = tween_line(tt, t0, y0, t1, y1);
    } else if (kind == curve::square) {
      v = tween_square(tt, t0, y0, t1, y1);
    } else if (tween_weird_holds(y0, y1)) {
      v = y0;
      from = source_at(before);
    } else {
      // The key before the key before's time, and the key after the key after's time.
      double tbb = 0, ybb = 0, taa = 0, yaa = 0;
      bool has_bb = false, has_aa = false;
      const int64_t tb = time_at(before), ta = time_at(after);
      uint32_t i = before;
      while (i > 0 && time_at(i - 1) == tb) i--;
      if (i > 0) {
        has_bb = true;
        tbb = static_cast<double>(time_at(i - 1));
        ybb = value_at(i - 1);
      }
      i = after + 1;
      while (i < n && time_at(i) == ta) i++;
      if (i < n) {
        has_aa = true;
        taa = static_cast<double>(time_at(i));
        yaa = value_at(i);
      }
      v = tween_weird(tt, t0, y0, t1, y1, has_bb ? &tbb : nullptr, has_bb ? &ybb : nullptr, has_aa ? &taa : nullptr,
                      has_aa ? &yaa : nullptr);
    }
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (quick_sequence.load(std::memory_order_relaxed) != sequence) return quick_untrusted;  // made anew meanwhile
  *value = v;
  *source = from;
  return quick_answered;
}

[[gnu::noinline]] timevalues::quick_read timevalues::ReadRefreshedQuickCopy(int64_t t, curve kind, double* value,
                                                                            object** source) {
  return RefreshQuickCopy() ? ReadQuickCopy(t, kind, value, source) : quick_stale;
}

bool timevalues::QuickValue(int64_t t, curve kind, double* value, object** source) {
  quick_read r = ReadQuickCopy(t, kind, value, source);
  if (r == quick_stale) r = ReadRefreshedQuickCopy(t, kind, value, source);
  return r == quick_answered;
}

object* timevalues::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  keys_lock::writing hold(&keys);
  return base::CallMethod(process, method, input, output);
}

kresult timevalues::SetElementClass(const char* new_value_class, uint8_t dims) {
  if (new_value_class && std::strcmp(new_value_class, "timevalue") == 0 && dims == 1 && value_class.HasText())
    return K_OK;
  if (!new_value_class || !*new_value_class || !find_class(new_value_class)) return K_FAIL;
  keys_lock::writing hold(&keys);
  a_class* key_class = find_class("timevalue");
  if (!key_class) return K_MISSING;
  element_class = key_class;
  dimensions = 1;
  if (kstring* type = element_type.IfMade()) type->Clear();
  return value_class.SetText(new_value_class);
}

kresult timevalues::SetInterpolatorClass(const char* tweener_class) {
  if (!value_class.HasText() || !tweener_class || !*tweener_class) return K_FAIL;
  a_class* c = find_class(tweener_class);
  if (!c || !c->IsType("tweener")) return K_FAIL;
  auto made = std::make_unique<a_ref>("kernel/i_timevalues", 138);
  const kresult r = made->Construct(tweener_class, tweener_class, 0, "kernel/i_timevalues", 138);
  keys_lock::writing hold(&keys);
  // A list without an interpolator yet (being made) has none even when the first one fails.
  if (r != K_OK) {
    if (!interpolators.empty()) return r;
    made->Release();
  }
  interpolator_now.store(made->IsAttached() ? made->member : nullptr, std::memory_order_release);
  interpolators.push_back(std::move(made));
  return r;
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
    const curve kind = type == &typeid(tweenolin)     ? curve::line
                       : type == &typeid(tweener)     ? curve::step
                       : type == &typeid(tweensquare) ? curve::square
                       : type == &typeid(tweenweird1) ? curve::weird
                                                      : static_cast<curve>(-1);
    if (kind == static_cast<curve>(-1)) {
      tw = dynamic_cast<tweener*>(o);
    } else {
      tw = static_cast<tweener*>(o);
      // A plain float target takes what the trusted copy answers, written as Tween writes it: the
      // curve's number, or a key's value as tweener::AssignValue copies one plain float into another
      // (not into itself, nor into an object without class).
      double v = 0;
      object* source = nullptr;
      if (target && plain_float(target)) {
        quick_read r = ReadQuickCopy(t, kind, &v, &source);
        if (r == quick_stale) r = ReadRefreshedQuickCopy(t, kind, &v, &source);
        if (r == quick_answered) {
          if (!source || (source != target && target->GetClass())) static_cast<i_float*>(target)->i_float::SetFloat(v);
          return target;
        }
      }
    }
  }
  if (!tw || !target) return nullptr;
  keys_lock::reading hold(&keys);  // the interpolator reads the keys, and what it found stays in use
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
  keys_lock::reading hold(&keys);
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
  keys_lock::reading hold(&keys);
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
  keys_lock::writing hold(&keys);
  void** items = elements.Items();
  const int32_t n = elements.GetCount();
  for (int32_t i = 1; i < n; i++)
    if (time_of(items[i]) < time_of(items[i - 1])) std::swap(items[i], items[i - 1]);
  for (int32_t i = n - 1; i >= 1; i--)
    if (time_of(items[i]) < time_of(items[i - 1])) std::swap(items[i], items[i - 1]);
  KeysReordered();
}

void timevalues::SortByTime() {
  keys_lock::writing hold(&keys);
  void** items = elements.Items();
  std::stable_sort(items, items + elements.GetCount(), [](void* a, void* b) { return time_of(a) < time_of(b); });
  KeysReordered();
}

timevalue* timevalues::GetOrAddKeyAt(int64_t t) {
  if (!value_class.HasText()) return nullptr;
  keys_lock::writing hold(&keys);
  if (elements.GetCount() > 0)
    if (timevalue* existing = FindKeyAt(t, nullptr)) return existing;
  SetFlag(OBJ_MODIFIED, true);
  object* made = CreateElement("timevalue", 0);
  if (!made) return nullptr;
  timevalue* key = dynamic_cast<timevalue*>(made);
  a_ref* value_ref = key ? key->FindMember("Object") : nullptr;
  if (!value_ref || key->SetMemberLong("Time", t) != K_OK || !CreateValueObject(value_ref)) {
    Remove(made);
    return nullptr;
  }
  key->WatchParts();
  RestoreOrder();
  return key;
}

kresult timevalues::RemoveKeyAt(int64_t t) {
  keys_lock::writing hold(&keys);
  int32_t at = -1;
  if (!FindKey(t, 0, &at)) return K_NOTFOUND;
  return elements.RemoveAndDelete(elements.Items()[at]);
}

void timevalues::RemoveKeysInRange(const int64_t* from, const int64_t* to) {
  keys_lock::writing hold(&keys);
  if (!from || !to) {
    Clear();
    return;
  }
  for (int32_t i = elements.GetCount() - 1; i >= 0; i--) {
    void* item = elements.Items()[i];
    int64_t t = 0;
    timevalue* k = key_of(item);
    if (k && k->GetTime(&t) && t >= *from && t < *to) elements.RemoveAndDelete(item);
  }
}

// A list read from a file is put in time order before use, and keeps only keys whose value is of the
// list's value class: nothing else may enter a value through its keys. The value class is the owner's
// to tell; the element class stored in the file does not change it.
kresult timevalues::LoadMembers(kchunk* node) {
  keys_lock::writing hold(&keys);
  kstring told;
  told.SetText(value_class.GetText());
  kresult r = base::LoadMembers(node);
  value_class.SetText(told.GetText());
  for (int32_t i = elements.GetCount() - 1; i >= 0; i--) {
    void* item = elements.Items()[i];
    timevalue* k = key_of(item);
    int64_t t = 0;
    object* v = k ? k->GetValueObject() : nullptr;
    if (!k || !k->GetTime(&t) || !v || !v->GetClass() || !v->IsType(value_class.GetText()))
      elements.RemoveAndDelete(item);
    else
      k->WatchParts();
  }
  SortByTime();
  return r;
}

// ---- factories, the registry and registration -----------------------------------------------------

object* create_timevalue() { return new (std::nothrow) timevalue(); }
object* create_timevalues() { return new (std::nothrow) timevalues(); }

std::atomic<a_class*> timevalues_registration::record{nullptr};

kresult list_interpolators_for_class(kobjlist* out, const char* value_class, void*** items, int32_t* count) {
  if (!out || !value_class || !*value_class || !items || !count) return K_BADARG;
  *items = nullptr;
  *count = 0;
  kresult r = interpolator_registry.FindHandlers(out, value_class, items, count);
  if (r != K_OK) return r == K_FAIL ? K_EMPTY : r;
  return *count > 0 ? K_OK : K_EMPTY;
}

kresult register_timevalue_classes() {
  a_class* key_class = register_class("timevalue", "object", create_timevalue);
  if (!key_class) return K_FAIL;
  key_class->AddProperty("vekticks", "Time", 0, nullptr, false, false, false);
  key_class->AddProperty("object", "Object", 0, nullptr, false, false, false);
  a_class* list_class = register_class("timevalues", "array", create_timevalues);
  if (!list_class) return K_FAIL;
  timevalues_registration::record = list_class;
  if (a_class* tw = find_class("tweener")) tw->AddMethod("result", "Tween", "timevalues", "input", false);
  // A new class system (a new kernel) starts the registry afresh.
  interpolator_registry.GetTable()->Clear();
  interpolator_registry.Init("object", "tweener", true);
  for (const char* name : {"tweenolin", "tweensquare", "tweenweird1"}) interpolator_registry.Add("num", name);
  return K_OK;
}
