// timevanda: the item's data, registration, tree, time mapping, animated properties, musical grid,
// play position, loading and saving.
#include "kernel/i_timevanda.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_float.h"
#include "kernel/i_long.h"
#include "kernel/i_num.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "kernel/kitem.h"
#include "kernel/load_budget.h"
#include "sos/ktext/kresult.h"

namespace {

// Both records stay null until their registration functions below store them. They are atomic, so
// timevanda_record and timepropinfo_record can be called on other threads without a lock.
std::atomic<a_class*> the_timevanda_record{nullptr};
std::atomic<a_class*> the_timepropinfo_record{nullptr};

// Null objects and objects without a class answer false, so callers can pass a member lookup's
// result straight in.
bool is_type(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// Null when the member is missing or is no array, so every caller tests the result before touching
// the elements.
array* array_member(object* self, const char* name) {
  object* m = self->GetMember(name);
  return is_type(m, "array") ? dynamic_cast<array*>(m) : nullptr;
}

// A non-null, non-empty text.
bool given(const char* text) { return text && *text; }

// Key-frame glue: how a value becomes animated, gets its interpolator, and how a text value answers
// and keys its text at a time.
kresult make_animated(primitive* value) { return value->MakeAnimated(); }
// The cast turns a null or foreign key list into null, which is answered with K_FAIL.
kresult set_key_interpolator(object* keys, const char* tweener_class) {
  timevalues* list = dynamic_cast<timevalues*>(keys);
  return list ? list->SetInterpolatorClass(tweener_class) : K_FAIL;
}
// A text value's text at t: evaluated into the value (which is left empty) when it has keys.
kresult string_text_at(object* value, ticks t, kstring* out) {
  // The text is emptied before Evaluate so that an evaluation that writes nothing answers an empty
  // text instead of an old one. The qualified SetText calls kstring's own version directly, past
  // any override. Since the value itself serves as the scratch target, two threads must not ask
  // the same animated value at once.
  primitive* p = dynamic_cast<primitive*>(value);
  timevalues* keys = p ? p->GetKeyList() : nullptr;
  if (!keys) return out->SetText(value->GetText());
  value->kstring::SetText("");
  keys->Evaluate(t, value);
  const kresult r = out->SetText(value->GetText());
  value->kstring::SetText("");
  return r;
}

// Keys text at t (the value is made animated when it is not); the value's own text is kept.
kresult string_set_keyframe(object* value, ticks t, const char* text) {
  // Makes the key list if needed, finds or makes the key at t, then writes the text into that
  // key's own value object. The class check before the write matters because the text goes in
  // through kstring's SetText directly, which suits only a value of the same class as the animated
  // one.
  primitive* p = dynamic_cast<primitive*>(value);
  if (!p) return K_FAIL;
  if (!p->GetKeyList() && p->MakeAnimated() != K_OK) return K_FAIL;
  timevalues* keys = p->GetKeyList();
  timevalue* key = keys ? keys->GetOrAddKeyAt(t) : nullptr;
  object* v = key ? key->GetValueObject() : nullptr;
  if (!v || !v->GetClass() || !value->GetClass() || !v->IsType(value->GetClass()->GetName())) return K_FAIL;
  v->kstring::SetText(text);
  keys->SetFlag(OBJ_MODIFIED, true);
  return K_OK;
}

// Counts the guards alive on this thread, so recursion on one thread does not use up the depth of
// another.
thread_local int32_t tree_level = 0;

}  // namespace

// The level is raised even when the tree turns out too deep. The destructor lowers it on every way
// out, so a caller that returns early after TooDeep stays balanced. TS_MAX_TREE_DEPTH nested
// guards pass and the next one is refused.
tree_depth_guard::tree_depth_guard() { ++tree_level; }
tree_depth_guard::~tree_depth_guard() { --tree_level; }
bool tree_depth_guard::TooDeep() const { return tree_level > TS_MAX_TREE_DEPTH; }

// The default answers only for a missing member. One that is no number has its text parsed
// instead.
int64_t cached_int64(object* member, int64_t dflt) {
  if (!member) return dflt;
  // The stored value, whatever current time a render has set on an animated number, read without
  // writing anything: the GUI thread reads items while a job renders them. The time members are longs
  // (a render reads them for every child at every frame): their type is looked at before any cast.
  if (typeid(*member) == typeid(i_long)) return static_cast<i_long*>(member)->GetStoredInt64();
  // Reached by classes derived from i_long too, since the typeid test above matches the exact
  // class alone.
  if (num* n = dynamic_cast<num*>(member)) return n->GetStoredInt64();
  return parse_int64(member->GetText());
}

// ---- construction ---------------------------------------------------------------------------------

timevanda::timevanda() = default;

timevanda::~timevanda() {
  // The preview item is a bare pointer held elsewhere. It is reset here so that it does not
  // outlive the item.
  if (get_preview_item() == this) set_preview_item(nullptr);
  audio_holder.Clear();
  loop_holder.Clear();
  video_holder.Clear();
  frame.Free();
}

// Answers null instead of throwing when memory runs out. This is the factory handed to
// register_class for timevanda.
object* create_timevanda() { return new (std::nothrow) timevanda(); }

timevanda* as_timevanda(object* o) {
  if (!o) return nullptr;
  // The most derived types that cast: a type met again casts the same way (a type with no entry here,
  // as one of another library's copy of its type information, is only cast the slow way).
  thread_local const std::type_info* cast[4] = {};
  // Entries are replaced in turn: the fifth type learned overwrites slot 0. Both variables are per
  // thread, so no lock is needed.
  thread_local uint32_t next = 0;
  const std::type_info& type = typeid(*o);
  for (const std::type_info* known : cast)
    if (known == &type) return static_cast<timevanda*>(o);
  timevanda* item = dynamic_cast<timevanda*>(o);
  // A type is remembered only when the static cast gives the same address as the dynamic one,
  // because the loop above answers with the static cast alone. Unused entries are null and match
  // no type.
  if (item && item == static_cast<timevanda*>(o)) cast[next++ % 4] = &type;
  return item;
}

a_class* timevanda_record() { return the_timevanda_record.load(); }
a_class* timepropinfo_record() { return the_timepropinfo_record.load(); }

// ---- small virtual operations ---------------------------------------------------------------------

void timevanda::SpareHook(int) {}

// TimeParent is declared as a plain object, so a member that is no timevanda means the item has no
// parent; DetachFromParent relies on this. An item that names itself also counts as having none,
// which keeps the upward walks from circling on it.
timevanda* timevanda::GetTimeParent() {
  a_ref* r = MemberSlot(&parent_slot, "TimeParent");
  object* p = r ? r->member : nullptr;
  if (!p || p == this || !p->GetClass() || !p->IsType("timevanda")) return nullptr;
  return as_timevanda(p);
}

// Climbs while the item is an effect and stops at the first that is not. An effect without a
// parent is answered itself, and the step limit ends the climb if the parents form a loop. The
// result is never null.
timevanda* timevanda::GetHostItem() {
  timevanda* item = this;
  for (int32_t steps = 0; item->IsEffect() && steps < TS_MAX_TREE_DEPTH; steps++) {
    timevanda* parent = item->GetTimeParent();
    if (!parent) break;
    item = parent;
  }
  return item;
}

ticks timevanda::GetContentLength() { return cached_int64(GetMemberCache(nullptr)->content_length, 0); }

// Writes into the member object the cache points at, so the cache stays valid and the next
// GetContentLength sees the new length.
kresult timevanda::SetContentLength(ticks length) {
  object* m = GetMemberCache(nullptr)->content_length;
  return m ? m->SetLong(length) : K_NOTFOUND;
}

bool timevanda::HasKeyAt(ticks t, const char* property) {
  primitive* p = dynamic_cast<primitive*>(FindTimedProperty(property));
  return p && p->HasKeyAt(t);
}

kresult timevanda::ListTimedProperties(klist* out, object*** items, int32_t* count) {
  array* a = array_member(this, "TimedProperties");
  if (!a) return K_FAIL;
  return a->ListObjects(out, reinterpret_cast<void***>(items), count, nullptr);
}

// Adds to whatever the caller's set already holds, skipping objects already in it, so one set can
// gather the properties of several items. The items and count returned therefore cover the whole
// set. An item without any timed property answers K_FAIL and leaves both untouched.
kresult timevanda::CollectTimedProperties(klist* set, object*** items, int32_t* count) {
  if (!set || !items || !count) return K_BADARG;
  array* a = array_member(this, "TimedProperties");
  if (!a || a->Elements().GetCount() == 0) return K_FAIL;
  for (a_ref* r : kitems<a_ref>(a->Elements())) {
    if (!r->IsAttached() || !r->member || set->Contains(kslot(r->member))) continue;
    if (set->AddLast(kslot(r->member)) != K_OK) return K_NOMEM;
  }
  set->GetItems(reinterpret_cast<void***>(items), count);
  return K_OK;
}

void timevanda::DrawOverlay(pixelimage*, ticks, object*) {}

kresult timevanda::UpdateTiming() { return PrepareTiming(); }

ticks timevanda::GetContentOffset() { return GetMemberLong("ContentOffset", 0); }
kresult timevanda::SetContentOffset(ticks offset) { return SetMemberLong("ContentOffset", offset); }
ticks timevanda::GetPlayPosition() { return play_position; }

kresult timevanda::OpenMedia() { return K_FAIL; }
void timevanda::CloseMedia() {}
const char* timevanda::GetMediaPath() { return ""; }

kresult timevanda::SetMuteAudio(bool on) { return SetMemberBool("MuteAudio", on); }
kresult timevanda::SetMuteVideo(bool on) { return SetMemberBool("MuteVideo", on); }
bool timevanda::IsAudioMuted() { return GetMemberBool("MuteAudio", true); }
bool timevanda::IsVideoMuted() { return GetMemberBool("MuteVideo", true); }

bool timevanda::SpareFlag() { return true; }
bool timevanda::IsEffect() { return false; }
int32_t timevanda::SpareQuery(int32_t, int32_t, int32_t) { return 0; }
kresult timevanda::AcceptDrop(ticks, object*) { return K_FAIL; }
kresult timevanda::HandleTool(ticks, object*) { return K_FAIL; }

// ---- members and time -----------------------------------------------------------------------------

namespace {

// Sums and differences of times held to the 64-bit range: an item may lie anywhere on it, and its end
// with it.
ticks held_to_range(__int128 v) {
  // The sum arrives in 128 bits, where two 64-bit values cannot overflow. INT64_MAX + 1, for
  // example, arrives as 2^63 and is held to INT64_MAX instead of wrapping to a negative time.
  return v > INT64_MAX ? INT64_MAX : v < INT64_MIN ? INT64_MIN : static_cast<ticks>(v);
}
ticks saturating_sum(ticks a, ticks b) { return held_to_range(static_cast<__int128>(a) + b); }
ticks saturating_difference(ticks a, ticks b) { return held_to_range(static_cast<__int128>(a) - b); }

}  // namespace

// With null, answers the item's own cache, filled on demand. With a struct, fills that one from
// the members as they are now and leaves the cache alone. The pointers are borrowed from the
// member references and go stale when a member is replaced.
timevanda_member_cache* timevanda::GetMemberCache(timevanda_member_cache* out) {
  if (!out) {
    // The tsflags pointer doubles as the mark that the cache is filled. An item without that
    // member therefore searches its members at each call. RefreshMemberCache passes a struct of
    // its own, so the two do not recurse.
    if (!cache.tsflags) RefreshMemberCache();
    return &cache;
  }
  timevanda_member_cache* c = out;
  *c = timevanda_member_cache();
  struct slot {
    const char* name;
    object* timevanda_member_cache::*field;
  };
  static const slot slots[] = {
      {"FileDuration", &timevanda_member_cache::file_duration},
      {"ContentLength", &timevanda_member_cache::content_length},
      {"ContentOffset", &timevanda_member_cache::content_offset},
      {"SnapPoint", &timevanda_member_cache::snap_point},
      {"LoopEndPoint", &timevanda_member_cache::loop_end_point},
      {"LoopBlendTicks", &timevanda_member_cache::loop_blend_ticks},
      {"MixPoint", &timevanda_member_cache::mix_point},
      {"tsflags", &timevanda_member_cache::tsflags},
      {"BeatsPerMinute", &timevanda_member_cache::beats_per_minute},
      {"TicksPerBeat", &timevanda_member_cache::ticks_per_beat},
      {"BeatsPerBar", &timevanda_member_cache::beats_per_bar},
      {"BarsPerPart", &timevanda_member_cache::bars_per_part},
  };
  // One pass over the members serves all the slots. Names are compared with case, and fields whose
  // member is missing stay null, which cached_int64 turns into the default.
  for (a_ref* r : kitems<a_ref>(members.IfMade())) {
    if (!r->IsAttached()) continue;
    for (const slot& s : slots)
      if (std::strcmp(r->GetName(), s.name) == 0) c->*s.field = r->member;
  }
  return c;
}

// The cache is refilled where members may have been replaced (loading): the next lookup fills it.
static void forget_cache(timevanda_member_cache* c) { *c = timevanda_member_cache(); }

// Written only when a member was replaced: a render refreshes the cache of every item it prepares, and
// the GUI thread reads it meanwhile (an item's time extent) without a lock.
void timevanda::RefreshMemberCache() {
  timevanda_member_cache found;
  GetMemberCache(&found);
  if (!(found == cache)) cache = found;
}

// The offset is the item's own, while the start is measured from the root. An item with
// ContentOffset 500 and MixPoint 200 under a parent with MixPoint 1000 answers offset 500 and
// start 1200. These numbers are used again below.
kresult timevanda::GetTimeExtent(ticks* offset, ticks* length, ticks* start) {
  if (!offset || !length || !start) return K_FAIL;
  *offset = cached_int64(GetMemberCache(nullptr)->content_offset, 0);
  return GetTimeSpan(length, start);
}

// Length is written before the walk and start only after it succeeds, so a failed call leaves
// start as the caller set it.
kresult timevanda::GetTimeSpan(ticks* length, ticks* start) {
  timevanda_member_cache* c = GetMemberCache(nullptr);
  *length = cached_int64(c->content_length, 0);
  ticks sum = 0;
  int32_t steps = 0;
  // Each MixPoint is relative to the parent, so adding those of the item and all its ancestors
  // gives the position on the root's time line.
  for (timevanda* item = this; item; item = item->GetTimeParent()) {
    // A chain longer than any tree can be is a loop.
    if (++steps > TS_MAX_TREE_DEPTH) return K_FAIL;
    // The stored MixPoint of each, as ContentOffset and ContentLength: a render asks this of every
    // child of a project for each frame.
    sum = saturating_sum(sum, cached_int64(item == this ? c->mix_point : item->GetMemberCache(nullptr)->mix_point, 0));
  }
  *start = sum;
  return K_OK;
}

// Root time to the item's content time. With start 1200 and offset 500, root time 1500 becomes
// 1500 - 1200 + 500 = 800. When the parents form a loop there is no start, and t is returned
// unchanged.
ticks timevanda::ToContentTime(ticks t) {
  ticks offset = 0, length = 0, start = 0;
  if (GetTimeExtent(&offset, &length, &start) != K_OK) return t;
  return saturating_sum(saturating_difference(t, start), offset);
}

// The inverse of ToContentTime: 800 - 500 + 1200 = 1500. The round trip is exact unless a step was
// held to the 64-bit range.
ticks timevanda::ToRootTime(ticks t) {
  ticks offset = 0, length = 0, start = 0;
  if (GetTimeExtent(&offset, &length, &start) != K_OK) return t;
  return saturating_sum(saturating_difference(t, offset), start);
}

// Takes a snapshot of the item's place on the root time line and of its volume curve. It has to
// run again after a MixPoint, ContentOffset or ContentLength of the item, or a MixPoint of an
// ancestor, has changed.
kresult timevanda::PrepareTiming() {
  RefreshMemberCache();
  // Cleared first, so that a volume property since removed or no longer animated leaves no old
  // pointer behind. The three are set together or not at all.
  volume_property = nullptr;
  volume_keys = nullptr;
  volume_value = nullptr;
  media_offset_known = 0;
  object* volume = FindTimedProperty("qx7_SourceVolume");
  if (is_type(volume, "floatmmd")) {
    if (object* keys = volume->GetTimeValues()) {
      volume_property = volume;
      volume_keys = keys;
      volume_value = dynamic_cast<i_float*>(volume);
    }
  }
  peak = 0;
  ticks offset = 0, length = 0, start = 0;
  // On failure the absolute times keep their earlier values, while the volume pointers and the
  // peak have already been renewed.
  if (GetTimeExtent(&offset, &length, &start) != K_OK) return K_FAIL;
  absolute_start = start;
  absolute_end = saturating_sum(start, length);
  // Adding this to a root time gives the content time in one step: 500 - 1200 = -700, and 1500 -
  // 700 = 800, the same as ToContentTime.
  content_shift = saturating_difference(offset, start);
  return K_OK;
}

// Shrinks or grows the item to the span of its children and moves them so that the earliest starts
// at 0. Children at 300 with length 400 and at 500 with length 1000 span 300 to 1500: the length
// becomes 1200 and their MixPoints 0 and 200.
void timevanda::FitToChildren() {
  klist list;
  object** items = nullptr;
  int32_t count = 0;
  if (ListChildren(&list, &items, &count, nullptr) != K_OK || count == 0) {
    SetMemberLong("ContentLength", 1000000);
    return;
  }
  // The bounds start out crossed, so the first child sets both. If they are still crossed after
  // the loop, no child counted.
  ticks earliest = 0x7FFFFFFF000000LL, latest = -0x7FFFFFFF000000LL;
  for (int32_t i = 0; i < count; i++) {
    timevanda* child = dynamic_cast<timevanda*>(items[i]);
    if (!child) continue;
    timevanda_member_cache c;
    child->GetMemberCache(&c);
    const ticks m = cached_int64(c.mix_point, 0), l = cached_int64(c.content_length, 0);
    if (m < earliest) earliest = m;
    if (saturating_sum(m, l) > latest) latest = saturating_sum(m, l);
  }
  if (earliest > latest) {  // no child was an item
    SetMemberLong("ContentLength", 1000000);
    return;
  }
  timevanda* parent = GetTimeParent();
  // Only an item without a parent is put at 0. One inside another item keeps its MixPoint, as that
  // is its place in the parent.
  if (!parent || parent == this) SetMemberLong("MixPoint", 0);
  SetMemberLong("ContentLength", saturating_difference(latest, earliest));
  for (int32_t i = 0; i < count; i++) {
    timevanda* child = dynamic_cast<timevanda*>(items[i]);
    if (!child) continue;
    timevanda_member_cache c;
    child->GetMemberCache(&c);
    // All children move by the same amount, so their distances stay as they were. The MixPoint is
    // written before UpdateTiming, which computes the child's absolute times from it.
    if (c.mix_point) c.mix_point->SetInt64(saturating_difference(cached_int64(c.mix_point, 0), earliest));
    child->UpdateTiming();
  }
  // Comes last because the item's own length, and perhaps its MixPoint, were changed above.
  PrepareTiming();
}

// ---- the item tree --------------------------------------------------------------------------------

bool timevanda::IsSelfOrAncestor(timevanda* item) {
  if (!item) return false;
  int32_t steps = 0;
  // The walk starts at this item itself, so an item counts as its own ancestor. AddChild,
  // SetTimeParent and loading rely on that to refuse an item as its own child.
  for (timevanda* p = this; p; p = p->GetTimeParent()) {
    if (p == item) return true;
    // A loop already in the chain counts as one the item would close.
    if (++steps > TS_MAX_TREE_DEPTH) return true;
  }
  return false;
}

// Works only once RefreshTimedProperties has set prepared, which is why AddChild calls that first.
// Only the child's side of the link is set here; the parent's child array is left alone.
kresult timevanda::SetTimeParent(timevanda* parent) {
  if (!parent || !prepared) return K_FAIL;
  // An item under itself or under one of its own descendants would make the tree a loop.
  if (parent->IsSelfOrAncestor(this)) return K_BADARG;
  return SetMember("TimeParent", parent);
}

// The reference is remembered rather than the array, so an array put into the same member later is
// still the one found.
array* timevanda::ChildArray() {
  a_ref* r = MemberSlot(&children_slot, "TimeChildren");
  object* m = r ? r->member : nullptr;
  return is_type(m, "array") ? dynamic_cast<array*>(m) : nullptr;
}

// A failed lookup is not remembered, so a member added later is found. Threads that look at the
// same time search the same members and may both store the result. The release store pairs with
// the acquire load, so a reader that sees the pointer also sees what it points at.
a_ref* timevanda::MemberSlot(std::atomic<a_ref*>* slot, const char* name) {
  if (a_ref* r = slot->load(std::memory_order_acquire)) return r;
  a_ref* r = FindMember(name);
  if (r) slot->store(r, std::memory_order_release);
  return r;
}

// Gives the references, not the children. Each entry is to be passed to ChildOf, which sorts out
// those without a usable child.
kresult timevanda::ChildRefs(void*** refs, int32_t* count) {
  *refs = nullptr;
  *count = 0;
  array* children = ChildArray();
  if (!children) return K_FAIL;
  children->Elements().GetItems(refs, count);
  return K_OK;
}

// Null for an unattached reference, an object that is no timevanda, and an item listed as its own
// child. Callers must skip nulls.
timevanda* timevanda::ChildOf(void* ref) {
  a_ref* r = kitem<a_ref>(ref);
  timevanda* child = r->IsAttached() ? as_timevanda(r->member) : nullptr;
  return child == this ? nullptr : child;
}

// The order matters: the loop check comes before anything is changed, and the refresh sets the
// prepared flag that SetTimeParent asks for. The parent link is set before the array is touched. A
// child already in the array is not added twice, and its link is simply set again.
kresult timevanda::AddChild(timevanda* child) {
  array* children = ChildArray();
  if (!children || !is_type(child, "timevanda")) return K_BADARG;
  if (IsSelfOrAncestor(child)) return K_BADARG;
  if (child->RefreshTimedProperties() != K_OK || child->SetTimeParent(this) != K_OK) return K_BADARG;
  if (FindChildRef(child)) return K_OK;
  return children->AddObject(child);
}

// Takes the child out of the array only. Its TimeParent still names this item afterwards;
// DetachFromParent is the call that undoes both sides.
kresult timevanda::RemoveChild(timevanda* child) {
  array* children = ChildArray();
  if (!children || !is_type(child, "timevanda")) return K_BADARG;
  return children->Remove(child);
}

a_ref* timevanda::FindChildRef(timevanda* child) {
  array* children = ChildArray();
  if (!children || !is_type(child, "timevanda")) return nullptr;
  return children->FindRef(child);
}

kresult timevanda::DetachFromParent() {
  timevanda* parent = GetTimeParent();
  if (!parent) return K_NOTFOUND;
  // The parent's element may be the item's last reference: keep the item alive to the end.
  a_ref self(A_REF_HERE);
  if (self.Attach(this, "self") != K_OK) return K_NOMEM;
  const kresult r = parent->RemoveChild(this);
  // A plain object takes the place of the parent, and GetTimeParent reads it as no parent. It is
  // marked volatile, as TimeParent itself is declared. This happens even when the removal above
  // failed, and the removal's result is what the caller gets.
  a_ref plain(A_REF_HERE);
  if (plain.Construct("object", "TimeParent", 0, A_REF_HERE) == K_OK && plain.member) {
    plain.member->SetFlag(OBJ_VOLATILE, true);
    SetMember("TimeParent", plain.member);
  }
  return r;
}

kresult timevanda::ListChildren(klist* out, object*** items, int32_t* count, klist* refs) {
  array* children = ChildArray();
  if (!children) return K_FAIL;
  return children->ListObjects(out, reinterpret_cast<void***>(items), count, refs);
}

// ---- animated properties --------------------------------------------------------------------------

object* timevanda::FindTimedProperty(const char* name) {
  // A property is identified by its class, so the name asked for is a class name. The first match
  // in list order wins.
  if (!given(name)) return nullptr;
  array* a = array_member(this, "TimedProperties");
  if (!a) return nullptr;
  for (a_ref* r : kitems<a_ref>(a->Elements())) {
    if (r->IsAttached() && is_type(r->member, name)) return r->member;
  }
  return nullptr;
}

object* timevanda::GetOrCreateTimedProperty(const char* name) {
  array* info = array_member(this, "PropertyInfo");
  array* props = array_member(this, "TimedProperties");
  if (!given(name) || !info || !props) return nullptr;
  // An existing property is returned as it is, so a second call with the same name makes neither a
  // property nor an info entry.
  if (object* existing = FindTimedProperty(name)) return existing;
  object* created = props->CreateElement(name, 0);
  if (!created) return nullptr;
  media_offset_known = 0;
  if (object* entry = info->CreateElement("timepropinfo", 0)) {
    entry->SetMemberString("name", name);
    // The entry only records which interpolator is wanted. RefreshTimedProperties below makes the
    // new property animated and then installs the class named here. A property whose entry could
    // not be made is still returned.
    entry->SetMemberString("tweener", created->IsType("num") ? "tweenolin" : "tweener");
  }
  RefreshTimedProperties();
  return created;
}

// The list is treated as a ring. With A, B, C, asking for B gives A and asking for A gives C. A
// name that is not found gives the first, and a single property is its own predecessor.
object* timevanda::GetPreviousTimedProperty(const char* name) {
  array* a = array_member(this, "TimedProperties");
  if (!a) return nullptr;
  klist list;
  object** items = nullptr;
  int32_t n = 0;
  if (a->ListObjects(&list, reinterpret_cast<void***>(&items), &n, nullptr) != K_OK || n == 0) return nullptr;
  if (n == 1) return items[0];
  for (int32_t i = 0; i < n; i++)
    if (given(name) && is_type(items[i], name)) return i == 0 ? items[n - 1] : items[i - 1];
  return items[0];
}

// Matches the entry's name text exactly, unlike FindTimedProperty, which goes by class. Entries
// without a name are passed over.
object* timevanda::FindPropertyInfo(const char* name) {
  array* info = array_member(this, "PropertyInfo");
  if (!info || !name) return nullptr;
  kstring text;
  for (a_ref* r : kitems<a_ref>(info->Elements())) {
    if (!r->IsAttached() || !r->member) continue;
    r->member->GetMemberString("name", &text, "");
    if (text.HasText() && std::strcmp(text.GetText(), name) == 0) return r->member;
  }
  return nullptr;
}

kresult timevanda::SetPropertyInfoText(const char* property, const char* member, const char* text) {
  object* entry = FindPropertyInfo(property);
  if (!entry) return K_FAIL;
  return entry->SetMemberString(member, text);
}

kresult timevanda::SetInterpolator(const char* property, const char* tweener_class) {
  if (!given(property) || !given(tweener_class)) return K_FAIL;
  object* p = FindTimedProperty(property);
  a_class* c = find_class(tweener_class);
  if (!is_type(p, "primitive") || !c || !c->DerivesFrom("tweener")) return K_FAIL;
  object* keys = p->GetTimeValues();
  if (!keys) return K_FAIL;
  // The choice is also written to the info entry, since RefreshTimedProperties installs the
  // interpolator named there and would otherwise bring the old one back. The result is ignored, so
  // a property without an entry still gets its interpolator.
  SetPropertyInfoText(property, "tweener", tweener_class);
  return set_key_interpolator(keys, tweener_class);
}

// Works in two passes whose order matters: every timed primitive is first made animated, which
// gives it a key list, and then each info entry's interpolator is put on the list of the property
// it names. An entry without a name, a property with a key list or a known tweener class is
// skipped.
kresult timevanda::RefreshTimedProperties() {
  media_offset_known = 0;
  RefreshMemberCache();
  // The collected list outlives this call: SetPlayPosition walks it to set the current time. It
  // must be rebuilt whenever the properties change.
  visited_list.Clear();
  timed_list.Clear();
  if (array* props = array_member(this, "TimedProperties")) {
    if (props->CollectByType(&visited_list, &timed_list, "primitive") > 0) {
      for (object* o : kitems<object>(timed_list))
        if (primitive* p = dynamic_cast<primitive*>(o)) make_animated(p);
    }
  }
  if (array* info = array_member(this, "PropertyInfo")) {
    kstring name, tweener;
    for (a_ref* r : kitems<a_ref>(info->Elements())) {
      if
 (!r->IsAttached() || !r->member) continue;
      r->member->GetMemberString("name", &name, "");
      if (!name.HasText()) continue;
      object* p = FindTimedProperty(name.GetText());
      object* keys = is_type(p, "primitive") ? p->GetTimeValues() : nullptr;
      if (!is_type(keys, "timevalues")) continue;
      r->member->GetMemberString("tweener", &tweener, "");
      a_class* c = tweener.HasText() ? find_class(tweener.GetText()) : nullptr;
      if (!c || !c->DerivesFrom("tweener")) continue;
      // A list whose interpolator is of that class keeps it: every interpolator made stays as long as
      // its list, and each property added refreshes them all (an item's standard variables would make
      // their interpolators over and over, nearly two hundred an item).
      auto* list = dynamic_cast<timevalues*>(keys);
      if (list && list->GetInterpolator() && list->GetInterpolator()->GetClass() == c) continue;
      if (set_key_interpolator(keys, tweener.GetText()) == K_OK) keys->SetFlag(OBJ_MODIFIED, true);
    }
  }
  // Set even when the item has no properties at all. SetTimeParent and the tying of loaded
  // children refuse items without it.
  prepared = 1;
  return K_OK;
}

// A missing property and a value of 0 look the same here. VariableAt tells them apart.
double timevanda::GetValueAt(ticks t, const char* property) {
  object* p = FindTimedProperty(property);
  if (!is_type(p, "floatmmd")) return 0;
  i_float* f = dynamic_cast<i_float*>(p);
  return f ? f->GetValueAt(t) : 0;
}

// Does not make the property. A missing one, or one that is no floatmmd, gives K_FAIL;
// GetOrCreateTimedProperty has to come first.
kresult timevanda::SetKeyframe(ticks t, const char* property, double value) {
  object* p = FindTimedProperty(property);
  i_float* f = is_type(p, "floatmmd") ? dynamic_cast<i_float*>(p) : nullptr;
  return f ? f->SetKeyframe(t, value) : K_FAIL;
}

// A missing text property counts as an empty text and succeeds, whereas SetTextKeyframe fails for
// it.
kresult timevanda::GetTextAt(ticks t, const char* property, kstring* out) {
  if (!out) return K_BADARG;
  object* p = FindTimedProperty(property);
  if (!is_type(p, "string")) {
    out->Clear();
    return K_OK;
  }
  return string_text_at(p, t, out);
}

kresult timevanda::SetTextKeyframe(ticks t, const char* property, const char* text) {
  object* p = FindTimedProperty(property);
  if (!is_type(p, "string")) return K_FAIL;
  return string_set_keyframe(p, t, text);
}

// False, with out untouched, when there is no such number property, so the caller can keep a
// default of its own.
bool timevanda::VariableAt(const char* name, ticks c, double* out) {
  object* p = FindTimedProperty(name);
  if (!is_type(p, "floatmmd")) return false;
  i_float* f = dynamic_cast<i_float*>(p);
  if (!f) return false;
  *out = f->GetValueAt(c);
  return true;
}

ticks timevanda::MediaTimeAt(ticks c) {
  // The property is looked up once and a missing one is remembered as null too. PrepareTiming,
  // RefreshTimedProperties and GetOrCreateTimedProperty reset the flag so that the next call looks
  // again.
  if (!media_offset_known) {
    object* p = FindTimedProperty("qx7_MediaTimeOffset");
    media_offset = is_type(p, "floatmmd") ? dynamic_cast<i_float*>(p) : nullptr;
    media_offset_known = 1;
  }
  if (!media_offset) return c;
  const double v = media_offset->PeekValueAt(c);
  // The property's value is scaled by 1000000 to ticks: 0.5 moves c = 2000000 to 2500000. A value
  // of 0 returns c without any conversion.
  return v == 0 ? c : c + truncate_double(v * 1000000.0);
}

// ---- musical grid ---------------------------------------------------------------------------------

double timevanda::GetBeatsPerMinute() {
  // A tempo outside 1 to 512 is replaced by the default, not moved to the nearest bound: 600 gives
  // 120, not 512.
  const double v = GetMemberFloat("BeatsPerMinute", 120);
  return v < 1 || v > 512 ? 120 : v;
}

int32_t timevanda::GetBeatsPerBar() {
  // The same rule for the counts of the grid: outside 1 to 64 the default answers, so 100 gives 4.
  // The result is at least 1 and can be divided by.
  const int32_t v = GetMemberInt("BeatsPerBar", 4);
  return v < 1 || v > 64 ? 4 : v;
}

int32_t timevanda::GetBarsPerPart() {
  const int32_t v = GetMemberInt("BarsPerPart", 4);
  return v < 1 || v > 64 ? 4 : v;
}

int32_t timevanda::GetTicksPerBeat() {
  // Here the default is 3, for a missing or out-of-range value alike.
  const int32_t v = GetMemberInt("TicksPerBeat", 3);
  return v < 1 || v > 64 ? 3 : v;
}

// ---- play position --------------------------------------------------------------------------------

kresult timevanda::SetPlayPosition(ticks t, bool upward) {
  // The guard bounds the recursion into the children, so a child array that leads back to an
  // ancestor ends with K_FAIL instead of exhausting the stack.
  tree_depth_guard guard;
  if (guard.TooDeep()) return K_FAIL;
  timevanda_member_cache* c = GetMemberCache(nullptr);
  ticks position = t - cached_int64(c->content_offset, 0);
  const ticks length = cached_int64(c->content_length, 0);
  // With offset 500 and length 1000, t = 1800 gives 1300, held to 1000, and t = 200 gives -300,
  // held to 0. The lower bound is applied last, so a negative length also ends at 0.
  if (position > length) position = length;
  if (position < 0) position = 0;
  play_position = position;
  for (object* o : kitems<object>(timed_list))
    if (primitive* p = dynamic_cast<primitive*>(o)) p->SetCurrentTime(position);
  object** children = nullptr;
  int32_t count = 0;
  // The list is filled into this item's own scratch member, so the recursion into a child, which
  // uses the child's, does not disturb the loop. Children receive the position already held to
  // this item's length, not t.
  if (ListChildren(&child_scratch, &children, &count, nullptr) == K_OK) {
    for (int32_t i = 0; i < count; i++)
      if (timevanda* child = dynamic_cast<timevanda*>(children[i]); child && child != this)
        child->SetPlayPosition(position, false);
  }
  // Only the item the caller addressed goes upward; the children were called with false. Ancestors
  // get their play position alone, and neither their timed properties nor their other children are
  // moved.
  if (upward) {
    timevanda* item = this;
    for (int32_t steps = 0; steps < TS_MAX_TREE_DEPTH; steps++) {
      timevanda* parent = item->GetTimeParent();
      if (!parent) break;
      // Adding the offset undoes the subtraction made on the way down: a position of 800 with
      // offset 500 puts the parent at 1300.
      parent->play_position = item->play_position + item->GetContentOffset();
      item = parent;
    }
  }
  return K_OK;
}

// ---- label ----------------------------------------------------------------------------------------

kresult timevanda::GetLabel(kstring* out) {
  if (!out) return K_BADARG;
  object* file = GetMember("digfilename");
  if (is_type(file, "string")) {
    const char* path = file->GetText();
    const char* part = path;
    // Slash, backslash and colon all end a directory part, so C:\clips\intro.wav gives intro.wav.
    // A path that ends in a separator leaves nothing, and the label falls through to the class.
    for (const char* p = path; *p; p++)
      if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
    kstring trimmed;
    trimmed.SetTrimmed(part);
    if (trimmed.HasText()) return out->SetText(trimmed.GetText());
  }
  if (cls) {
    // The class's translation text comes before its name. The fixed text at the end serves items
    // without a class.
    if (object* t = cls->GetText("translation")) return out->SetText(t->GetText());
    return out->SetText(cls->GetName());
  }
  return out->SetText("track");
}

// ---- loading and saving ---------------------------------------------------------------------------

kresult timevanda::LoadFromChunk(kchunk* node) {
  // A load may replace member slots: they are found again afterwards.
  parent_slot.store(nullptr);
  children_slot.store(nullptr);
  const kresult r = object::LoadFromChunk(node);
  forget_cache(&cache);
  // Cleared a second time because a lookup made during the load may have filled the slots again
  // with references that were since replaced.
  parent_slot.store(nullptr);
  children_slot.store(nullptr);
  // A load whose budget is spent is refused whole and all it made let go: its items are neither tied
  // to their parents nor refreshed (work for every child read, each letting an object go).
  if (load_budget::SpentOnThisThread()) return r;
  if (r == K_OK) {
    klist list;
    object** items = nullptr;
    int32_t n = 0;
    if (ListChildren(&list, &items, &n, nullptr) == K_OK) {
      for (int32_t i = 0; i < n; i++) {
        timevanda* child = dynamic_cast<timevanda*>(items[i]);
        // TimeParent is declared volatile, so the link is made anew from the child array. A child
        // that has not been refreshed is left untied, and so is one that is this item or an
        // ancestor, which would close a loop.
        if (child && child != this && child->prepared && !IsSelfOrAncestor(child))
          child->SetMember("TimeParent", this);
      }
    }
  }
  // Runs after a failed load as well, so the item ends up prepared with whatever was read.
  RefreshTimedProperties();
  return r;
}

kresult timevanda::SaveToChunk(kstreambase* out, klist* saved, const char* save_name) {
  // An item already in the saved list is not written again and counts as success. Without a list,
  // nothing is checked here.
  if (saved && saved->Contains(kslot(this))) return K_OK;
  return object::SaveToChunk(out, saved, save_name);
}

// ---- registration ---------------------------------------------------------------------------------

kresult register_timepropinfo_class() {
  // Each entry pairs a property's class name with the interpolator class wanted for it.
  // RefreshTimedProperties reads both members by these names.
  a_class* c = register_class("timepropinfo", "object", object_factory);
  if (!c) return K_FAIL;
  the_timepropinfo_record.store(c);
  c->AddProperty("string", "name", 0, nullptr, false, false, false);
  c->AddProperty("classname_tweener", "tweener", 0, nullptr, false, false, false);
  return K_OK;
}

kresult register_timevanda_class() {
  // The flag set: its values are bits, declared by bit number.
  a_class* flags_base = find_class("flags");
  // Without a flags class the set is skipped, and timevanda is registered all the same.
  if (a_class* f = flags_base ? register_class("tsflags", "flags", flags_base->GetFactory()) : nullptr) {
    static const struct {
      const char* name;
      int32_t bit;
    } bits[] = {
#define TS_FLAG_ROW(name, bit, declared) {declared, bit},
        TS_FLAGS(TS_FLAG_ROW)
#undef TS_FLAG_ROW
    };
    for (const auto& b : bits) {
      // Rows without a declared name are passed over, and names already declared are not added
      // twice.
      if (!b.name || f->FindDeclaration(b.name, true)) continue;
      f->AddFlagBit(b.name, b.bit);
      f->SetText(b.name, b.name);
    }
  }
  a_class* c = register_class("timevanda", "object", create_timevanda);
  if (!c) return K_FAIL;
  // Stored before the members are declared, so a non-null record does not yet mean that the
  // declarations below are done.
  the_timevanda_record.store(c);
  // The names must match the texts used for lookup in this class, above all in GetMemberCache,
  // where a mismatch would quietly leave a field null. A dims of 1 declares an array. TimeParent
  // is typed object so that a plain object can stand for no parent, and it is the one volatile
  // member.
  static const struct {
    const char* type;
    const char* name;
    uint8_t dims;
    bool is_static;
    bool is_volatile;
  } members[] = {
      {"vekticks", "FileDuration", 0, false, false},
      {"vekticks", "ContentLength", 0, false, false},
      {"vekticks", "ContentOffset", 0, false, false},
      {"vekticks", "SnapPoint", 0, false, false},
      {"vekticks", "LoopEndPoint", 0, false, false},
      {"vekticks", "LoopBlendTicks", 0, false, false},
      {"vekticks", "MixPoint", 0, false, false},
      {"tsflags", "tsflags", 0, false, false},
      {"int", "Width", 0, false, false},
      {"int", "Height", 0, false, false},
      {"int", "DefaultWidth", 0, true, false},
      {"int", "DefaultHeight", 0, true, false},
      {"bool", "MuteAudio", 0, false, false},
      {"bool", "MuteVideo", 0, false, false},
      {"float", "BeatsPerMinute", 0, false, false},
      {"int", "TicksPerBeat", 0, false, false},
      {"int", "BeatsPerBar", 0, false, false},
      {"int", "BarsPerPart", 0, false, false},
      {"string", "tracklabel", 0, false, false},
      {"object", "TimeParent", 0, false, true},
      {"timevanda", "TimeChildren", 1, false, false},
      {"timepropinfo", "PropertyInfo", 1, false, false},
      {"object", "TimedProperties", 1, false, false},
  };
  // Members already declared are left as they are.
  for (const auto& m : members)
    if (!c->FindDeclaration(m.name, true))
      c->AddProperty(m.type, m.name, m.dims, nullptr, m.is_static, false, m.is_volatile);
  register_time_variables();
  return K_OK;
}
