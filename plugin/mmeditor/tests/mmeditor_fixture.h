// Shared set-up of the editor's suites: the kernel with every module the editor builds on and the
// editor's own, and the editor application run by a test back-end screen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/kresult.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/mmeditor/app/i_qx7.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "tests/support/testsupport.h"

namespace edtest {

// The classes, once: the audio views' set-up (graphics, digs, audio), the class viewer, the editor's
// module and its application class.
inline void setup() {
  static bool done = [] {
    satest::setup();
    // The program registers the dig classes before the graphical ones; here grafix came first, so its
    // picture clip class is registered again now that its base exists.
    (void)register_dig_video_class();
    (void)gadclsview_module_init(nullptr);
    (void)register_mmeditor_module(nullptr);
    return register_qx7_class() == K_OK && find_class("mmeditor") != nullptr;
  }();
  ASSERT_TRUE(done);
}

// The editor's application on a test back-end screen of w × h, started as a window's run starts it
// (attached, skinned, laid out by a first size event). The destructor stops the screen.
struct editor_app : gtest_testgui::running_app<qx7> {
  editor_app(int32_t w = 960, int32_t h = 768) {
    setup();
    Start("qx7", w, h);
  }
  mmeditor* editor() const { return app ? app->GetEditor() : nullptr; }
  // Lays out and draws the whole tree as a full repaint does, and presents it.
  void Repaint() {
    scopedlock lock(&g->GuiLock());
    (void)app->Layout(g);
    (void)app->Draw(g);
    g->InvalidateAll();
    (void)g->QueueDirtyRect();
    (void)g->Present();
  }
};

}  // namespace edtest
