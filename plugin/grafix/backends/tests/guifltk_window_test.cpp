// The FLTK window under a private Xvfb: placement and title, the event and key tables, presenting
// through the swap buffer, the close from the frame, the colour chooser and the window loop.
#include "plugin/grafix/backends/fltk/guifltk_window.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "plugin/grafix/backends/xlib/xwindow.h"
#include "plugin/grafix/core/guievent_record.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"

// FLTK's dialogs draw text through Xft, whose fontconfig caches live until the process ends; the
// leak checker of sanitizer builds is told about that library only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace std::chrono_literals;

// Stands in for guifltk: records what it is given and presents a pixel image of its own.
struct recording_gui : guifltk_client {
  void Present(const guifltk_event* e) override {
    guifltk_locked lock;
    guifltk_state().presenting.store(true);
    if (e) events.push_back(*e);
    (void)presenter.DrawQueued(
        window, screen,
        [this](intrect* r) {
          if (queue.empty()) return false;
          *r = queue.front();
          queue.pop_front();
          return true;
        },
        nullptr);
    guifltk_state().presenting.store(false);
  }
  void DrawAll() override {
    ++draws;
    (void)presenter.DrawAll(window, screen);
  }
  void CloseRequested() override { closed = true; }

  guifltk_window* window = nullptr;
  pixelimage screen;
  std::deque<intrect> queue;
  guifltk_presenter presenter;
  std::vector<guifltk_event> events;
  int draws = 0;
  bool closed = false;
};

class GuifltkWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    std::string error;
    win_ = guifltk_make_window(&gui_, "vek QX7 fltk", &error);
    ASSERT_NE(win_, nullptr) << error;
    gui_.window = win_;
    ASSERT_TRUE(poll_until([&] { Fl::wait(0.01); return win_->visible() && fl_xid(win_) != 0; }, 1ms, 10s));
  }
  void TearDown() override {
    delete win_;
    Fl::wait(0.01);
  }

  // Runs xdotool, then types Escape as an end mark, and gives the events in between without pointer
  // moves, ticks and size events.
  std::vector<std::string> Input(const std::vector<std::string>& args) {
    SendWithEndMark(args);
    std::vector<std::string> out;
    size_t next = gui_.events.size();
    bool done = poll_until(
        [&] {
          Fl::wait(0.01);
          for (; next < gui_.events.size(); ++next) {
            const guifltk_event& e = gui_.events[next];
            if (e.value == GE_KB_ESC && e.type == GE_KEYBOARD) return true;
            if (e.value == GE_KB_ESC && e.type == GE_KEYBOARD_DOWN) continue;
            if (e.type == GE_MOUSE_MOVE || e.type == GE_TICK || e.type == GE_UI_DIMS) continue;
            out.push_back(std::to_string(e.type) + " " + std::to_string(e.value));
          }
          return false;
        },
        1ms, 10s);
    EXPECT_TRUE(done) << "the end mark never came";
    return out;
  }

  bool WaitFor(int32_t type, guifltk_event* out) {
    size_t next = 0;
    return poll_until(
        [&] {
          Fl::wait(0.01);
          for (; next < gui_.events.size(); ++next) {
            if (gui_.events[next].type == type) {
              *out = gui_.events[next];
              return true;
            }
          }
          return false;
        },
        1ms, 10s);
  }

  void FillScreen(int w, int h, uint32_t seed) {
    ASSERT_EQ(gui_.screen.Allocate(w, h), VX_OK);
    for (int y = 0; y < h; ++y) {
      argb* row = gui_.screen.Row(y);
      for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | ((x + seed) & 0xFF) << 16 | (y & 0xFF) << 8 | ((x * y + seed) & 0xFF);
    }
  }

  // Counts the pixels of the window's area on the root window that differ from the screen image.
  int Differences(int x0, int y0) {
    const int w = gui_.screen.width, h = gui_.screen.height;
    std::string rgb;
    if (!qx7test::screenshot_rgb(display_, x0, y0, w, h, &rgb)) return -1;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const argb* row = gui_.screen.Row(y);
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * w + x) * 3;
        if (p[0] != argb_red(row[x]) || p[1] != argb_green(row[x]) || p[2] != argb_blue(row[x])) ++wrong;
      }
    }
    return wrong;
  }

  recording_gui gui_;
  guifltk_window* win_ = nullptr;
};

TEST_F(GuifltkWindow, OpensOverTheMiddleThreeQuartersWithItsTitle) {
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, fl_xid(win_), &info));
  EXPECT_EQ(info.x, 160);
  EXPECT_EQ(info.y, 128);
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  EXPECT_EQ(info.name, "vek QX7 fltk");
  // The first event the window handles reports its size.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "300", "300"}), 0);
  guifltk_event e;
  ASSERT_TRUE(WaitFor(GE_UI_DIMS, &e));
  EXPECT_EQ(e.x, 960);
  EXPECT_EQ(e.y, 768);
}

