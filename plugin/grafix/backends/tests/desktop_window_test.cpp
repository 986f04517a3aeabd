// The plain desktop in a real window, for guiwin and guifltk under a private Xvfb (1280 × 1024, no
// window manager): the window at the back-end's position and size, the task strip of the font height
// + 8, the window's pixels equal to what the test back-end presents for the same desktop (the ticking
// clock left out), and an xdotool click on the gadget view's toggle switching the browser's view and
// remembering it; the class ("qx7", "guiapp") and process id given to the window manager; over the
// window the X cursor is blank while the screen draws its own pointer. The window
// loop runs on a thread that serves the kernel's main-thread post, as the program's main thread does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"
// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

using namespace std::chrono_literals;
using gtest_testgui::ev;

constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;

void register_once() {
  static bool done = [] {
    gtest_testgui::register_classes();
    return window_tests_without_tooltips() && register_guiwin_class() && register_guifltk_class();
  }();
  ASSERT_TRUE(done);
}

// A plain guiapp run by a screen of the class.
struct desktop : backend_app<guiapp> {
  void make(const char* cls) { backend_app::make("guiapp", cls); }
  viewselect* browser_views() {
    gadget* b = app ? app->GetChildGadget("Browser") : nullptr;
    return b ? dynamic_cast<viewselect*>(b->FindChild("viewselect")) : nullptr;
  }
};

class DesktopWindow : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("xwininfo")) GTEST_SKIP() << "xdotool, xwininfo missing";
    register_once();
    d_.make(GetParam());
  }
  void TearDown() override { Close(); }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }

  unsigned long WindowId() { return backend_window_id(d_.g); }
  // Under the gui lock: the screen shows its drawn pointer.
  bool PointerDrawn() {
    auto* s = dynamic_cast<sprite*>(d_.g->GetMember("MousePointer"));
    return s && s->drawn;
  }

  // Runs the desktop in its window until the first size change has laid it out.
  void Open() { d_.Open(display_, kWidth, kHeight); }
  void Close() { d_.Close(!IsGuiwin(), [] {}); }

  // The window's pixels against the test back-end's presentation of its own plain desktop of the same
  // size, outside the clock: the count of differing pixels.
  int Differences() {
    desktop ref;
    ref.make("testgui");
    auto* tg = dynamic_cast<testgui*>(ref.g);
    if (!tg) return -1;
    EXPECT_EQ(gtest_testgui::run_with_first_event(tg, ev(GE_UI_DIMS, kWidth, kHeight)), K_OK);
    gfxrect clock;
    (void)ref.app->GetChildGadget("Systime")->GetScreenRect(&clock);
    std::string rgb;
    EXPECT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb));
    int differ = rgb.size() == static_cast<size_t>(kWidth) * kHeight * 3 ? 0 : -1;
    const pixelimage& shown = tg->Shown();
    for (int32_t y = 0; differ >= 0 && y < kHeight; y++)
      for (int32_t x = 0; x < kWidth; x++) {
        if (clock.Contains(x, y)) continue;
        const argb p = shown.Row(y)[x];
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
        if (static_cast<uint8_t>(rgb[at]) != ((p >> 16) & 0xFF) || static_cast<uint8_t>(rgb[at + 1]) != ((p >> 8) & 0xFF) ||
            static_cast<uint8_t>(rgb[at + 2]) != (p & 0xFF))
          differ++;
      }
    if (differ != 0) {
      // Both pictures kept for a look: what the test back-end presents (PNG) and the window (PPM).
      (void)tg->WriteShownPng("desktop_window", std::string("expected_") + GetParam() + ".png");
      const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
      (void)qx7test::write_file(qx7test::output_dir("desktop_window") + "/window_" + GetParam() + ".ppm", header + rgb);
    }
    scopedlock lock(&tg->GuiLock());
    (void)tg->Stop();
    tg->ClearHoverList();
    tg->ClearRedrawList();
    return differ;
  }

  desktop d_;
};

