// timevalues: the time-sorted key-frame list of an animated value, its keys (timevalue), key lookup
// and insertion, and the registry of interpolators per value class.
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_primitive.h"
#include "kernel/kclassmap.h"
#include "sos/ktext/kresult.h"

class num;

// One key: members Time (vekticks) and Object (the value, of the list's value class).
class timevalue : public object {
 public:
  timevalue() { watches_references = true; }
  // A key that a reference lets go (taken from its list, or the list's element attached elsewhere) is
  // told to the key lists.
  void ReferenceDropped(a_ref* by) override;
  // The Time member is a key part from the start.
  kresult OnCreated() override;
  // Marks the Time and value objects as key parts and reads them once (their member references
  // looked up, their numbers told): done by the thread that makes or loads the key, so that lookups on
  // other threads only read the key.
  void WatchParts();

  // The members, looked up by name once. The references are kept rather than the objects, so that a
  // member object made anew (loading a subclass of the declared type) is still the one answered.
  // Render threads read a key beside each other: what is looked up once is kept in atomics.
  object* GetTimeObject() {
    if (!time_looked_up.load(std::memory_order_acquire)) LookUpTime();
    a_ref* r = time_ref.load(std::memory_order_relaxed);
    return r && r->IsAttached() ? r->member : nullptr;
  }
  object* GetValueObject() {
    if (!value_looked_up.load(std::memory_order_acquire)) LookUpValue();
    a_ref* r = value_ref.load(std::memory_order_relaxed);
    return r && r->IsAttached() ? r->member : nullptr;
  }
  // The key's time in ticks; false when the key has no usable Time member.
  bool GetTime(int64_t* out);
  // The key's value as a number; null when the key has no Object or it is no number.
  num* GetNumber();

 private:
  void LookUpTime();
  void LookUpValue();
  std::atomic<a_ref*> time_ref{nullptr};
  std::atomic<a_ref*> value_ref{nullptr};
  std::atomic<bool> time_looked_up{false};
  std::atomic<bool> value_looked_up{false};
  // The Time object last read, and the number it is (written number first, object second).
  std::atomic<object*> time_seen{nullptr};
  std::atomic<num*> time_num{nullptr};
  std::atomic<object*> value_seen{nullptr};  // likewise for the value
  std::atomic<num*> value_num{nullptr};
};

// A key list is read by render threads while one thread at a time changes it. Its keys are added, removed
// and reordered, it is loaded and its interpolator replaced only while that thread holds the list for
// writing; lookups that read the keys (not those the trusted copy answers) hold it for reading, beside
// each other. A writer waits for the readers inside to finish and holds new ones back; the writing thread
// reads its own list freely, and a reading thread may read it again within its read. A number of a key
// (its time, its value) is written without holding the list: readers see the old or the new number, and
// the trusted copy goes stale. (The editor's lock order: plugin/mmeditor/project/project_locks.h.)
class keys_lock {
 public:
  keys_lock() = default;
  keys_lock(const keys_lock&) = delete;
  keys_lock& operator=(const keys_lock&) = delete;

  // Held for reading while it lives (nothing when this thread holds the list already).
  class reading {
   public:
    explicit reading(keys_lock* lock);
    ~reading();
    reading(const reading&) = delete;
    reading& operator=(const reading&) = delete;

   private:
    keys_lock* lock_;
    enum { nothing, nested, took } how_ = nothing;
  };
  // Held for writing while it lives; re-entrant for the writing thread.
  class writing {
   public:
    explicit writing(keys_lock* lock);
    ~writing();
    writing(const writing&) = delete;
    writing& operator=(const writing&) = delete;

   private:
    keys_lock* lock_;
  };

 private:
  static constexpr uint32_t kWriter = 1u << 31;
  std::atomic<uint32_t> state_{0};  // the readers inside, and kWriter while a writer holds or waits
  std::atomic<const void*> owner_{nullptr};  // the writing thread's token
  uint32_t writer_depth_ = 0;                // only the writing thread touches it
  std::mutex writers_;                       // writers among themselves
};

class timevalues : public array {
 public:
  using base = array;
  timevalues();
  ~timevalues() override;

  // The array's script methods change the keys: they run holding the list for writing.
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  [[nodiscard]] kresult LoadMembers(kchunk* node) override;
  // Slot 104: the value class of the keys; the element class becomes timevalue with one dimension.
  // "timevalue" with one dimension while a value class is set changes nothing (that is what a saved
  // list's element class says when it is loaded back).
  kresult SetElementClass(const char* value_class, uint8_t dims) override;
  bool IsTypedByClass() override { return true; }

