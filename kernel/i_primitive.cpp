// primitive: the abstract base of the value classes, with its current time and key-frame list.
#include "kernel/i_primitive.h"

#include <algorithm>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/i_num.h"
#include "kernel/i_timevalues.h"
#include "kernel/kchunk.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// Gives the value classes their animation: a current time and, behind one reference, a list of key
// frames that can overwrite the object's own value. A getter with a current time set has the list
// evaluate at that time; the list writes its result into this object and the getter answers from
// there. Walks over the keys hold the list's reading lock, while adding or removing keys marks the
// list modified, so that the modified walk can report it. Starting or loading an animation is told
// to the key lists when this object is itself part of a key.
bool in_range(int64_t t, const int64_t* from, const int64_t* to) { return !from || !to || (t >= *from && t < *to); }

// Null and an object without a class count as not float, so CopyKeysFrom can test its source
// before knowing that there is one.
bool is_float(object* o) { return o && o->GetClass() && o->IsType("float"); }

// Column of time t on a bar from start to end that is width pixels wide. The product is taken in 128
// bits: times far apart would overflow 64.
int column_of(int64_t t, int64_t start, int64_t end, int width) {
  // With start 0, end 100 and width 50, time 50 gives 50 * 50 / 100 = column 25. The caller must
  // ensure that end is after start, or this divides by zero.
  const __int128 x = (static_cast<__int128>(t) - start) * width / (static_cast<__int128>(end) - start);
  // A time equal to end computes to width, one column past the bar: in the example 100 gives 50,
  // and the clamp brings it back to 49.
  return static_cast<int>(std::clamp<__int128>(x, 0, width - 1));
}

}  // namespace

// The initial value is a constant, so the counter is ready before constructors of other static
// objects run and may count a change.
std::atomic<uint64_t> key_parts::epoch{0};

primitive::primitive(const char* text) : key_ref(A_REF_HERE) {
  if (text && *text) SetText(text);  // a fallback of the key itself: only no memory fails
}

// Lets the list go in the destructor's body, while this object is still a whole primitive and its
// members are alive.
primitive::~primitive() { key_ref.Release(); }

void primitive::ReferenceDropped(a_ref*) { TellKeyLists(); }

object* primitive::GetTimeValues() { return GetKeyList(); }

namespace {

// The usual list, told apart without comparing class names: it is read on every evaluation.
timevalues* usual_key_list(object* list) {
  // Wants exactly the C++ type timevalues, its registered class record and an element class
  // already set. A derived list, or one not told its element class yet, gives null here and is
  // left to the slower test in GetKeyList.
  return list && &typeid(*list) == &typeid(timevalues) && list->GetClass() && list->GetClass() == timevalues_record() &&
                 static_cast<timevalues*>(list)->GetElementClass()
             ? static_cast<timevalues*>(list)
             : nullptr;
}

}  // namespace

// The usual list is recognised first; the fallback also accepts subclasses by name, and the cast
// then gives null if the C++ object is of another type.
timevalues* primitive::GetKeyList() {
  object* list = key_ref.IsAttached() ? key_ref.member : nullptr;
  if (timevalues* usual = usual_key_list(list)) return usual;
  return list && list->GetClass() && list->IsType("timevalues") ? dynamic_cast<timevalues*>(list) : nullptr;
}

bool primitive::HasKeyAt(int64_t time) {
  timevalues* list = GetKeyList();
  return list && list->FindKeyAt(time, nullptr) != nullptr;
}

const char* primitive::GetEffectiveText() {
  EvaluateAtCurrentTime();
  return GetText();
}

// Tries the cheap recognition directly because this runs at every evaluation. Evaluate gets this
// object as its target, so the stored value is overwritten by the one at the given time.
object* primitive::GetValueAt(int64_t time) {
  timevalues* list = usual_key_list(key_ref.IsAttached() ? key_ref.member : nullptr);
  if (!list) list = GetKeyList();
  return list ? list->Evaluate(time, this) : this;
}

// Asking is also an edit: a missing key is made at the current time, so the list is marked
// modified even when the caller only reads the result.
object* primitive::GetCurrentKey() {
  if (current_time == -1) return nullptr;
  timevalues* list = GetKeyList();
  if (!list) return nullptr;
  timevalue* key = list->GetOrAddKeyAt(current_time);
  list->SetFlag(OBJ_MODIFIED, true);
  return key ? key->GetValueObject() : nullptr;
}

// False tells the getter to answer from the value as it stands: there is no time, no list, or the
// list has no interpolator.
bool primitive::EvaluateAtSetTime() {
  if (current_time == -1 || !GetKeyList()) return false;
  return GetValueAt(current_time) != nullptr;
}