TEST_F(GuifltkWindow, KeysClicksAndWheelFollowTheFltkTables) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "300", "300"}), 0);
  using v = std::vector<std::string>;
  struct row {
    v args;
    v expected;  // "type value"
  };
  const row rows[] = {
      {{"key", "shift"}, {"9 3", "8 3"}},                  // unlike guiwin, the modifier is an event
      {{"key", "a"}, {"4 97"}},                            // a letter only on its release
      {{"key", "A"}, {"9 3", "8 3", "4 65"}},              // xdotool lets go of shift first
      {{"key", "Tab"}, {"4 9"}},                           // a control character likewise
      {{"key", "Return"}, {"9 5", "8 5"}},
      {{"key", "KP_7"}, {"9 37", "8 37"}},                 // keypad digits whatever NumLock says
      {{"key", "KP_Decimal"}, {"9 44", "8 44"}},
      {{"key", "F5"}, {"9 22", "8 22"}},
      {{"key", "Print"}, {"9 6", "8 6"}},
      {{"key", "Up", "Down", "Left", "Right"}, {"9 10", "8 10", "9 11", "8 11", "9 12", "8 12", "9 13", "8 13"}},
      {{"click", "1"}, {"2 0", "3 0"}},
      {{"click", "2"}, {"2 0", "3 0"}},                    // the middle button like the others
      {{"click", "5"}, {"10 -120"}},                       // a notch towards the user
      {{"click", "4"}, {"10 120"}},
  };
  for (const row& r : rows) EXPECT_EQ(Input(r.args), r.expected) << r.args.back();
}

TEST_F(GuifltkWindow, PresentShowsTheScreenExactlyAlsoAfterAResize) {
  if (!qx7test::have_tool("import") || !qx7test::have_tool("xdotool")) GTEST_SKIP() << "tools missing";
  FillScreen(960, 768, 7);
  gui_.queue.push_back(intrect(0, 0, 960, 768));
  gui_.Present(nullptr);
  XSync(fl_display, False);
  EXPECT_EQ(Differences(160, 128), 0);
  // Only the queued rectangles change: two of them, one reaching past the screen's edge.
  FillScreen(960, 768, 99);
  gui_.queue.push_back(intrect(10, 20, 300, 200));
  gui_.queue.push_back(intrect(900, 700, 2000, 2000));
  gui_.Present(nullptr);
  XSync(fl_display, False);
  std::string rgb;
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, 160 + 10, 128 + 20, 1, 1, &rgb));
  EXPECT_EQ(static_cast<unsigned char>(rgb[0]), argb_red(gui_.screen.Row(20)[10]));
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, 160 + 5, 128 + 5, 1, 1, &rgb));
  EXPECT_NE(static_cast<unsigned char>(rgb[0]), argb_red(gui_.screen.Row(5)[5]));  // not queued: old pixels
  // After the window is resized its next event reports the size, and a full present matches again.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "windowsize", std::to_string(fl_xid(win_)), "640", "480"}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "200", "200"}), 0);
  gui_.events.clear();
  guifltk_event e;
  ASSERT_TRUE(WaitFor(GE_UI_DIMS, &e));
  EXPECT_EQ(e.x, 640);
  EXPECT_EQ(e.y, 480);
  FillScreen(640, 480, 3);
  gui_.queue.push_back(intrect(0, 0, 640, 480));
  gui_.Present(nullptr);
  XSync(fl_display, False);
  EXPECT_EQ(Differences(160, 128), 0);
  // The buffer grew to the largest rectangle and was not made again for smaller ones.
  EXPECT_EQ(gui_.presenter.Buffer().width, 640);
}

TEST_F(GuifltkWindow, CloseFromTheFrameAsksTheGui) {
  Display* d = XOpenDisplay(display_.c_str());
  ASSERT_NE(d, nullptr);
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = fl_xid(win_);
  m.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  m.format = 32;
  m.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, m.window, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
  XCloseDisplay(d);
  EXPECT_TRUE(poll_until([&] { Fl::wait(0.01); return gui_.closed; }, 1ms, 10s));
  EXPECT_TRUE(win_->shown());  // the gui decides; the window does not go away by itself
}

