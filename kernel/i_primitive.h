// primitive: the abstract base of the value classes, with its current time and key-frame list.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "sos/ktext/kresult.h"

class timevalues;

// Flag bit of a number that is a key's Time or value: key lists copy what they read of it, and each
// change of it is told to them.
enum : int { OBJ_KEY_PART = 12 };

// Key lists trust their copies of the keys while this count stands still. It moves at every change of
// a key part (its number, its own animation, a reference that lets it go) and of a key (a reference
// that lets it go, its place in its list): rare next to the lookups, and a count shared by all lists
// is cheaper for the writer than finding the lists concerned.
namespace key_parts {
extern std::atomic<uint64_t> epoch;
inline uint64_t Epoch() { return epoch.load(std::memory_order_acquire); }
inline void Changed() { epoch.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace key_parts

class primitive : public object {
 public:
  explicit primitive(const char* text = nullptr);
  ~primitive() override;

  bool IsPrimitive() override { return true; }
  object* GetTimeValues() override;
  [[nodiscard]] kresult LoadMembers(kchunk* node) override;
  [[nodiscard]] kresult SaveMembers(kstreambase* out, klist* saved) override;
  // The member walk, then the key list: edits of key frames are changes of the value.
  kresult TestAndClearModifiedMembers(klist* visited, bool* changed) override;

  // Slots 104 and 105.
  virtual bool HasKeyAt(int64_t time);
  virtual const char* GetEffectiveText();

  kresult DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int ignored, argb colour) override;
  // A key part that a reference lets go is told to the key lists.
  void ReferenceDropped(a_ref* by) override;

  // Makes this number a key part (flag and watched references); done by the thread that makes or
  // loads the key, before any other thread can see it. It stays one.
  void MarkKeyPart() {
    flags.fetch_or(1u << OBJ_KEY_PART);
    watches_references = true;
  }
  bool IsKeyPart() const { return (flags.load(std::memory_order_relaxed) >> OBJ_KEY_PART) & 1u; }

  // The key frames. A range is from <= time < to; a null bound makes it every key.
  // The value at time written into this object by the list (null without interpolator); this object
  // when the value is not animated.
  object* GetValueAt(int64_t time);
  // With a current time on an animated value: the value object of the key there, made when missing.
  object* GetCurrentKey();
  // Makes the value animated (an empty list when there was none) at current time 0; K_FAIL without list,
  // else the list's SetElementClass result.
  kresult MakeAnimated();
  void RemoveKeys(const int64_t* from, const int64_t* to);
  kresult RemoveKeyAt(int64_t time);  // K_NOTFOUND when not animated or no key at exactly time
  int32_t CountKeys(const int64_t* from, const int64_t* to);
  void ShiftKeys(int64_t delta);  // numbers only; the order of the keys stays
  // Key values as doubles, for values of float and its subclasses; nothing (or 1) for other classes.
  void SetKeyValues(double value, const int64_t* from, const int64_t* to);
  void AddToKeyValues(double delta, const int64_t* from, const int64_t* to);
  void ScaleKeyValues(double factor, const int64_t* from, const int64_t* to);
  kresult GetKeyValueRange(double* low, double* high, const int64_t* from, const int64_t* to);
  kresult FitKeyValues(double low, double high, const int64_t* from, const int64_t* to);
  kresult CopyKeysFrom(primitive* source, const int64_t* from, const int64_t* to);

  timevalues* GetKeyList();  // the list while animated, else null

  int64_t GetCurrentTime() const { return current_time; }
  void SetCurrentTime(int64_t t) { current_time = t; }
  bool IsAnimated() const { return key_ref.IsAttached(); }

 protected:
  // Marks the object modified (as SetFlag(OBJ_MODIFIED, true)) after its number was written, and tells
  // the key lists when it is a key part. While nobody clears flags, a flag already set is left as it
  // is: the locked write would change nothing, and it is the dearest part of setting a number (a
  // script's counter, the target of an animated value). See changes_watch.
  void MarkChanged() {
    const bool may_skip = changes_watch::SettersMaySkip();  // looked at before the flag
    const uint32_t now = flags.load(std::memory_order_relaxed);
    if ((!may_skip || !(now & (1u << OBJ_MODIFIED))) && !(flags.fetch_or(1u << OBJ_MODIFIED) & (1u << OBJ_MODIFIED)))
      changes_watch::CountMark();
    if (now & (1u << OBJ_KEY_PART)) key_parts::Changed();
  }
  // Tells the key lists of a change of a key part (its number written or its animation changed).
  void TellKeyLists() {
    if (IsKeyPart()) key_parts::Changed();
  }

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

// Registers "primitive" (abstract, no factory); K_OK, or K_FAIL when the registration fails.
kresult register_primitive_class();