// A new list is useless until it knows the class of its elements, so when SetElementClass fails
// the reference is released and the value is not animated again. A list that was already attached
// is returned untouched.
timevalues* primitive::EnsureKeyList() {
  if (!key_ref.IsAttached()) {
    if (!cls || !create_member_object(&key_ref, "timevalues", "timevalues", A_REF_HERE)) return nullptr;
    TellKeyLists();  // animated now: its getters read the key frames
    timevalues* made = GetKeyList();
    if (!made || made->SetElementClass(cls->GetName(), 0) != K_OK) {
      key_ref.Release();
      return nullptr;
    }
  }
  return GetKeyList();
}

// Unlike EnsureKeyList this also sets the current time to 0, so the getters begin to read the key
// frames, and it sets the element class again on an existing list.
kresult primitive::MakeAnimated() {
  if (!key_ref.IsAttached()) key_ref.Construct("timevalues", "timevalues", 0, A_REF_HERE);
  current_time = 0;
  TellKeyLists();
  timevalues* list = GetKeyList();
  if (!list || !cls) return K_FAIL;
  kresult r = list->SetElementClass(cls->GetName(), 0);
  list->SetFlag(OBJ_MODIFIED, true);
  return r;
}

void primitive::RemoveKeys(const int64_t* from, const int64_t* to) {
  timevalues* list = GetKeyList();
  if (!list) return;
  list->RemoveKeysInRange(from, to);
  list->SetFlag(OBJ_MODIFIED, true);
}

// The list is marked modified only when a key really went, so a miss does not make the object look
// changed.
kresult primitive::RemoveKeyAt(int64_t time) {
  timevalues* list = GetKeyList();
  if (!list) return K_NOTFOUND;
  kresult r = list->RemoveKeyAt(time);
  if (r == K_OK) list->SetFlag(OBJ_MODIFIED, true);
  return r;
}

// Keys without a readable time are not counted, so the result can be below the list's own key
// count even when both bounds are null.
int32_t primitive::CountKeys(const int64_t* from, const int64_t* to) {
  timevalues* list = GetKeyList();
  if (!list) return 0;
  keys_lock::reading hold(list->Keys());
  int32_t n = 0;
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    int64_t t = 0;
    timevalue* k = list->KeyAt(i);
    if (k && k->GetTime(&t) && in_range(t, from, to)) n++;
  }
  return n;
}

void primitive::ShiftKeys(int64_t delta) {
  timevalues* list = GetKeyList();
  if (!list || !IsType("num")) return;
  keys_lock::reading hold(list->Keys());  // the times change, not the list
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    if (!k || !k->GetTime(&t)) continue;
    // The sum is made in unsigned numbers, where overflow wraps around; in signed ones it would be
    // undefined behaviour.
    k->GetTimeObject()->SetLong(static_cast<int64_t>(static_cast<uint64_t>(t) + static_cast<uint64_t>(delta)));
  }
  list->SetFlag(OBJ_MODIFIED, true);
}

// Since visit runs under the reading lock, it may change the number it is given but must not add
// or remove keys.
template <typename F>
void primitive::ForEachKeyValue(const int64_t* from, const int64_t* to, F&& visit) {
  timevalues* list = GetKeyList();
  if (!list) return;
  keys_lock::reading hold(list->Keys());  // the values change, not the list
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    if (!k || !k->GetTime(&t) || !in_range(t, from, to)) continue;
    if (num* v = dynamic_cast<num*>(k->GetValueObject())) visit(v);
  }
}

void primitive::SetKeyValues(double value, const int64_t* from, const int64_t* to) {
  if (!is_float(this)) return;
  ForEachKeyValue(from, to, [&](num* v) { v->SetFloat(value); });
}

void primitive::AddToKeyValues(double delta, const int64_t* from, const int64_t* to) {
  if (!is_float(this)) return;
  ForEachKeyValue(from, to, [&](num* v) { v->SetFloat(v->GetDouble() + delta); });
}

void primitive::ScaleKeyValues(double factor, const int64_t* from, const int64_t* to) {
  if (!is_float(this)) return;
  ForEachKeyValue(from, to, [&](num* v) { v->SetFloat(v->GetDouble() * factor); });
}

// The search starts with low at the class maximum and high at its minimum, so the first value
// replaces both. If no key lies in the range they stay that way round, low above high, still with
// K_OK.
kresult primitive::GetKeyValueRange(double* low, double* high, const int64_t* from, const int64_t* to) {
  num* self = dynamic_cast<num*>(this);
  if (!low || !high || !self || !is_float(this) || !GetKeyList()) return K_FAIL;
  *low = self->GetMaximum();
  *high = self->GetMinimum();
  ForEachKeyValue(from, to, [&](num* v) {
    const double d = v->GetDouble();
    *low = std::min(*low, d);
    *high = std::max(*high, d);
  });
  return K_OK;
}

