// primitive: the abstract base of the value classes, with its current time and key-frame list.
#include "kernel/i_primitive.h"

#include "kernel/a_class.h"
#include "kernel/kresult.h"

primitive::primitive(const char* text) : key_ref(A_REF_HERE) {
  if (text && *text) SetText(text);
}

primitive::~primitive() { key_ref.Release(); }

object* primitive::GetTimeValues() {
  object* list = key_ref.IsAttached() ? key_ref.member : nullptr;
  return list && list->GetClass() && list->IsType("timevalues") ? list : nullptr;
}

// The key-frame list class is not part of this library yet: a value is animated only through it,
// so without it every value answers from its stored value and setters create no keys.
bool primitive::HasKeyAt(int64_t) { return false; }

const char* primitive::GetEffectiveText() {
  (void)EvaluateAtCurrentTime();
  return GetText();
}

object* primitive::GetValueAt(int64_t) { return this; }

object* primitive::GetCurrentKey() { return nullptr; }

int32_t primitive::RemoveKeyAt(int64_t) { return K_NOTFOUND; }

bool primitive::EvaluateAtCurrentTime() {
  if (current_time == -1 || !GetTimeValues()) return false;
  return GetValueAt(current_time) != this;
}

int32_t primitive::LoadMembers(kchunk*) {
  key_ref.Release();
  return K_OK;
}

int32_t primitive::SaveMembers(kstreambase*, klist*) { return K_OK; }

int32_t register_primitive_class() {
  a_class* c = register_class("primitive", "object", nullptr);
  if (!c) return 1;
  c->is_abstract = true;
  return 0;
}