TEST_P(DesktopWindow, OpensAtTheBackEndsPlaceWithItsTaskStripAndShowsWhatTheTestBackEndPresents) {
  if (!qx7test::have_tool("import")) GTEST_SKIP() << "import missing";
  Open();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, WindowId(), &info));
  EXPECT_EQ(info.x, kLeft);
  EXPECT_EQ(info.y, kTop);
  EXPECT_EQ(info.width, kWidth);
  EXPECT_EQ(info.height, kHeight);
  {
    scopedlock lock(&d_.g->GuiLock());
    ASSERT_TRUE(d_.app->FindStandardParts());
    gfxrect start;
    ASSERT_EQ(d_.app->GetChildGadget("Start")->GetScreenRect(&start), K_OK);
    EXPECT_EQ(start.Height(), 22);  // the default font's 14 + 8
    EXPECT_EQ(start.bottom, kHeight);
    EXPECT_EQ(start.left, 0);
  }
  // The pointer outside the window (no hover), the first paints settled.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  ASSERT_TRUE(settle_screen(d_.g));
  EXPECT_EQ(Differences(), 0);
}

TEST_P(DesktopWindow, TheWindowNamesItsClassAndProcessForTheWindowManager) {
  if (!qx7test::have_tool("xprop")) GTEST_SKIP() << "xprop missing";
  Open();
  std::string props;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xprop", "-id", std::to_string(WindowId()), "WM_CLASS", "_NET_WM_PID",
                                           "WM_CLIENT_MACHINE"},
                                &props),
            0);
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"qx7\", \"guiapp\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid()) + "\n"), std::string::npos) << props;
  EXPECT_EQ(props.find("WM_CLIENT_MACHINE:  not found"), std::string::npos) << props;
}

TEST_P(DesktopWindow, AClickOnTheGadgetViewsToggleSwitchesTheBrowserAndIsRemembered) {
  Open();
  gfxrect r;
  {
    scopedlock lock(&d_.g->GuiLock());
    viewselect* vs = d_.browser_views();
    ASSERT_NE(vs, nullptr);
    EXPECT_STREQ(vs->GetCurrentView()->GetText(), "viewobject");
    gadget* t = vs->GetTabs()->FindChild("viewgadget");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetScreenRect(&r), K_OK);
  }
  const int32_t x = kLeft + (r.left + r.right) / 2, y = kTop + (r.top + r.bottom) / 2;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        viewselect* vs = d_.browser_views();
        gadget* shown = vs ? vs->GetCurrentView() : nullptr;
        return shown && std::string(shown->GetText()) == "viewgadget";
      },
      10ms, 10s));
  scopedlock lock(&d_.g->GuiLock());
  kstring pref;
  ASSERT_EQ(d_.browser_views()->ReadPreference("defaultview", &pref), K_OK);
  EXPECT_STREQ(pref.GetText(), "viewgadget");
}

TEST_P(DesktopWindow, ThePointerLeavingTheWindowTakesItsDrawnPointerAndHoverAlong) {
  d_.g->ShowMousePointer(true);
  Open();
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + kWidth / 2),
                                           std::to_string(kTop + kHeight / 2)}),
            0);
  EXPECT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        return d_.g->GetGadgetUnderMouse() != nullptr && PointerDrawn();
      },
      10ms, 10s));
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  EXPECT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        return d_.g->GetGadgetUnderMouse() == nullptr && !PointerDrawn();
      },
      10ms, 10s));
}

// The cursor image the X server shows now: the count of its pixels that are not fully transparent, or -1
// when the server cannot say.
int visible_cursor_pixels(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return -1;
  int event_base = 0, error_base = 0, seen = -1;
  if (XFixesQueryExtension(d, &event_base, &error_base)) {
    if (XFixesCursorImage* image = XFixesGetCursorImage(d)) {
      seen = 0;
      for (int i = 0; i < image->width * image->height; i++) seen += (image->pixels[i] >> 24) != 0;
      XFree(image);
    }
  }
  XCloseDisplay(d);
  return seen;
}

