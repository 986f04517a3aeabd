// bool: the truth value class (script name "bool") and keepalive, which shares its behaviour.
#include "kernel/i_bool.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_num.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

i_bool::i_bool(bool value) {
  bool_value.store(value ? 1 : 0, std::memory_order_relaxed);
  kstring::SetText(value ? "1" : "0");
}

// A text still pending is written while this class can still make it (as int's).
i_bool::~i_bool() { MakePendingText(); }

void i_bool::MakeText() { kstring::SetText(bool_value.load(std::memory_order_relaxed) ? "1" : "0"); }

bool parse_bool_text(const char* text) {
  if (!text || !*text) return false;
  return compare_text_nocase(text, "true") == 0 || parse_int32(text) != 0;
}

// The truth value, its text (made when read), then the modified flag: the flag hands the finished value
// over to the auto-save.
kresult i_bool::SetBool(bool value) {
  bool_value.store(value ? 1 : 0, std::memory_order_relaxed);
  MarkTextPending();
  SetFlag(OBJ_MODIFIED, true);
  if (object* key = GetCurrentKey()) key->SetText(value ? "1" : "0");
  return K_OK;
}

kresult i_bool::SetText(const char* text) { return SetBool(parse_bool_text(text)); }

kresult i_bool::DescribeValues(kstring* out) {
  if (!out) return K_BADARG;
  return out->SetText("true|false|0|1");
}

bool i_bool::GetBool() {
  if (EvaluateAtCurrentTime()) return parse_bool_text(GetText());
  return bool_value.load(std::memory_order_relaxed) != 0;
}

object* bool_factory() { return new (std::nothrow) i_bool(); }

kresult register_bool_classes() {
  a_class* c = register_class("bool", "primitive", bool_factory);
  if (!c) return K_FAIL;
  register_class("keepalive", "bool", bool_factory);
  const char* const words[] = {"true", "false", "yes",   "no", "on",     "off",
                               "negative", "positive", "ok", "cancel", "agree", "disagree"};
  for (const char* w : words) c->SetText(w, w);
  return K_OK;
}

kresult add_bool_choices() {
  a_class* c = find_class("bool");
  if (!c) return K_NOTFOUND;
  kresult r = c->AddChoice("true");
  if (r != K_OK) return r;
  return c->AddChoice("false");
}
