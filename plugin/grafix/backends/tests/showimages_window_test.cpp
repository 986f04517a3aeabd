// The picture browser as the content of an FLTK window under a private Xvfb: an xdotool drag over the
// picture crops it, 'r' turns it, and the window's pixels equal what the test back-end presents for a
// browser brought to the same state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kernel/kernel.h"
#include "plugin/document_dig/tests/dig_fixture.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"

namespace {

using namespace std::chrono_literals;

// The test drives a picture browser in a real FLTK window with xdotool and compares a screenshot
// of it with a second browser drawn by the testgui class. The fixture registers the classes and
// writes one picture, and browser_tree builds the same gadget tree on either screen class. Once a
// second thread runs the kernel's main-thread loop, the test reads and changes the live browser
// under GuiLock and polls for the results of its input. The constants give the window's place on
// the X screen.
constexpr int32_t kLeft = 160, kTop = 128, kWidth = 960, kHeight = 768;

void register_once() {
  static bool done = [] {
    // The initialiser of a static runs once per process, so later calls reuse its result.
    digtest::setup();  // the dig documents before the plug-in
    gtest_testgui::register_classes();
    return window_tests_without_tooltips() && register_guifltk_class() != nullptr;
  }();
  ASSERT_TRUE(done);
}

// A folder with one 200 × 150 picture; its path.
std::string picture_folder() {
  const std::string dir = digtest::folder("showimages_window", "pictures");
  gtest_grafix::made_bitmap b(200, 150);
  pixelimage* img = b.get()->GetImage();
  for (int32_t y = 0; y < 150; y++)
    for (int32_t x = 0; x < 200; x++)
      img->Row(y)[x] = 0xFF000000u | static_cast<argb>((x * 5) & 0xFF) << 16 | static_cast<argb>((y * 3) & 0xFF) << 8 |
                       static_cast<argb>((x + 2 * y) & 0xFF);
  EXPECT_EQ(b.get()->Save((dir + "/a.png").c_str(), nullptr), K_OK);
  return dir;
}

// A browser on a screen of the class, showing the folder's picture.
struct browser_tree {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  gui* g = nullptr;
  gadget* root = nullptr;
  showimages* view = nullptr;
  void build(const char* cls, const std::string& dir) {
    ASSERT_EQ(screen_ref.Construct(cls, cls, 0, A_REF_HERE), K_OK);
    ASSERT_EQ(root_ref.Construct("gadget", "root", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<gui*>(screen_ref.member);
    root = dynamic_cast<gadget*>(root_ref.member);
    ASSERT_TRUE(g && root);
    ASSERT_EQ(g->SetApplication(root), K_OK);
    g->ShowMousePointer(false);
    view = dynamic_cast<showimages*>(root->CreateChild(g, "showimages", "browser"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->OpenPath((dir + "/a.png").c_str()));
  }
  void release() {
    if (g) {
      // The lock lives in the screen, so its scope ends before the references are released. The
      // hover and redraw lists are emptied here, while the gadgets' screen still exists.
      scopedlock lock(&g->GuiLock());
      if (root) (void)root->RemoveAllChildren();
      g->ClearHoverList();
      g->ClearRedrawList();
    }
    (void)root_ref.Release();
    (void)screen_ref.Release();
    // A null g makes a second release skip the locked part, which TearDown relies on.
    g = nullptr;
  }
};

class ShowImagesWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked again
    // here.
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("import")) GTEST_SKIP() << "xdotool, import missing";
    register_once();
    dir_ = picture_folder();
  }
  void TearDown() override {
    if (serving_.joinable()) {
      t_.release();  // guifltk's loop ends when its screen goes
      // A std::thread destroyed while still joinable ends the process, so the join must follow the
      // release that stops the loop.
      serving_.join();
    }
    t_.release();
  }

