// The paint path's promise on the plain desktop and the set-up application: after every step of a
// session that touches each gadget (pointer, presses, keys, wheel, ticks), what the window was given
// equals a full repaint of the tree, pixel for pixel, and nothing painted outside the redraw pass.
#include <string>
#include <vector>

#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_setup.h"

namespace {

// Buttons that end the program or fetch from the network are not pressed.
const std::vector<std::string> kAvoid = {"Exit", "exit", "Quit", "CheckVersion", "Web", "Upgrade"};

template <class App>
struct app_run : gtest_testgui::running_app<App> {
  app_run(const char* cls, int32_t w, int32_t h) {
    gtest_testgui::register_classes();
    this->Start(cls, w, h);
  }
};

// The pixels of an image whose alpha is not opaque.
size_t see_through_pixels(pixelimage* img) {
  size_t n = 0;
  for (int32_t y = 0; y < img->height; y++)
    for (int32_t x = 0; x < img->width; x++) n += (img->Row(y)[x] >> 24) != 0xFF;
  return n;
}

TEST(PaintPath, ThePlainDesktopShowsAFullRepaintAfterEveryStep) {
  app_run<guiapp> d("guiapp", 640, 480);
  ASSERT_TRUE(d.app && d.g);
  std::string detail;
  ASSERT_TRUE(d.g->ShownEqualsFullRepaint(&detail, "paint_path", "desktop_start")) << detail;
  size_t steps = 0;
  EXPECT_EQ(d.g->PlaySessions(d.app, kAvoid, 2, "paint_path", "desktop", &steps), "");
  EXPECT_GT(steps, 40u);
  // Every pixel the window is given is opaque, whatever the gadgets' own backgrounds: a back-end that
  // blends what it is given over what it shows would otherwise keep old text under new.
  EXPECT_EQ(see_through_pixels(&d.g->Shown()), 0u);
}

TEST(PaintPath, TheSetupApplicationShowsAFullRepaintAfterEveryStep) {
  app_run<setup> d("setup", 640, 480);
  ASSERT_TRUE(d.app && d.g);
  EXPECT_EQ(d.g->PlaySessions(d.app, kAvoid, 2, "paint_path", "setup"), "");
  EXPECT_EQ(see_through_pixels(&d.g->Shown()), 0u);
}

}  // namespace
