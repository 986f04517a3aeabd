// Shared set-up of the shell suites: the classes, a test screen whose application is a shell, and a
// folder of pictures.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_ref.h"
#include "sos/ktext/kresult.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/shells/i_shells.h"
#include "plugin/showaudio/tests/showaudio_fixture.h"
#include "tests/support/testsupport.h"

namespace shelltest {

inline void setup() {
  satest::setup();
  static const bool done = register_kelvano_class() == K_OK && register_durmela_class() == K_OK;
  ASSERT_TRUE(done);
}

// A test screen of w × h whose application is a shell of the class, attached and laid out.
struct shell_screen {
  a_ref screen_ref{A_REF_HERE};
  a_ref app_ref{A_REF_HERE};
  testgui* g = nullptr;
  shellapp* app = nullptr;
  int32_t attached = -1;
  shell_screen(const char* class_name, int32_t w, int32_t h) {
    setup();
    EXPECT_EQ(screen_ref.Construct("testgui", "testgui", 0, A_REF_HERE), K_OK);
    EXPECT_EQ(app_ref.Construct(class_name, class_name, 0, A_REF_HERE), K_OK);
    g = dynamic_cast<testgui*>(screen_ref.member);
    app = dynamic_cast<shellapp*>(app_ref.member);
    if (!g || !app) return;
    EXPECT_EQ(g->AllocatePixels(w, h), K_OK);
    EXPECT_EQ(g->SetApplication(app), K_OK);
    (void)app->Resize(w, h);
    attached = app->OnAttach(g);
    (void)app->Layout(g);
  }
  ~shell_screen() {
    if (app) (void)app->RemoveAllChildren();
    if (g) {
      g->ClearHoverList();
      g->ClearRedrawList();
    }
  }
};

// A folder of two small PNGs made by ImageMagick.
inline std::string picture_folder(const std::string& suite) {
  const std::string dir = qx7test::output_dir(suite) + "/pictures";
  (void)qx7test::run_tool({"rm", "-rf", dir});
  (void)qx7test::run_tool({"mkdir", "-p", dir});
  EXPECT_EQ(qx7test::run_tool({"convert", "-size", "40x30", "xc:red", dir + "/a.png"}), 0);
  EXPECT_EQ(qx7test::run_tool({"convert", "-size", "30x40", "xc:blue", dir + "/b.png"}), 0);
  return dir;
}

}  // namespace shelltest