  const char* GetValueClass() const { return value_class.GetText(); }
  // The interpolator; one that was replaced stays until the list goes (a render thread may still be
  // using it).
  object* GetInterpolator() { return interpolator_now.load(std::memory_order_acquire); }
  // K_FAIL unless a value class is set and the class derives from tweener; else the result of making it.
  kresult SetInterpolatorClass(const char* tweener_class);
  // A new object of the value class in ref (named after the value class when the reference has no
  // name); null without value class, reference or on failure.
  object* CreateValueObject(a_ref* ref);
  // The interpolator's value at t written into target; null without interpolator or target.
  object* Evaluate(int64_t t, object* target);

  // One thread changes the keys, others read them (see keys_lock). Code that changes the elements
  // through the array's own operations holds Keys() for writing; code on another thread than the
  // writing one that reads keys (KeyAt, the Find operations) holds it for reading for as long as it
  // uses what it found. Evaluate, QuickValue and tween_number hold it themselves.
  keys_lock* Keys() { return &keys; }

  int32_t GetKeyCount() const { return elements.GetCount(); }
  timevalue* KeyAt(int32_t index);  // null out of range or for an element that is no key
  // direction 0: the key at exactly t; -1: the last key before t; +1: the first key after t.
  timevalue* FindKey(int64_t t, int direction, int32_t* index);
  timevalue* FindKeyAt(int64_t t, int32_t* index);
  timevalue* FindKeyBefore(int64_t t, int32_t* index) { return FindKey(t, -1, index); }
  timevalue* FindKeyAfter(int64_t t, int32_t* index) { return FindKey(t, +1, index); }
  // The three answers of one search: the keys strictly before t, at t and strictly after t.
  void FindNeighbours(int64_t t, timevalue** before, timevalue** at, timevalue** after);
  // The value at t of the curve between the keys, from the trusted copy and without reading any key:
  // *source is the value object of the key whose value it is (the step, a key at t, before the first
  // or after the last key, the weird curve's hold), null for a number of the curve. False when the
  // copy cannot be trusted (then only the keys themselves tell): keys of another class than
  // timevalue, Time of another class than long or vekticks, values that are no float of float's own
  // kinds, either of them animated or not made or loaded as a key part, keys out of time order, an
  // empty list. The copy is made again, lazily, after any change of the keys.
  enum class curve { step, line, square, weird };
  bool QuickValue(int64_t t, curve kind, double* value, object** source);
  // Whether the copy is made and trusted for the keys as they are now.
  bool HasTrustedCopy();

  // The same answers with the times the search read of the keys before and after t (a flag is false
  // for a key that has no usable Time, or no key).
  struct neighbours {
    timevalue* before = nullptr;
    timevalue* at = nullptr;
    timevalue* after = nullptr;
    int64_t before_time = 0;
    int64_t after_time = 0;
    bool before_timed = false;
    bool after_timed = false;
  };
  void FindNeighbours(int64_t t, neighbours* out);
  // The key at t, made (and put in its place) when missing; null when it cannot be made.
  timevalue* GetOrAddKeyAt(int64_t t);
  // Deletes the first key at exactly t; K_NOTFOUND when there is none.
  kresult RemoveKeyAt(int64_t t);
  // Deletes the keys with from <= time < to; every key when either bound is null.
  void RemoveKeysInRange(const int64_t* from, const int64_t* to);
  // Puts the keys in time order (keys of equal time keep their order).
  void SortByTime();

 private:
  // Time of the element at index; keys without a Time read as the earliest time.
  int64_t TimeAt(int32_t index);
  // The key at index and its time (INT64_MIN, with timed false, when it has no usable Time).
  struct key_read {
    timevalue* key = nullptr;
    int64_t time = INT64_MIN;
    bool timed = false;
  };
  void ReadKey(int32_t index, key_read* out);
  // On a list that is not empty: the position of the first key whose time is not below t (the count
  // when there is none). *before receives the key before that position and *first the key at it, as
  // far as they exist.
  int32_t FirstAtOrAfter(int64_t t, key_read* before, key_read* first);
  int32_t SearchFirstAtOrAfter(int64_t t, int32_t n);  // the same without the copy
  // Whether i is that position on the keys themselves; reads the keys around i as FirstAtOrAfter.
  bool IsFirstAtOrAfter(int32_t i, int64_t t, int32_t n, key_read* before, key_read* first);
  // Indices of the keys before, at and after t (-1 for none), and the keys read on the way.
  void FindAround(int64_t t, int32_t* before, int32_t* at, int32_t* after, key_read* kb, key_read* kx, key_read* ka);
  void RestoreOrder();

