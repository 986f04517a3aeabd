/*
 * Labels an X window with its class, host and process id as properties, which the window manager
 * reads from the server.
 */
#include "plugin/grafix/backends/dialogs/x11_identity.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

void x11_set_window_identity(void* display, unsigned long window, const char* application_class) {
  auto* d = static_cast<Display*>(display);
  if (!d || !window) return;
  std::string name = "qx7";
  std::string cls = application_class && *application_class ? application_class : "qx7";
  XClassHint hint;
  hint.res_name = name.data();
  hint.res_class = cls.data();
  XSetClassHint(d, window, &hint);
  // Zero-filled and read one byte short, so a name cut at 255 bytes still ends in a null.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
    char* list[1] = {host};
    XTextProperty text{};
    if (XStringListToTextProperty(list, 1, &text)) {
      XSetWMClientMachine(d, window, &text);
      XFree(text.value);
    }
  }
  // Xlib reads format 32 data as an array of long, 8 bytes each on 64-bit Linux, so a 4-byte pid_t
  // would be overread.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
}
