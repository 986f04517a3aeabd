// guiwin_messages: the window procedure's table.
#include "plugin/grafix/backends/xlib/guiwin_messages.h"

#include "plugin/grafix/core/guievent_record.h"

// Turns one window message into a guiwin_step without touching any state, so the caller carries
// out the side steps and the dispatch. The message's position is copied first, and a size message
// then overwrites it with width and height. An unhandled message leaves dispatch false.
guiwin_step guiwin_translate(const xwin_message& m) {
  guiwin_step s;
  s.x = m.x;
  s.y = m.y;
  auto event = [&s](int32_t type, int32_t value = 0) {
    s.dispatch = true;
    s.type = type;
    s.value = value;
  };
  switch (m.message) {
    case XWM_SIZE:
      event(GE_UI_DIMS);
      s.x = m.width;
      s.y = m.height;
      break;
    case XWM_ACTIVATE:
    case XWM_PAINT:
      s.queue_client = true;
      event(0);
      break;
    case XWM_CLOSE:
      s.closing = true;
      event(GE_CLOSE);
      break;
    case XWM_KEYDOWN:
    case XWM_KEYUP: {
      // A key with a down entry only sets or clears that entry and dispatches nothing; another key
      // dispatches only if its event value is non-zero.
      xwin_key_action a = guiwin_key_action(m.key);
      if (a.down_entry) {
        s.down_entry = a.down_entry;
        s.down = m.message == XWM_KEYDOWN;
      } else if (a.event_value) {
        event(m.message == XWM_KEYDOWN ? GE_KEYBOARD_DOWN : GE_KEYBOARD, a.event_value);
      }
      break;
    }
    case XWM_CHAR:
      s.read_modifiers = true;
      // The range is tested before the cast, since 0x141 would otherwise be cut to 0x41.
      if (m.value >= 0 && m.value <= 0xFF && xwin_passes_char(static_cast<unsigned char>(m.value), false))
        event(GE_ASCII_CHAR, m.value);
      break;
    case XWM_TIMER:
      s.read_state = true;
      event(GE_TICK);
      break;
    case XWM_MOUSEMOVE:
      s.modifiers = m.modifiers;
      event(GE_MOUSE_MOVE);
      break;
    case XWM_BUTTONDOWN:
      s.modifiers = m.modifiers;
      event(GE_MOUSE_DOWN);
      break;
    case XWM_BUTTONUP:
      s.modifiers = m.modifiers;
      event(GE_MOUSE_UP);
      break;
    case XWM_MOUSEWHEEL:
      event(GE_MOUSEWHEEL, m.value);
      break;
    case XWM_DROPFILE:
      event(GE_FILE_DROPPED);
      s.file_dropped = true;
      break;
    default:
      break;
  }
  return s;
}
