// guifltk_display: the FLTK lock, and the display opening with its fatal-error and broken-connection
// hooks.
#include "plugin/grafix/backends/dialogs/guifltk_display.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <new>

#include "sos/ktext/kdiag.h"
#include "sos/ktext/kresult.h"

guifltk_shared& guifltk_state() {
  static guifltk_shared state;
  return state;
}

namespace {

std::atomic<bool> g_lost{false};
std::string* g_fatal = nullptr;  // guarded by the FLTK lock

// FLTK calls this where it would end the process (a broken connection, mostly). Recording the message
// and returning keeps the process alive; the loop then ends on guifltk_connection_lost.
void record_fatal(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  guifltk_locked lock;
  if (!g_fatal) g_fatal = new (std::nothrow) std::string;
  if (g_fatal) *g_fatal = text;
  diag_eprintf("FLTK: %s\n", text);
}

// Xlib's own handler for a broken connection ends the process; these record the loss and return.
int broken_connection(Display*) {
  record_fatal("the connection to the display broke");
  return 0;
}
void connection_broke(Display*, void*) { g_lost.store(true); }

}  // namespace

bool guifltk_connection_lost() { return g_lost.load(); }

std::string guifltk_last_fatal() {
  guifltk_locked lock;
  return g_fatal ? *g_fatal : std::string();
}

kresult guifltk_open_display(std::string* error) {
  guifltk_locked lock;
  Fl::fatal = record_fatal;
  if (fl_display) return VX_OK;
  const char* name = XDisplayName(nullptr);
  if (!name || !*name) {
    if (error) *error = "no display: DISPLAY is not set";
    return VX_FAIL;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    if (error) *error = std::string("cannot open display ") + name;
    return VX_FAIL;
  }
  fl_open_display(d);
  XSetIOErrorHandler(broken_connection);
  XSetIOErrorExitHandler(d, connection_broke, nullptr);
  return VX_OK;
}