  kstring value_class;
  std::vector<std::unique_ptr<a_ref>> interpolators;  // "tweener"; every one made, the last in use
  std::atomic<object*> interpolator_now{nullptr};
  // The last answer of FirstAtOrAfter, tried first on the copy below by the next search (any value is
  // safe: every answer is checked before use). Render threads may evaluate one list at once, hence
  // atomic.
  std::atomic<int32_t> last_first{-1};
  keys_lock keys;
  // The keys' times as last read, searched before the keys themselves: an answer found there is
  // checked against the two keys around it, and the copy is read anew when that check fails (a key
  // was added, moved or removed since). It is held for one binary search, or for the rare reading of
  // the copy anew: a flag that waiting threads spin on (yielding), cheaper than a mutex.
  void LockTimes();
  void UnlockTimes() { times_busy.store(false, std::memory_order_release); }
  std::atomic<bool> times_busy{false};
  std::vector<int64_t> copied_times;

  // The trusted copy: each key's time, value and value object, in list order, in a block of slots
  // that only grows (a block outgrown stays until the list goes: a reader may still be looking at
  // it). Readers take no lock: a sequence count, odd while the copy is rewritten, tells them whether
  // what they read is whole; they then check the stamps (the key parts' count and the element list's
  // change count as they were when the copy was read). One thread at a time makes the copy anew.
  enum quick_read { quick_answered, quick_stale, quick_untrusted };
  quick_read ReadQuickCopy(int64_t t, curve kind, double* value, object** source);
  // ReadQuickCopy after a stale answer: the copy refreshed (when it is time) and read again.
  quick_read ReadRefreshedQuickCopy(int64_t t, curve kind, double* value, object** source);
  // Reads the keys into the copy, once lookups answered from the keys since the copy went stale have
  // paid for it (an eighth of the key count: edits between lookups never cost a full read each); false
  // when it is not read (not yet, or another thread is reading it).
  bool RefreshQuickCopy();
  bool QuickCopyIsCurrent() const {
    return quick_epoch.load(std::memory_order_relaxed) == key_parts::Epoch() &&
           quick_changes.load(std::memory_order_relaxed) == elements.Changes();
  }
  // Keys were reordered in place, or replaced by a load: the copies of all lists are stale.
  static void KeysReordered() { key_parts::Changed(); }
  std::atomic<uint32_t> quick_sequence{0};
  std::atomic<bool> quick_trusted{false};
  std::atomic<int32_t> quick_count{0};
  // The current block's slots: capacity times, then capacity values (their bits), then capacity value
  // objects (their addresses); the slot before them holds the capacity.
  std::atomic<const std::atomic<int64_t>*> quick_slots{nullptr};
  std::atomic<uint64_t> quick_epoch{~uint64_t{0}};
  std::atomic<uint64_t> quick_changes{~uint64_t{0}};
  std::atomic<uint32_t> quick_hint{0};  // the last answer's position, tried before a search
  std::atomic<bool> quick_busy{false};
  std::atomic<int32_t> quick_stale_lookups{0};
  std::vector<std::unique_ptr<std::atomic<int64_t>[]>> quick_blocks;  // every block made; the last is current
};

object* create_timevalue();
object* create_timevalues();

// Which interpolators suit which value classes (value classes under object, interpolators under tweener).
extern kclassmap interpolator_registry;

// out receives the interpolator class names (kstring) offered for the value class: K_OK, K_EMPTY when none,
// K_BADARG for bad arguments.
kresult list_interpolators_for_class(kobjlist* out, const char* value_class, void*** items, int32_t* count);

// Registers timevalue and timevalues, declares Tween on tweener and fills the interpolator registry;
// K_FAIL when a registration fails, else K_OK. Runs after the tweener classes are registered.
kresult register_timevalue_classes();
// The record of timevalues, kept by its registration.
namespace timevalues_registration {
extern std::atomic<a_class*> record;
}
inline a_class* timevalues_record() { return timevalues_registration::record.load(); }