TEST_P(DesktopWindow, OverTheWindowOnlyTheDrawnPointerIsSeen) {
  d_.g->ShowMousePointer(true);
  Open();
  // Outside, over the bare root window, the server's own cursor shows.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  ASSERT_TRUE(poll_until([&] { return visible_cursor_pixels(display_) > 0; }, 10ms, 10s)) << visible_cursor_pixels(display_);
  // Over the window the screen draws its pointer, and the X cursor is blank.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(kLeft + kWidth / 2),
                                           std::to_string(kTop + kHeight / 2)}),
            0);
  EXPECT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        return PointerDrawn();
      },
      10ms, 10s));
  EXPECT_TRUE(poll_until([&] { return visible_cursor_pixels(display_) == 0; }, 10ms, 10s)) << visible_cursor_pixels(display_);
}

TEST_P(DesktopWindow, AfterClicksKeysAndTheWheelTheWindowShowsAFullRepaint) {
  if (!qx7test::have_tool("import")) GTEST_SKIP() << "import missing";
  Open();
  // Places to act on: the gadget view's toggle, the side bar's first item, the divider, the browser.
  gfxrect toggle, side, clock;
  {
    scopedlock lock(&d_.g->GuiLock());
    viewselect* vs = d_.browser_views();
    ASSERT_NE(vs, nullptr);
    ASSERT_EQ(vs->GetTabs()->FindChild("viewgadget")->GetScreenRect(&toggle), K_OK);
    ASSERT_EQ(d_.app->GetChildGadget("SideBar")->GetScreenRect(&side), K_OK);
    ASSERT_EQ(d_.app->GetChildGadget("Systime")->GetScreenRect(&clock), K_OK);
  }
  auto at = [&](int32_t x, int32_t y) { return std::vector<std::string>{std::to_string(kLeft + x), std::to_string(kTop + y)}; };
  auto mid = [](const gfxrect& r) { return gfxpoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
  const gfxpoint t = mid(toggle);
  std::vector<std::string> acts = {"xdotool"};
  auto add = [&](std::vector<std::string> words) { acts.insert(acts.end(), words.begin(), words.end()); };
  add({"mousemove"});
  add(at(t.x, t.y));
  add({"click", "1", "mousemove"});
  add(at(side.left + 20, side.top + 40));
  add({"click", "1", "key", "Down", "key", "Next", "key", "End", "key", "Home", "click", "5", "click", "4", "mousemove"});
  add(at(kWidth / 2, kHeight / 2));
  add({"mousemove"});
  add(at(kWidth - 100, kHeight / 3));
  add({"click", "1", "key", "Right", "click", "5", "mousemove"});
  // The last move, to a place of its own, marks the end: once the screen has taken it, it has taken
  // every act before it (xdotool returns when the server has them, not when the program has).
  const gfxpoint end_mark(kWidth - 90, kHeight / 3 + 7);
  add(at(end_mark.x, end_mark.y));
  ASSERT_EQ(qx7test::run_x_tool(display_, acts), 0);
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&d_.g->GuiLock());
        return d_.g->PointerPosition().x == end_mark.x && d_.g->PointerPosition().y == end_mark.y;
      },
      5ms, 10s));
  ASSERT_TRUE(settle_screen(d_.g));
  std::string after, repainted;
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &after));
  ASSERT_TRUE(repaint_and_settle(d_.g));
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &repainted));
  ASSERT_EQ(after.size(), repainted.size());
  // The clock may tick between the two grabs; everything else must be the same.
  int differ = 0;
  for (int32_t y = 0; y < kHeight; y++)
    for (int32_t x = 0; x < kWidth; x++) {
      if (clock.Contains(x, y)) continue;
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
      differ += after.compare(i, 3, repainted, i, 3) != 0;
    }
  if (differ != 0) {
    const std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    const std::string dir = qx7test::output_dir("desktop_window");
    (void)qx7test::write_file(dir + "/after_" + GetParam() + ".ppm", header + after);
    (void)qx7test::write_file(dir + "/repainted_" + GetParam() + ".ppm", header + repainted);
  }
  EXPECT_EQ(differ, 0);
  scopedlock lock(&d_.g->GuiLock());
  EXPECT_EQ(d_.g->PaintViolations(), 0) << d_.g->FirstPaintViolation();
}

INSTANTIATE_TEST_SUITE_P(Backends, DesktopWindow, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
