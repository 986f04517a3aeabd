// What a window manager sends when its close button is pressed, for tests that end a program's window
// in order (header only: the tests that include it link Xlib).
#pragma once
#include <X11/Xlib.h>

#include <string>

namespace qx7test {

// Sends WM_DELETE_WINDOW to the window on the display: true when it was sent.
inline bool send_delete_window(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = window;
  m.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  m.format = 32;
  m.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  m.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(d, window, False, NoEventMask, reinterpret_cast<XEvent*>(&m)) != 0;
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

}  // namespace qx7test