TEST_F(GuifltkWindow, LoopTicksTwiceASecondUntilToldToStop) {
  // The timer's pace: three ticks span at least two periods, and between ticks the loop only waits.
  auto ticks = [&] {
    int n = 0;
    for (const guifltk_event& e : gui_.events) n += e.type == GE_TICK;
    return n;
  };
  std::chrono::steady_clock::time_point first{};
  int turns = 0;
  EXPECT_EQ(guifltk_run_loop(win_,
                             [&] {
                               turns++;
                               if (ticks() == 1 && first == std::chrono::steady_clock::time_point{})
                                 first = std::chrono::steady_clock::now();
                               return ticks() < 3 && turns < 1000;
                             }),
            0);
  EXPECT_EQ(ticks(), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(2 * kGuifltkTickMs - 50));
  EXPECT_LT(turns, 100);  // waits, not a busy loop
  win_->hide();
  EXPECT_EQ(guifltk_run_loop(win_, [] { return true; }), 1);  // a hidden window ends the loop
}

TEST_F(GuifltkWindow, ColourChooserAnswersAndCancelLeavesTheWindowResponsive) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  auto press_in_dialog = [&](const char* title, const char* key) {
    return std::thread([this, title, key] {
      qx7test::run_x_tool(display_, {"xdotool", "search", "--sync", "--name", title, "mousemove", "--window", "%1", "20",
                                     "20", "key", key});
    });
  };
  uint8_t out[4] = {9, 9, 9, 9};
  std::thread t = press_in_dialog("^cancel me$", "Escape");
  EXPECT_EQ(guifltk_choose_colour("cancel me", 0x80102030u, out), 1);
  t.join();
  EXPECT_EQ(out[0], 9);
  t = press_in_dialog("^take me$", "Return");
  EXPECT_EQ(guifltk_choose_colour("take me", 0x80102030u, out), 0);
  t.join();
  EXPECT_EQ(out[0], 0x30);  // blue, green, red, and the alpha given
  EXPECT_EQ(out[1], 0x20);
  EXPECT_EQ(out[2], 0x10);
  EXPECT_EQ(out[3], 0x80);
  // The window still takes input.
  gui_.events.clear();
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "400", "400", "click", "1"}), 0);
  guifltk_event e;
  EXPECT_TRUE(WaitFor(GE_MOUSE_UP, &e));
}

TEST_F(GuifltkWindow, FileChooserCancelledAnswersOne) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  // A key sent the moment the dialog maps can come before it takes input, so Escape is sent again until
  // the dialog has answered.
  std::atomic<bool> answered{false};
  std::thread t([this, &answered] {
    while (!answered.load()) {
      (void)qx7test::run_x_tool(display_, {"xdotool", "search", "--name", "^open a clip$", "mousemove", "--window",
                                           "%1", "20", "20", "key", "Escape"});
      std::this_thread::sleep_for(200ms);
    }
  });
  std::string path = "unchanged";
  EXPECT_EQ(guifltk_choose_file("open a clip", std::string(5000, 'x'), {".avi", ".wav"}, &path), 1);
  answered = true;
  t.join();
  EXPECT_EQ(path, "unchanged");
}

// guiwin's window while an FLTK dialog runs: its connection is served from the dialog's loop, and
// only repaints happen there.
TEST_F(GuifltkWindow, AnotherWindowOnlyRepaintsWhileADialogRuns) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  xwin_window other;
  std::string error;
  ASSERT_EQ(other.Connect(&error, display_.c_str()), XWIN_OK) << error;
  ASSERT_EQ(other.Create("guiwin stand-in", 20, 20, 120, 90, XWS_CAPTION, &error), XWIN_OK) << error;
  xwin_message m;
  ASSERT_TRUE(poll_until([&] { return other.PeekMessage(&m) && m.message == XWM_SIZE; }, 1ms, 10s));
  while (other.PeekMessage(&m)) {
  }
  other.SetDialogMode(true);
  int paints = 0;
  std::thread helper([&] {
    qx7test::run_x_tool(display_, {"xdotool", "search", "--sync", "--name", "^pick while serving$"});
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return;
    XClearArea(d, other.WindowId(), 0, 0, 50, 50, True);  // asks the other window to paint
    XSync(d, False);
    XCloseDisplay(d);
    // Clicks and keys on the other window meanwhile are not passed on.
    qx7test::run_x_tool(display_, {"xdotool", "mousemove", "60", "60", "click", "1"});
    std::this_thread::sleep_for(300ms);
    qx7test::run_x_tool(display_, {"xdotool", "search", "--name", "^pick while serving$", "mousemove", "--window", "%1",
                                   "20", "20", "key", "Escape"});
  });
  {
    guifltk_fd_server serve(other.ConnectionFd(), [&] { other.ServeRepaints([&] { ++paints; }); });
    uint8_t out[4];
    EXPECT_EQ(guifltk_choose_colour("pick while serving", 0xFF000000u, out), 1);
  }
  helper.join();
  EXPECT_GE(paints, 1);
  other.SetDialogMode(false);
  EXPECT_FALSE(other.PeekMessage(&m)) << xwin_message_name(m.message);
}

}  // namespace
