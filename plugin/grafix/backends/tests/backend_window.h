// What the window tests of both back-ends ask of a screen's real window.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kernel.h"
#include "kernel/kresult.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/xvfbserver.h"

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

// Waits until the screen has nothing left to paint or present and one more Present has run after that:
// the window then shows what the screen holds. False when that does not happen within the deadline.
inline bool settle_screen(gui* g, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  using namespace std::chrono_literals;
  uint64_t presents = 0;
  if (!poll_until(
          [&] {
            scopedlock lock(&g->GuiLock());
            if (g->HasDamage() || g->HasQueuedUpdates()) return false;
            presents = g->PresentCount();
            return true;
          },
          5ms, deadline))
    return false;
  return poll_until([&] { return g->PresentCount() > presents; }, 5ms, deadline);
}

// Asks for a full repaint (the next dispatch's pass paints the whole screen; the timer's tick comes at
// least twice a second) and waits until it is painted and presented.
inline bool repaint_and_settle(gui* g, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  using namespace std::chrono_literals;
  uint64_t passes = 0;
  {
    scopedlock lock(&g->GuiLock());
    g->DamageAll();
    passes = g->PassCount();
  }
  if (!poll_until([&] { return g->PassCount() > passes; }, 5ms, deadline)) return false;
  return settle_screen(g, deadline);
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
    g->SetPaintCheck(true);
  }

  // Runs the screen's window loop, with the kernel's main-thread posts served on a thread of its own,
  // until the window exists and the first size change has given the screen w × h.
  void Open(const std::string& display, int32_t w, int32_t h) {
    using namespace std::chrono_literals;
    // The pointer away from where the window comes: no hover, no tooltip in the pictures.
    ASSERT_EQ(qx7test::run_x_tool(display, {"xdotool", "mousemove", "5", "5"}), 0);
    serving = std::thread([this] {
      while (!stop_serving.load()) (void)get_kernel()->ServeMainThread();
    });
    ASSERT_EQ(g->Run(), K_OK);
    ASSERT_TRUE(poll_until([&] { return backend_window_id(g) != 0; }, 5ms, 10s));
    ASSERT_TRUE(poll_until(
        [&] {
          scopedlock lock(&g->GuiLock());
          return g->Width() == w && g->Height() == h;
        },
        5ms, 10s));
  }

  // Ends the window loop (guiwin's when the screen stops, guifltk's when the screen is released), then
  // the serving thread; before_stop runs under the gui lock first. Nothing when it was not opened.
  template <class F>
  void Close(bool release_screen, F before_stop) {
    if (!serving.joinable()) return;
    stop_serving.store(true);
    {
      scopedlock lock(&g->GuiLock());
      before_stop();
      (void)g->Stop();
      g->ClearHoverList();
      g->ClearRedrawList();
    }
    if (release_screen) (void)screen_ref.Release();
    serving.join();
  }

  std::thread serving;
  std::atomic<bool> stop_serving{false};
};