// Stretches the values linearly so that the smallest lands on low and the largest on high. Keys 2,
// 4 and 6 fitted to 0 and 100 become 0, 50 and 100: for 4 it is 100 * (4 - 2) / (6 - 2). A low
// above high turns the order of the values round.
kresult primitive::FitKeyValues(double low, double high, const int64_t* from, const int64_t* to) {
  num* self = dynamic_cast<num*>(this);
  if (!self || !is_float(this)) return K_FAIL;
  const double lo_class = self->GetMinimum(), hi_class = self->GetMaximum();
  low = std::clamp(low, lo_class, hi_class);
  high = std::clamp(high, lo_class, hi_class);
  double cur_low = 0, cur_high = 0;
  // Without keys in the range, or with all of them equal, there is no spread to divide by, so
  // nothing is changed.
  if (GetKeyValueRange(&cur_low, &cur_high, from, to) != K_OK || !(cur_high > cur_low) || low == high) return K_FAIL;
  ForEachKeyValue(from, to, [&](num* v) {
    v->SetFloat(low + (high - low) * (v->GetDouble() - cur_low) / (cur_high - cur_low));
  });
  GetKeyList()->SetFlag(OBJ_MODIFIED, true);
  return K_OK;
}

kresult primitive::CopyKeysFrom(primitive* source, const int64_t* from, const int64_t* to) {
  timevalues* list = GetKeyList();
  timevalues* source_list = source ? source->GetKeyList() : nullptr;
  // The same list on both sides is refused, because the removal below would empty the source
  // before it is read.
  if (!is_float(this) || !is_float(source) || !list || !source_list || source_list == list) return K_FAIL;
  list->RemoveKeysInRange(from, to);
  list->SetFlag(OBJ_MODIFIED, true);
  keys_lock::reading hold(source_list->Keys());
  for (int32_t i = 0; i < source_list->GetKeyCount(); i++) {
    timevalue* k = source_list->KeyAt(i);
    int64_t t = 0;
    num* v = k ? dynamic_cast<num*>(k->GetValueObject()) : nullptr;
    if (!k || !k->GetTime(&t) || !k->GetValueObject() || !in_range(t, from, to)) continue;
    timevalue* mine = list->GetOrAddKeyAt(t);
    object* target = mine ? mine->GetValueObject() : nullptr;
    if (!target || !v) return K_FAIL;
    target->SetFloat(v->GetDouble());
  }
  return K_OK;
}

kresult primitive::DrawTimePreview(pixelimage* image, int64_t start, int64_t end, int, argb colour) {
  // These checks also guard column_of, which needs end after start and at least one column.
  if (!image || end <= start || image->width < 8 || image->height < 8) return K_BADARG;
  timevalues* list = GetKeyList();
  if (!list) return K_OK;
  keys_lock::reading hold(list->Keys());  // a preview may be drawn beside the editing
  for (int32_t i = 0; i < list->GetKeyCount(); i++) {
    timevalue* k = list->KeyAt(i);
    int64_t t = 0;
    // Here the end belongs to the range, unlike in the key edits: a key exactly at end is drawn in
    // the last column.
    if (!k || !k->GetTime(&t) || t < start || t > end || !k->GetValueObject()) continue;
    const int x = column_of(t, start, end, image->width);
    image->DrawLine(x, 0, x, image->height - 1, colour, 0);
  }
  return K_OK;
}

// The old list goes first, so a chunk without a stored list leaves the value not animated. After a
// successful load the current time is 0, which makes the getters answer from the keys at once.
kresult primitive::LoadMembers(kchunk* node) {
  key_ref.Release();
  TellKeyLists();
  kchunk* stored = node ? node->FindChild("Kobj") : nullptr;
  if (!stored) return K_OK;
  timevalues* list = EnsureKeyList();
  if (!list) return K_FAIL;
  kresult r = list->LoadFromChunk(stored);
  if (r != K_OK) {
    // A list that does not load leaves the value as it was stored, not animated.
    key_ref.Release();
    TellKeyLists();
    return r;
  }
  list->SetFlag(OBJ_MODIFIED, true);
  current_time = 0;
  return r;
}

// An empty list writes nothing, so a value that is animated but has no keys does not store its
// animation.
kresult primitive::SaveMembers(kstreambase* out, klist* saved) {
  timevalues* list = GetKeyList();
  if (!list || list->GetKeyCount() == 0) return K_OK;
  return list->SaveToChunk(out, saved, "timevalues");
}

// The visited check keeps a list that the member walk has already reached from being tested a
// second time.
kresult primitive::TestAndClearModifiedMembers(klist* visited, bool* changed) {
  kresult r = object::TestAndClearModifiedMembers(visited, changed);
  timevalues* list = GetKeyList();
  if (r != K_OK || !list || visited->Contains(kslot(list))) return r;
  return list->TestAndClearModified(visited, changed);
}

kresult register_primitive_class() {
  a_class* c = register_class("primitive", "object", nullptr);
  if (!c) return K_FAIL;
  c->is_abstract = true;
  return K_OK;
}
