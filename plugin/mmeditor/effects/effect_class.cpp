// The frame's reading of an effect's variables, and their declaration from the table.
#include "plugin/mmeditor/effects/effect_class.h"

#include <cstdio>

#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"

namespace fx {

namespace {

bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

// "RGBA_" name "_" part, into a buffer of the caller's.
const char* colour_part(char (&buffer)[160], const char* name, int part) {
  std::snprintf(buffer, sizeof buffer, "RGBA_%s_%s", name, kColourParts[part]);
  return buffer;
}

// What a parent moves over: 20 ms before the frame to 20 ms after it.
constexpr ticks kMotionHalfSpan = 20000;

}  // namespace

frame_reader::frame_reader(QX7VideoEffect* effect, ticks t)
    : item(effect), root_time(t), content_time(effect ? effect->ToContentTime(t) : 0) {}

void frame_reader::Hold(object* property) {
  auto* p = dynamic_cast<primitive*>(property);
  timevalues* list = p ? p->GetKeyList() : nullptr;
  if (!list || held_count >= kHeld) return;
  held[static_cast<size_t>(held_count++)].emplace(list->Keys());
}

double frame_reader::Value(timevanda* owner, const char* name, ticks at) {
  object* p = owner ? owner->FindTimedProperty(name) : nullptr;
  if (!is_a(p, "floatmmd")) return 0;
  auto* f = dynamic_cast<i_float*>(p);
  if (!f) return 0;
  Hold(p);
  return f->GetValueAt(at);
}

double frame_reader::Number(const row& r) {
  switch (r.what) {
    case kind::number:
      return Value(item, r.name, content_time);
    case kind::parent_number:
      return Value(item ? item->GetTimeParent() : nullptr, r.name, content_time);
    case kind::parent_motion: {
      timevanda* parent = item ? item->GetTimeParent() : nullptr;
      if (!parent) return 0;
      const ticks tp = parent->ToContentTime(root_time);
      return Value(parent, r.name, tp + kMotionHalfSpan) - Value(parent, r.name, tp - kMotionHalfSpan);
    }
    default:
      return 0;
  }
}

argb frame_reader::Colour(const row& r) {
  argb out = 0;
  char buffer[160];
  for (int i = 0; i < 4; i++) out |= channel_of(Value(item, colour_part(buffer, r.name, i), content_time)) << kColourShift[i];
  return out;
}

void frame_reader::Text(const row& r, std::string* out) {
  object* p = item ? item->FindTimedProperty(r.name) : nullptr;
  if (is_a(p, "string")) Hold(p);
  (void)item->GetTextAt(content_time, r.name, &text);
  out->assign(text.GetText() ? text.GetText() : "");
}

void frame_reader::Points(std::vector<point>* out) {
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
