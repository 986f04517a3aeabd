// What the window tests of both back-ends ask of a screen's real window.
#pragma once
#include <gtest/gtest.h>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kresult.h"
#include "plugin/grafix/fltk/i_guifltk.h"
#include "plugin/grafix/i_gui.h"
#include "plugin/grafix/win32/i_guiwin.h"

// The X window of a guiwin or guifltk screen; 0 for another screen or before its window exists.
inline unsigned long backend_window_id(gui* g) {
  if (auto* w = dynamic_cast<guiwin*>(g)) return w->WindowId();
  if (auto* f = dynamic_cast<guifltk*>(g)) return f->WindowId();
  return 0;
}

// No tooltip comes up during a window test (the screen's pointer rests at the window's corner, over a
// gadget with help, while the X pointer is elsewhere): true when the screens' delay is set to an hour.
inline bool window_tests_without_tooltips() {
  a_class* screens = find_class("gui");
  object* delay = screens ? screens->GetMember("tooltipdelay") : nullptr;
  return delay && delay->SetInt(3600000) == K_OK;
}

// An application of a class run by a screen of a back-end class; the pointer sprite is off (where the X
// pointer last was is not part of the picture).
template <class App>
struct backend_app {
  a_ref app_ref{A_REF_HERE};
  a_ref screen_ref{A_REF_HERE};
  App* app = nullptr;
  gui* g = nullptr;
  void make(const char* app_class, const char* screen_class) {
    ASSERT_EQ(app_ref.Construct(app_class, app_class, 0, A_REF_HERE), K_OK);
    ASSERT_EQ(screen_ref.Construct(screen_class, screen_class, 0, A_REF_HERE), K_OK);
    app = dynamic_cast<App*>(app_ref.member);
    g = dynamic_cast<gui*>(screen_ref.member);
    ASSERT_TRUE(app && g);
    ASSERT_EQ(g->SetMember("GUIApp", app), K_OK);
    g->ShowMousePointer(false);
  }
};
