// guiwin_messages: what guiwin's window procedure does with each message of its window layer, as one
// pure table: the event it dispatches (type, position, value), the key-down entry a modifier key sets
// or clears, and the side steps around the dispatch (queue the whole client area, read the window
// state, read the modifier keys, mark the window closing).
#pragma once
#include <cstdint>

#include "plugin/grafix/backends/xlib/xwindow.h"

struct guiwin_step {
  bool dispatch = false;        // Present an event of this type, position and value
  int32_t type = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  bool file_dropped = false;    // the event carries the message's path (guievent_record::FileDropped)
  bool queue_client = false;    // queue the whole client rectangle first (paint, activate)
  bool closing = false;         // set the closing flag first (the close message)
  bool read_state = false;      // the timer: minimized, maximized and the maximize request first
  bool read_modifiers = false;  // a character: ReadModifierKeys first
  int32_t down_entry = 0;       // non-zero: set (key down) or clear (key up) this key-down entry
  bool down = false;
  int32_t modifiers = -1;       // a pointer message: the Shift, Ctrl and Alt entries follow these XMOD_ bits
};

// The step for one message. A message guiwin ignores (and XWM_NONE) gives a step that does nothing.
guiwin_step guiwin_translate(const xwin_message& m);
