// A test drag source speaking XDND version 5 on its own X connection, and the percent-encoding of a
// path into a file URI, for the drop tests of the window layer and of guiwin.
#pragma once
// After gtest in the including file: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <string>

#include "sos/ktext/kpoll.h"

namespace qx7test {

// A drag source speaking XDND version 5 on its own connection: offers `type` with the given body,
// drops at the root point (x, y) and reports whether the target accepted and finished.
struct drag_result {
  bool status_accepted = false;
  bool finished = false;
  bool finished_accepted = false;
};

inline drag_result drag_and_drop(const std::string& display, unsigned long target, int x, int y, const char* type,
                          const std::string& body) {
  drag_result r;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return r;
  Window src = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom sel = XInternAtom(d, "XdndSelection", False);
  Atom type_atom = XInternAtom(d, type, False);
  Atom copy = XInternAtom(d, "XdndActionCopy", False);
  XSetSelectionOwner(d, sel, src, CurrentTime);
  auto send = [&](const char* name, long l1, long l2, long l3, long l4) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.window = target;
    m.message_type = XInternAtom(d, name, False);
    m.format = 32;
    m.data.l[0] = static_cast<long>(src);
    m.data.l[1] = l1;
    m.data.l[2] = l2;
    m.data.l[3] = l3;
    m.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
    XFlush(d);
  };
  // Waits for the client message `name`, serving selection requests meanwhile.
  auto wait_for = [&](const char* name, XClientMessageEvent* out) {
    Atom want = XInternAtom(d, name, False);
    return poll_until(
        [&] {
          while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == want) {
              *out = ev.xclient;
              return true;
            }
            if (ev.type == SelectionRequest) {
              XSelectionRequestEvent& rq = ev.xselectionrequest;
              XSelectionEvent reply{};
              reply.type = SelectionNotify;
              reply.requestor = rq.requestor;
              reply.selection = rq.selection;
              reply.target = rq.target;
              reply.time = rq.time;
              reply.property = None;
              if (rq.target == type_atom) {
                XChangeProperty(d, rq.requestor, rq.property, type_atom, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
                reply.property = rq.property;
              }
              XSendEvent(d, rq.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
              XFlush(d);
            }
          }
          return false;
        },
        std::chrono::milliseconds(5), std::chrono::seconds(10));
  };
  send("XdndEnter", 5L << 24, static_cast<long>(type_atom), 0, 0);
  send("XdndPosition", 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(copy));
  XClientMessageEvent status{};
  if (wait_for("XdndStatus", &status)) {
    r.status_accepted = (status.data.l[1] & 1) != 0;
    if (r.status_accepted) {
      send("XdndDrop", 0, CurrentTime, 0, 0);
      XClientMessageEvent fin{};
      if (wait_for("XdndFinished", &fin)) {
        r.finished = true;
        r.finished_accepted = (fin.data.l[1] & 1) != 0;
      }
    } else {
      send("XdndLeave", 0, 0, 0, 0);
    }
  }
  XDestroyWindow(d, src);
  XCloseDisplay(d);
  return r;
}

inline std::string percent_encode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace qx7test
