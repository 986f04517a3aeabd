// xwinkeys: keysyms to virtual keys, and virtual keys to guiwin's key events.
#include "plugin/grafix/backends/xlib/xwinkeys.h"

#include <X11/keysym.h>

#include "plugin/grafix/core/guievent_record.h"

// Translates keys in two steps: X keysyms to the window layer's own codes, then those codes to an
// event value or a key-down entry. Function keys and keypad digits are mapped by their distance
// from the first key of their run, the others through a switch, and an unlisted key comes out as
// zero. A separate filter decides which typed bytes also become character events, so one key press
// can yield both. No state is shared between the functions.
int32_t xwin_virtual_key(unsigned long keysym) {
  if (keysym >= XK_F1 && keysym <= XK_F12) return XVK_F1 + static_cast<int32_t>(keysym - XK_F1);
  // X gives these keysyms while NumLock is on; with it off the same keys arrive as XK_KP_Home and
  // the like, which the switch folds into the navigation keys. XK_KP_3 becomes 27 + 3 = 30.
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return XVK_NUMPAD0 + static_cast<int32_t>(keysym - XK_KP_0);
  switch (keysym) {
    case XK_Escape: return XVK_ESCAPE;
    case XK_Return:
    case XK_KP_Enter: return XVK_RETURN;
    case XK_Print: return XVK_SNAPSHOT;
    case XK_Execute: return XVK_EXECUTE;
    case XK_Delete:
    case XK_KP_Delete: return XVK_DELETE;
    case XK_BackSpace: return XVK_BACK;
    case XK_Up:
    case XK_KP_Up: return XVK_UP;
    case XK_Down:
    case XK_KP_Down: return XVK_DOWN;
    case XK_Left:
    case XK_KP_Left: return XVK_LEFT;
    case XK_Right:
    case XK_KP_Right: return XVK_RIGHT;
    case XK_Home:
    case XK_KP_Home: return XVK_HOME;
    case XK_End:
    case XK_KP_End: return XVK_END;
    case XK_Prior:
    case XK_KP_Prior: return XVK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return XVK_NEXT;
    case XK_KP_Add: return XVK_ADD;
    case XK_KP_Subtract: return XVK_SUBTRACT;
    case XK_KP_Divide: return XVK_DIVIDE;
    case XK_KP_Multiply: return XVK_MULTIPLY;
    case XK_KP_Decimal: return XVK_DECIMAL;
    case XK_Control_L:
    case XK_Control_R: return XVK_CONTROL;
    case XK_Shift_L:
    case XK_Shift_R: return XVK_SHIFT;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return XVK_MENU;
    case XK_Super_L: return XVK_LWIN;
    case XK_Super_R: return XVK_RWIN;
    default: return XVK_NONE;
  }
}

// Sets at most one of the two fields, and an unknown code leaves both at 0.
xwin_key_action guiwin_key_action(int32_t vk) {
  xwin_key_action a;
  if (vk >= XVK_F1 && vk <= XVK_F12) {
    // This relies on the GE_KB codes of F1 to F12 being consecutive: F5 has code 19, so 19 - 15 =
    // 4 is added to GE_KB_F1.
    a.event_value = GE_KB_F1 + (vk - XVK_F1);
    return a;
  }
  if (vk >= XVK_NUMPAD0 && vk <= XVK_NUMPAD9) {
    a.event_value = GE_KB_KP0 + (vk - XVK_NUMPAD0);
    return a;
  }
  switch (vk) {
    case XVK_ESCAPE: a.event_value = GE_KB_ESC; break;
    case XVK_RETURN: a.event_value = GE_KB_RETURN; break;
    case XVK_SNAPSHOT: a.event_value = GE_KB_PRINT; break;
    case XVK_EXECUTE: a.event_value = GE_KB_PAUSE; break;
    case XVK_DELETE: a.event_value = GE_KB_DEL; break;
    case XVK_BACK: a.event_value = GE_KB_BACK; break;
    case XVK_UP: a.event_value = GE_KB_UP; break;
    case XVK_DOWN: a.event_value = GE_KB_DOWN; break;
    case XVK_LEFT: a.event_value = GE_KB_LEFT; break;
    case XVK_RIGHT: a.event_value = GE_KB_RIGHT; break;
    case XVK_HOME: a.event_value = GE_KB_HOME; break;
    case XVK_END: a.event_value = GE_KB_END; break;
    case XVK_PRIOR: a.event_value = GE_KB_PAGEUP; break;
    case XVK_NEXT: a.event_value = GE_KB_PAGEDOWN; break;
    case XVK_ADD: a.event_value = GE_KB_KP_PLUS; break;
    case XVK_SUBTRACT: a.event_value = GE_KB_KP_MINUS; break;
    case XVK_DIVIDE: a.event_value = GE_KB_KP_DIVIDE; break;
    case XVK_MULTIPLY: a.event_value = GE_KB_KP_MULTIPLY; break;
    case XVK_DECIMAL: a.event_value = GE_KB_KP_DECIMAL; break;
    case XVK_CONTROL: a.down_entry = GE_KB_CONTROL; break;
    case XVK_SHIFT: a.down_entry = GE_KB_SHIFT; break;
    // Alt, Meta and both Super keys share one entry, so the key-down state cannot tell them apart.
    case XVK_MENU:
    case XVK_LWIN:
    case XVK_RWIN: a.down_entry = GE_KB_MENU; break;
    default: break;
  }
  return a;
}

bool xwin_passes_char(unsigned char c, bool key_has_event) {
  // Printable bytes pass even when the key has its own event: keypad plus gives GE_KB_KP_PLUS and
  // also the character '+'.
  if (c >= 0x20 && c <= 0x7E) return true;
  // Backspace and Ctrl+H both type 8, and key_has_event tells them apart: only Ctrl+H goes on as a
  // character.
  return !key_has_event && (c == 8 || c == 9 || c == 10);
}
