// The frame's reading of an effect's variables, and their declaration from the table.
#include "plugin/mmeditor/effects/effect_class.h"

#include <cstdio>

#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/kitem.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/is_a.h"

namespace fx {

namespace {

// "RGBA_" name "_" part, into a buffer of the caller's.
const char* colour_part(char (&buffer)[160], const char* name, int part) {
  // A name too long for the 160 bytes is cut, still with its terminator. The next call with the
  // same buffer overwrites the name.
  std::snprintf(buffer, sizeof buffer, "RGBA_%s_%s", name, kColourParts[part]);
  return buffer;
}

// What a parent moves over: 20 ms before the frame to 20 ms after it.
constexpr ticks kMotionHalfSpan = 20000;

// The item's TimedProperties, or null.
array* timed_list(QX7VideoEffect* item) {
  object* m = item ? item->GetMember("TimedProperties") : nullptr;
  return is_a(m, "array") ? dynamic_cast<array*>(m) : nullptr;
}

}  // namespace

// ---- the found variables ------------------------------------------------------------------------

void found_variables::Watch(QX7VideoEffect* item) {
  array* list = timed_list(item);
  if (list) list->Elements().CountChanges();
  // Published only once the list counts its changes, so that a render thread seeing this list here
  // can rely on its count. The refresh count goes up last and makes Current fail even when the
  // list is the same.
  counted_.store(list, std::memory_order_release);
  refreshes_.fetch_add(1, std::memory_order_acq_rel);
}

// The slots hold plain pointers, so the elements behind them are looked at only after the item,
// the refresh count, the list and its change count have all matched.
bool found_variables::Current(QX7VideoEffect* item, size_t rows) const {
  if (item != item_ || slots_.size() != rows * 4 || refreshes_.load(std::memory_order_acquire) != refreshes_seen_)
    return false;
  array* list = timed_list(item);
  if (!list || list != list_ || list != counted_.load(std::memory_order_acquire) ||
      list->Elements().Changes() != changes_)
    return false;
  // An element given another value in place leaves the list's count as it was.
  for (const slot& s : slots_)
    if (s.holder && (!s.holder->IsAttached() || s.holder->member != s.member)) return false;
  // Slots that found nothing were skipped above: a variable added since shows in the list's change
  // count instead.
  return true;
}

// Both counts are taken before the search, so a change made during it differs from what is stored
// here and the next frame searches again. Without a list the result is false, For returns null and
// the reader falls back to searching by name.
bool found_variables::Begin(QX7VideoEffect* item, size_t rows) {
  item_ = item;
  refreshes_seen_ = refreshes_.load(std::memory_order_acquire);
  list_ = timed_list(item);
  changes_ = list_ ? list_->Elements().Changes() : 0;
  slots_.assign(rows * 4, slot{});
  return list_ != nullptr;
}

void found_variables::Find(size_t i, const row& r) {
  if (!r.Own()) return;
  char buffer[160];
  const int parts = r.what == kind::colour ? 4 : 1;
  for (int k = 0; k < parts; k++) {
    const char* name = r.what == kind::colour ? colour_part(buffer, r.name, k) : r.name;
    // As timevanda::FindTimedProperty searches: the first attached element of the variable's class.
    for (a_ref* ref : kitems<a_ref>(list_->Elements())) {
      if (!ref->IsAttached() || !is_a(ref->member, name)) continue;
      // Row 2's part 3 goes to slot 2 * 4 + 3 = 11. A row that is not a colour uses the first of
      // its four slots and leaves the others empty.
      slot& s = slots_[i * 4 + static_cast<size_t>(k)];
      s.holder = ref;
      s.member = ref->member;
      s.property = dynamic_cast<primitive*>(ref->member);
      // An element of another class leaves the value null, which reads as 0.
      if (r.what != kind::text && is_a(ref->member, "floatmmd")) s.value = dynamic_cast<i_float*>(ref->member);
      break;
    }
  }
}

// ---- the frame's reading ------------------------------------------------------------------------

frame_reader::frame_reader(QX7VideoEffect* effect, ticks t, const found_variables* variables)
    : item(effect), found(variables), root_time(t), content_time(effect ? effect->ToContentTime(t) : 0) {}

void frame_reader::Hold(primitive* p) {
  timevalues* list = p ? p->GetKeyList() : nullptr;
  // A colour row can take four of the kHeld places and a motion row two, as it reads its variable
  // twice. Lists beyond the last place are read without being held.
  if (!list || held_count >= kHeld) return;
  held[static_cast<size_t>(held_count++)].emplace(list->Keys());
}

void frame_reader::Hold(object* property) { Hold(dynamic_cast<primitive*>(property)); }

double frame_reader::Value(timevanda* owner, const char* name, ticks at) {
  object* p = owner ? owner->FindTimedProperty(name) : nullptr;
  if (!is_a(p, "floatmmd")) return 0;
  auto* f = dynamic_cast<i_float*>(p);
  if (!f) return 0;
  // Held before the value is taken, so that the keys stay as they are from this read to the
  // reader's end.
  Hold(p);
  return f->GetValueAt(at);
}

double frame_reader::Value(const found_variables::slot& s) {
  if (!s.value) return 0;
  Hold(s.property);
  return s.value->GetValueAt(content_time);
}

double frame_reader::Number(const row& r, size_t i) {
  switch (r.what) {
    case kind::number:
      return found ? Value(found->At(i, 0)) : Value(item, r.name, content_time);
    case kind::parent_number:
      // The found slots cover only the item's own rows, so a parent's variable is searched by name
      // each time.
      return Value(item ? item->GetTimeParent() : nullptr, r.name, content_time);
    case kind::parent_motion: {
      timevanda* parent = item ? item->GetTimeParent() : nullptr;
      if (!parent) return 0;
      const ticks tp = parent->ToContentTime(root_time);
      // The change over 40 ms about the frame: with tp = 1000000 it is the value at 1020000 less
      // that at 980000, so a steady 100 per second gives 4.
      return Value(parent, r.name, tp + kMotionHalfSpan) - Value(parent, r.name, tp - kMotionHalfSpan);
    }
    default:
      return 0;
  }
}

argb frame_reader::Colour(const row& r, size_t i) {
  argb out = 0;
  if (found) {
    for (int k = 0; k < 4; k++) out |= channel_of(Value(found->At(i, k))) << kColourShift[k];
    return out;
  }
  // One buffer serves all four names, since each is used up by Value before the next is written.
  char buffer[160];
  for (int k = 0; k < 4; k++)
    out |= channel_of(Value(item, colour_part(buffer, r.name, k), content_time)) << kColourShift[k];
  return out;
}

void frame_reader::Text(const row& r, size_t i, std::string* out) {
  if (found) {
    // Only the key list comes from the slot; the text itself is read by name below in either case.
    Hold(found->At(i, 0).property);
  } else {
    object* p = item ? item->FindTimedProperty(r.name) : nullptr;
    if (is_a(p, "string")) Hold(p);
  }
  (void)item->GetTextAt(content_time, r.name, &text);
  out->assign(text.GetText() ? text.GetText() : "");
}

void frame_reader::Points(std::vector<point>* out) {
  // Cleared first, so that an item without points, or a count of zero or less, leaves the vector
  // empty and not with the last frame's points.
  out->clear();
  QX7EAPoint** points = nullptr;
  const int32_t n = item ? item->ListPoints(content_time, &points, nullptr) : 0;
  for (int32_t i = 0; i < n; i++) out->push_back({points[i]->IntPoint(), points[i]->RealPoint()});
}

void declare(QX7VideoEffect* item, const row& r) {
  if (!item) return;
  if (r.what == kind::colour) {
    (void)item->DeclareColourVariables(r.name);
    return;
  }
  if (!r.Own()) return;
  (void)item->GetOrCreateTimedProperty(r.name);  // a missing value class leaves the variable out (it reads 0)
  if (r.listed) (void)item->AddVariableName(r.name);
}

}  // namespace fx
