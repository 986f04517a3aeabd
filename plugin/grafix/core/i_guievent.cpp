// guieventtype, guieventkey and guievent: registration of the event script classes.
#include "plugin/grafix/core/i_guievent.h"

#include "kernel/a_class.h"
#include "kernel/i_enum.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/core/registries.h"
#include "sos/ktext/kresult.h"

// Enters the event type codes, the key codes and the event class into the class registry. Types
// and keys expand the same macro tables that define the C++ enums, so a script name cannot drift
// from its code. Each function stops with K_FAIL when its class cannot be registered, before
// anything is added to it.
kresult register_guieventtype_class() {
  a_class* c = register_class("guieventtype", "gfxenum", nullptr);
  if (!c) return K_FAIL;
#define GUIEVENT_TYPE_ADD(code, name, registered) \
  if (registered) add_enum_value(c, #name, code);
  // Rows whose third field is false, GE_CLOSE and GE_FILE_DROPPED, expand to a skipped call and
  // stay unknown to scripts.
  GUIEVENT_TYPES(GUIEVENT_TYPE_ADD)
#undef GUIEVENT_TYPE_ADD
  return K_OK;
}

kresult register_guieventkey_class() {
  a_class* c = register_class("guieventkey", "gfxenum", nullptr);
  if (!c) return K_FAIL;
  // The order in which the values are entered (scripts list them this way).
  const int32_t order[] = {GE_KB_INVALID, GE_KB_ESC,     GE_KB_DEL,     GE_KB_BACK,     GE_KB_UP,      GE_KB_DOWN,
                           GE_KB_LEFT,    GE_KB_RIGHT,   GE_KB_HOME,    GE_KB_END,      GE_KB_PAGEUP,  GE_KB_PAGEDOWN,
                           GE_KB_RETURN,  GE_KB_CONTROL, GE_KB_SHIFT,   GE_KB_MENU,     GE_KB_F1,      GE_KB_F2,
                           GE_KB_F3,      GE_KB_F4,      GE_KB_F5,      GE_KB_F6,       GE_KB_F7,      GE_KB_F8,
                           GE_KB_F9,      GE_KB_F10,     GE_KB_F11,     GE_KB_F12};
  // A key added to GUIEVENT_KEYS reaches scripts only when it is also listed in order;
  // GE_KB_PRINT, for one, is not.
  for (int32_t code : order) {
    const char* name = nullptr;
    // The table expands to one case per key, so two rows with the same code would not compile.
    switch (code) {
#define GUIEVENT_KEY_NAME(c, n, text) \
  case c:                             \
    name = #n;                        \
    break;
      GUIEVENT_KEYS(GUIEVENT_KEY_NAME)
#undef GUIEVENT_KEY_NAME
    }
    const char* text = guievent_key_text(code);
    add_enum_value(c, name, code, text);
    c->SetTextForNumber(code, text);
  }
  return K_OK;
}

kresult register_guievent_class() {
  a_class* c = register_class("guievent", "gfxobject", gfx_plain_factory);
  if (!c) return K_FAIL;
  c->AddProperty("guieventtype", "EventType", 0, nullptr, false, false, false);
  c->AddProperty("point", "MousePosition", 0, nullptr, false, false, false);
  c->AddProperty("int", "EventValue", 0, nullptr, false, false, false);
  return K_OK;
}