  std::string dir_;
  browser_tree t_;
  std::thread serving_;
};

TEST_F(ShowImagesWindow, ADragCropsRTurnsAndTheWindowShowsWhatTheTestBackEndPresents) {
  t_.build("guifltk", dir_);
  // The pointer waits at (5, 5), outside the window that starts at (160, 128), so that it hovers
  // over nothing.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  ASSERT_EQ(t_.g->OpenWindow(), K_OK);
  serving_ = std::thread([] { (void)get_kernel()->ServeMainThread(); });
  ASSERT_TRUE(poll_until([&] { return backend_window_id(t_.g) != 0; }, 5ms, 10s));
  // The page rectangle read below depends on the layout, so the window's size has to reach the gui
  // first.
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&t_.g->GuiLock());
        return t_.g->Width() == kWidth && t_.g->Height() == kHeight;
      },
      5ms, 10s));
  // The picture shown 1:1 in the middle of the picture page.
  gfxrect page;
  {
    scopedlock lock(&t_.g->GuiLock());
    ASSERT_EQ(t_.view->GetCanvas()->GetScreenRect(&page), K_OK);
    t_.view->Viewport().SetZoomMode(3);
    (void)t_.view->Invalidate(t_.g);
  }
  ASSERT_GT(page.Width(), 200);
  ASSERT_GT(page.Height(), 150);
  // Screen position of the picture's top left pixel: window origin, page origin, then half of the
  // spare room. A page 900 wide with left 0 would give 160 + 0 + 350 = 510.
  const int32_t ox = kLeft + page.left + (page.Width() - 200) / 2, oy = kTop + page.top + (page.Height() - 150) / 2;
  auto at = [](int32_t v) { return std::to_string(v); };
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", at(ox + 40), at(oy + 30)}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousedown", "1"}), 0);
  // The first move is a point on the way, so the drag has motion before it reaches its end. From
  // (40, 30) to (140, 110) it spans exactly the crop expected below.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", at(ox + 100), at(oy + 70)}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", at(ox + 140), at(oy + 110)}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mouseup", "1"}), 0);
  auto crop = [&] {
    scopedlock lock(&t_.g->GuiLock());
    const intrect c = t_.view->GetCrop();
    return at(c.x1) + "," + at(c.y1) + "," + at(c.x2) + "," + at(c.y2);
  };
  EXPECT_TRUE(poll_until([&] { return crop() == "40,30,140,110"; }, 10ms, 10s)) << crop();
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "r"}), 0);
  // The key is handled on the serving thread, so the turn is awaited before the crop is read.
  // 40,30,140,110 then becomes 30, 200 - 140 = 60, 110, 200 - 40 = 160.
  EXPECT_TRUE(poll_until(
      [&] {
        scopedlock lock(&t_.g->GuiLock());
        return t_.view->GetRotation() == 3;
      },
      10ms, 10s));
  // Counter-clockwise with W 200: (y1, W - x2, y2, W - x1).
  EXPECT_EQ(crop(), "30,60,110,160");
  // The pointer off the window, the paints settled; then the window against the test back-end.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  std::this_thread::sleep_for(600ms);
  browser_tree ref;
  ref.build("testgui", dir_);
  auto* tg = dynamic_cast<testgui*>(ref.g);
  ASSERT_NE(tg, nullptr);
  tg->Play(guievent_record(GE_UI_DIMS, kWidth, kHeight, 0));
  // Crop first, then turn, as in the window: after the turn the same numbers would mark another
  // part of the picture.
  ASSERT_EQ(ref.view->SetCrop(40, 30, 140, 110), K_OK);
  ASSERT_EQ(ref.view->RotateCounterClockwise(), K_OK);
  (void)ref.view->Invalidate(tg);
  tg->Play(guievent_record(GE_TICK, 0, 0, 0));
  std::string rgb;
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, kLeft, kTop, kWidth, kHeight, &rgb));
  ASSERT_EQ(rgb.size(), static_cast<size_t>(kWidth) * kHeight * 3);
  const pixelimage& shown = tg->Shown();
  int differ = 0;
  for (int32_t y = 0; y < kHeight; y++)
    for (int32_t x = 0; x < kWidth; x++) {
      const argb p = shown.Row(y)[x];
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3;
      // The bytes are cast because a plain char may be signed: 200 would read as -56 and match
      // nothing. Alpha is not compared.
      if (static_cast<uint8_t>(rgb[i]) != ((p >> 16) & 0xFF) || static_cast<uint8_t>(rgb[i + 1]) != ((p >> 8) & 0xFF) ||
          static_cast<uint8_t>(rgb[i + 2]) != (p & 0xFF))
        differ++;
    }
  if (differ) {
    (void)tg->WriteShownPng("showimages_window", "expected.png");
    const std::string header = "P6\n" + at(kWidth) + " " + at(kHeight) + "\n255\n";
    (void)qx7test::write_file(qx7test::output_dir("showimages_window") + "/window.ppm", header + rgb);
  }
  EXPECT_EQ(differ, 0);
  ref.release();
}

}  // namespace
