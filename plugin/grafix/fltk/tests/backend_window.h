// What the window tests of both back-ends ask of a screen's real window.
#pragma once
#include "plugin/grafix/fltk/i_guifltk.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/win32/i_guiwin.h"

// The X window of a guiwin or guifltk screen; 0 for another screen or before its window exists.
inline unsigned long backend_window_id(gui* g) {
  if (auto* w = dynamic_cast<guiwin*>(g)) return w->WindowId();
  if (auto* f = dynamic_cast<guifltk*>(g)) return f->WindowId();
  return 0;
}
