// xwinkeys: the window layer's own virtual key codes, the table from X keysyms to them, and what the
// guiwin back-end makes of each (an event value, or only a key-down entry).
#pragma once
#include <cstdint>

// Code, X keysym(s) it stands for. Only the keys guiwin reacts to have a code; every other key is 0.
#define XWIN_VIRTUAL_KEYS(X)  \
  X(XVK_ESCAPE, 1)            \
  X(XVK_RETURN, 2)            \
  X(XVK_SNAPSHOT, 3)          \
  X(XVK_EXECUTE, 4)           \
  X(XVK_DELETE, 5)            \
  X(XVK_BACK, 6)              \
  X(XVK_UP, 7)                \
  X(XVK_DOWN, 8)              \
  X(XVK_LEFT, 9)              \
  X(XVK_RIGHT, 10)            \
  X(XVK_HOME, 11)             \
  X(XVK_END, 12)              \
  X(XVK_PRIOR, 13)            \
  X(XVK_NEXT, 14)             \
  X(XVK_F1, 15) /* to F12: 15..26 */ \
  X(XVK_NUMPAD0, 27) /* to 9: 27..36 */ \
  X(XVK_ADD, 37)              \
  X(XVK_SUBTRACT, 38)         \
  X(XVK_DIVIDE, 39)           \
  X(XVK_MULTIPLY, 40)         \
  X(XVK_DECIMAL, 41)          \
  X(XVK_CONTROL, 42)          \
  X(XVK_SHIFT, 43)            \
  X(XVK_MENU, 44)             \
  X(XVK_LWIN, 45)             \
  X(XVK_RWIN, 46)

enum : int32_t {
  XVK_NONE = 0,
#define XWIN_VK_ENUM(name, code) name = code,
  XWIN_VIRTUAL_KEYS(XWIN_VK_ENUM)
#undef XWIN_VK_ENUM
  XVK_F12 = XVK_F1 + 11,
  XVK_NUMPAD9 = XVK_NUMPAD0 + 9,
};
static_assert(XVK_F12 < XVK_NUMPAD0 && XVK_NUMPAD9 < XVK_ADD, "key code ranges overlap");

// The virtual key of an X keysym (as XLookupString gives it, so NumLock and Shift count), or XVK_NONE.
int32_t xwin_virtual_key(unsigned long keysym);

// What guiwin does with a key message: send an event with `event_value`, or (for the modifier keys)
// only set or clear key-down entry `down_entry`. Both 0 for a key it ignores.
struct xwin_key_action {
  int32_t event_value = 0;
  int32_t down_entry = 0;
};
xwin_key_action guiwin_key_action(int32_t virtual_key);

// Whether a typed byte becomes a character event: a printable one (0x20 to 0x7E), or one of the control
// characters that the page keys also answer to (8, 9 and 10: Ctrl+H, Tab, Ctrl+J) unless the key that
// typed it has a key event of its own (Backspace, Return).
bool xwin_passes_char(unsigned char c, bool key_has_event);
