// The window layer under a private Xvfb: placement and title, translated input, XPutImage presentation,
// the close request, XDND drops, timers, minimizing, dialog mode and running without a display.
#include "plugin/grafix/backends/xlib/xwindow.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugin/grafix/backends/xlib/tests/xdnd_source.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"

namespace {

using namespace std::chrono_literals;
using qx7test::drag_and_drop;
using qx7test::drag_result;
using qx7test::percent_encode;

// Drives a real xwin_window against an X server: SetUp connects it, Open creates the window and
// waits for its first size message, and the tests then cause events from outside, with xdotool or
// a second Xlib connection, and read the outcome back through PeekMessage. Server and clients run
// side by side, so results that take time are polled for with a limit. The helpers share win_ and
// its queue: a message taken by one of them is gone for the others. The last two tests manage
// their own window and do not use this fixture.
class XwinWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so without this check the
    // connect below would still run.
    if (IsSkipped()) return;
    std::string error;
    ASSERT_EQ(win_.Connect(&error, display_.c_str()), K_OK) << error;
  }

  // Makes the window and waits until it is mapped (its first size message arrives).
  void Open(int x, int y, int w, int h, uint32_t style, const char* title = "xwin test") {
    std::string error;
    ASSERT_EQ(win_.Create(title, x, y, w, h, style, &error), K_OK) << error;
    xwin_message m;
    // Next stops at the size message, so whatever is queued behind it, such as the first paint, is
    // left for the test to read.
    bool sized = poll_until([&] { return Next(&m, XWM_SIZE); }, 5ms, 10s);
    ASSERT_TRUE(sized);
    EXPECT_EQ(m.width, w);
    EXPECT_EQ(m.height, h);
  }

  // Takes messages until one of the kind arrives (true) or none waits (false); the others are kept.
  bool Next(xwin_message* out, int32_t kind) {
    // Stopping at the first match keeps later messages in the queue. Tests ask for XWM_NONE when
    // they want the queue drained, for instance before they query a state that changes as events
    // are taken in.
    xwin_message m;
    while (win_.PeekMessage(&m)) {
      seen_.push_back(m);
      if (m.message == kind) {
        *out = m;
        return true;
      }
    }
    return false;
  }

  // Runs xdotool, then types Escape as an end mark, and gives the messages in between without the
  // pointer moves, paints, focus and timer messages that come and go around them.
  std::vector<std::string> Input(const std::vector<std::string>& args) {
    SendWithEndMark(args);
    std::vector<std::string> out;
    // The list lives outside the polled function because the messages of one input can arrive over
    // several polls; an order kept across polls is part of what the tests compare.
    bool done = poll_until(
        [&] {
          xwin_message m;
          while (win_.PeekMessage(&m)) {
            // The release of Escape ends the wait, not its press, so both halves of the mark are
            // consumed and neither leaks into the next call. The arguments must therefore not type
            // Escape themselves.
            if (m.message == XWM_KEYUP && m.key == XVK_ESCAPE) return true;
            if (m.message == XWM_KEYDOWN && m.key == XVK_ESCAPE) continue;
            if (m.message == XWM_MOUSEMOVE || m.message == XWM_PAINT || m.message == XWM_ACTIVATE ||
                m.message == XWM_TIMER)
              continue;
            out.push_back(Describe(m));
          }
          return false;
        },
        5ms, 10s);
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value; after
    // a timeout the messages gathered so far are still returned and compared.
    EXPECT_TRUE(done) << "the end mark never came";
    return out;
  }

  static std::string Describe(const xwin_message& m) {
    std::string s = xwin_message_name(m.message);
    if (m.message == XWM_KEYDOWN || m.message == XWM_KEYUP) {
      // Keys are shown by what guiwin makes of them rather than by virtual key: F5 has an event
      // value and reads "event 22", while Shift has none and reads "entry 3".
      xwin_key_action a = guiwin_key_action(m.key);
      s += a.event_value ? " event " + std::to_string(a.event_value) : " entry " + std::to_string(a.down_entry);
    } else if (m.message == XWM_CHAR || m.message == XWM_MOUSEWHEEL || m.message == XWM_BUTTONDOWN ||
               m.message == XWM_BUTTONUP) {
      s += " " + std::to_string(m.value);
    }
    return s;
  }

  xwin_window win_;
  // Next appends whatever it takes, the matching message included; Input and the tests' own
  // PeekMessage loops bypass it.
  std::vector<xwin_message> seen_;
};

TEST_F(XwinWindow, OpensWhereAskedWithItsTitle) {
  Open(160, 128, 960, 768, XWS_CAPTION | XWS_SYSMENU | XWS_THICKFRAME, "vek QX7 title");
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, win_.WindowId(), &info));
  EXPECT_EQ(info.x, 160);
  EXPECT_EQ(info.y, 128);
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  EXPECT_EQ(info.name, "vek QX7 title");
  int w = 0, h = 0;
  ASSERT_TRUE(win_.DesktopSize(&w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  win_.SetTitle("second title");
  // The title is looked up from outside win_, by display and window id, so it must have reached
  // the server by the time SetTitle returns.
  ASSERT_TRUE(qx7test::window_info(display_, win_.WindowId(), &info));
  EXPECT_EQ(info.name, "second title");
  // The window is exposed once mapped: one paint answers every exposure.
  xwin_message m;
  EXPECT_TRUE(poll_until([&] { return Next(&m, XWM_PAINT); }, 5ms, 10s));
}

TEST_F(XwinWindow, KeysClicksAndWheelBecomeGuiwinsMessages) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open(100, 100, 400, 300, XWS_CAPTION | XWS_THICKFRAME);
  // Without a window manager the keyboard follows the pointer.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "200", "200"}), 0);
  struct row {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  // A letter gives one XWM_CHAR for press and release together, and typing "A" wraps it in the
  // Shift that xdotool holds. Control turns h (0x68) into character 8 (0x68 & 0x1F), which must
  // stay distinct from the BackSpace key, reported as event 9. Buttons 4 and 5 are how X delivers
  // the wheel, so they must come out as notches and not as clicks.
  const row rows[] = {
      {{"key", "shift"}, {"XWM_KEYDOWN entry 3", "XWM_KEYUP entry 3"}},
      {{"key", "a"}, {"XWM_CHAR 97"}},
      {{"key", "A"}, {"XWM_KEYDOWN entry 3", "XWM_CHAR 65", "XWM_KEYUP entry 3"}},
      {{"key", "Return"}, {"XWM_KEYDOWN event 5", "XWM_KEYUP event 5"}},
      // Control characters that keys without a key event of their own type; Backspace has one
      {{"key", "Tab"}, {"XWM_CHAR 9"}},
      {{"key", "ctrl+h"}, {"XWM_KEYDOWN entry 2", "XWM_CHAR 8", "XWM_KEYUP entry 2"}},
      {{"key", "BackSpace"}, {"XWM_KEYDOWN event 9", "XWM_KEYUP event 9"}},
      {{"key", "F5"}, {"XWM_KEYDOWN event 22", "XWM_KEYUP event 22"}},
      {{"key", "Print"}, {"XWM_KEYDOWN event 6", "XWM_KEYUP event 6"}},
      {{"key", "Up", "Down", "Left", "Right"},
       {"XWM_KEYDOWN event 10", "XWM_KEYUP event 10", "XWM_KEYDOWN event 11", "XWM_KEYUP event 11",
        "XWM_KEYDOWN event 12", "XWM_KEYUP event 12", "XWM_KEYDOWN event 13", "XWM_KEYUP event 13"}},
      // xdotool lets go of the modifier first
      {{"key", "ctrl+Delete"},
       {"XWM_KEYDOWN entry 2", "XWM_KEYDOWN event 8", "XWM_KEYUP entry 2", "XWM_KEYUP event 8"}},
      {{"click", "1"}, {"XWM_BUTTONDOWN 1", "XWM_BUTTONUP 1"}},
      {{"click", "3"}, {"XWM_BUTTONDOWN 3", "XWM_BUTTONUP 3"}},
      {{"click", "2"}, {}},                            // the middle button is not passed on
      {{"click", "5"}, {"XWM_MOUSEWHEEL -120"}},       // a notch towards the user
      {{"click", "4"}, {"XWM_MOUSEWHEEL 120"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Input(r.args), r.expected) << r.args.back();
  }
}

TEST_F(XwinWindow, ModifierKeysAndPointerAreReadNow) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open(100, 100, 400, 300, XWS_CAPTION | XWS_THICKFRAME);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "230", "140"}), 0);
  int x = 0, y = 0;
  ASSERT_TRUE(win_.CursorPos(&x, &y));
  // Client coordinates: the pointer at 230,140 on the screen less the window's origin 100,100
  // gives 130,40.
  EXPECT_EQ(x, 130);
  EXPECT_EQ(y, 40);
  struct row {
    const char* key;
    uint32_t mask;
  };
  const row rows[] = {{"ctrl", XMOD_CONTROL}, {"shift", XMOD_SHIFT}, {"alt", XMOD_ALT}, {"super", XMOD_SUPER}};
  for (const row& r : rows) {
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "keydown", r.key}), 0);
    // No message is taken between the key press and this call, so the mask has to be current even
    // while the key messages are still unread. Equality also demands that no other modifier bit is
    // set.
    EXPECT_EQ(win_.ModifierKeys(), r.mask) << r.key;
    // Releasing the key before the next row keeps the masks from adding up.
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "keyup", r.key}), 0);
    EXPECT_EQ(win_.ModifierKeys(), 0u) << r.key;
  }
}

TEST_F(XwinWindow, KeypadKeysFollowNumLock) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open(100, 100, 400, 300, XWS_CAPTION | XWS_THICKFRAME);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "200", "200"}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "Num_Lock"}), 0);
  // With NumLock on, a keypad key gives both its key event and a character: 7 is event 37 and
  // character 55.
  EXPECT_EQ(Input({"key", "KP_7"}), std::vector<std::string>({"XWM_KEYDOWN event 37", "XWM_CHAR 55", "XWM_KEYUP event 37"}));
  EXPECT_EQ(Input({"key", "KP_Decimal"}),
            std::vector<std::string>({"XWM_KEYDOWN event 44", "XWM_CHAR 46", "XWM_KEYUP event 44"}));
  // NumLock is a toggle, so this second press switches it off again. The same physical key then
  // acts as Home, event 14, and types no character.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "Num_Lock"}), 0);
  EXPECT_EQ(Input({"key", "KP_Home"}), std::vector<std::string>({"XWM_KEYDOWN event 14", "XWM_KEYUP event 14"}));
}

TEST_F(XwinWindow, HeldKeysRepeatPressesButNeverReleases) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open(100, 100, 400, 300, XWS_CAPTION | XWS_THICKFRAME);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "200", "200"}), 0);
  // The key must be held for longer than the server's repeat delay. Three entries mean the first
  // press and at least two repeats, as the release of a character key yields no message.
  std::vector<std::string> got = Input({"keydown", "b", "sleep", "1.2", "keyup", "b"});
  ASSERT_GE(got.size(), 3u) << "the server repeated nothing";
  for (const std::string& s : got) EXPECT_EQ(s, "XWM_CHAR 98");
  got = Input({"keydown", "Left", "sleep", "1.2", "keyup", "Left"});
  ASSERT_GE(got.size(), 3u);
  // X normally reports a repeat as a release followed by a press. Those releases must be
  // swallowed, so all entries but the last are presses, and the one real release comes at the end.
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], "XWM_KEYDOWN event 12");
  EXPECT_EQ(got.back(), "XWM_KEYUP event 12");
}

TEST_F(XwinWindow, PutRectShowsExactlyThePixels) {
  if (!qx7test::have_tool("import")) GTEST_SKIP() << "ImageMagick import missing";
  const int W = 96, H = 64, S = 100;  // a stride wider than the image
  Open(200, 150, W, H, XWS_CAPTION);
  std::vector<uint32_t> px(static_cast<size_t>(S) * H);
  // Red follows x, green follows y and blue mixes both, so swapped axes, swapped channels or a
  // wrong stride all show up as wrong pixels. The products stay within a byte: 99 * 2 is 198 and
  // 63 * 3 is 189. The padding columns 96 to 99 are filled too, so reading them as image data
  // would be noticed.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < S; ++x) px[static_cast<size_t>(y) * S + x] = 0x7F000000u | (x * 2u) << 16 | (y * 3u) << 8 | ((x ^ y) & 0xFF);
  ASSERT_EQ(win_.PutRect(px.data(), W, H, S, 0, 0, W, H), K_OK);
  // Then only one rectangle of a changed image, reaching past the image's edge (it is clipped).
  for (int y = 10; y < H; ++y)
    for (int x = 20; x < W; ++x) px[static_cast<size_t>(y) * S + x] = 0xFF00FF00u | static_cast<uint32_t>(x + y);
  ASSERT_EQ(win_.PutRect(px.data(), W, H, S, 20, 10, W + 50, H + 50), K_OK);
  // The screenshot is taken outside this connection and would miss requests still waiting in its
  // output buffer.
  win_.Flush();
  std::string rgb;
  ASSERT_TRUE(qx7test::screenshot_rgb(display_, 200, 150, W, H, &rgb));
  // The comparison is with px as it stands after both calls: rows 0 to 9 and columns 0 to 19 must
  // have survived from the first one, the rest must come from the second. The top byte differs
  // between the two patterns and is not compared.
  int wrong = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint32_t c = px[static_cast<size_t>(y) * S + x];
      // The screenshot is packed, three bytes a pixel and W pixels a row without padding: pixel
      // 20,10 starts at (10 * 96 + 20) * 3 = 2940.
      const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * W + x) * 3;
      if (p[0] != ((c >> 16) & 0xFF) || p[1] != ((c >> 8) & 0xFF) || p[2] != (c & 0xFF)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Missing pixels are a bad argument while the window exists; after Destroy even good pixels give
  // K_UNSUPPORTED.
  EXPECT_EQ(win_.PutRect(nullptr, W, H, S, 0, 0, W, H), K_BADARG);
  win_.Destroy();
  EXPECT_EQ(win_.PutRect(px.data(), W, H, S, 0, 0, W, H), K_UNSUPPORTED);
}

// Sends the window manager's close request the way a window manager does.
void send_delete_window(const std::string& display, unsigned long window) {
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = window;
  m.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  m.format = 32;
  m.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  m.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client selected.
  XSendEvent(d, window, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
  // Closing the display also sends what is still buffered, so no separate flush is needed.
  XCloseDisplay(d);
}

TEST_F(XwinWindow, DeleteWindowRequestIsTheCloseMessage) {
  Open(10, 10, 100, 80, XWS_CAPTION | XWS_SYSMENU);
  send_delete_window(display_, win_.WindowId());
  xwin_message m;
  EXPECT_TRUE(poll_until([&] { return Next(&m, XWM_CLOSE); }, 5ms, 10s));
}

TEST_F(XwinWindow, MinimizedWindowReportsNoSizeUntilRestored) {
  Open(10, 10, 200, 100, XWS_CAPTION | XWS_THICKFRAME);
  Display* d = XOpenDisplay(display_.c_str());
  ASSERT_NE(d, nullptr);
  // What a window manager does when it minimizes: the window is unmapped; then it is resized.
  XUnmapWindow(d, win_.WindowId());
  XSync(d, False);
  // The queue is drained in each poll before the question is put, so that an unmap waiting there
  // is taken in first.
  ASSERT_TRUE(poll_until([&] { xwin_message m; Next(&m, XWM_NONE); return win_.IsIconic(); }, 5ms, 10s));
  XResizeWindow(d, win_.WindowId(), 300, 150);
  XSync(d, False);
  // The absence of a message cannot be polled for; the pause gives the resize time to arrive, so
  // that a size message wrongly made from it would be found below.
  std::this_thread::sleep_for(200ms);
  seen_.clear();
  xwin_message m;
  EXPECT_FALSE(Next(&m, XWM_SIZE));
  XMapWindow(d, win_.WindowId());
  XSync(d, False);
  ASSERT_TRUE(poll_until([&] { return Next(&m, XWM_SIZE); }, 5ms, 10s));
  // The size set while the window was hidden, 300 by 150, is delivered once it is mapped again,
  // not the 200 by 100 it was created with.
  EXPECT_EQ(m.width, 300);
  EXPECT_EQ(m.height, 150);
  EXPECT_FALSE(win_.IsIconic());
  // A resize of the shown window is reported at once.
  XResizeWindow(d, win_.WindowId(), 320, 160);
  XSync(d, False);
  ASSERT_TRUE(poll_until([&] { return Next(&m, XWM_SIZE); }, 5ms, 10s));
  EXPECT_EQ(m.width, 320);
  XCloseDisplay(d);
}

// What a window manager does when it maximizes or restores: it rewrites _NET_WM_STATE on the window.
void set_wm_state(Display* d, unsigned long window, const std::vector<const char*>& states) {
  // For format 32 Xlib reads an array of longs, and Atom is an unsigned long, so the vector can be
  // handed over as it is.
  std::vector<Atom> atoms;
  for (const char* name : states) atoms.push_back(XInternAtom(d, name, False));
  const Atom property = XInternAtom(d, "_NET_WM_STATE", False);
  // Deleting the property reaches the window as a different kind of property change than a new
  // value does, so the empty list covers a case of its own.
  if (states.empty())
    XDeleteProperty(d, window, property);
  else
    XChangeProperty(d, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
  XSync(d, False);
}

TEST_F(XwinWindow, MaximizedStateFollowsTheWindowManagerWithoutAskingTheServerEachTime) {
  Open(10, 10, 200, 100, XWS_CAPTION | XWS_THICKFRAME);
  Display* d = XOpenDisplay(display_.c_str());
  ASSERT_NE(d, nullptr);
  xwin_message m;
  Next(&m, XWM_NONE);
  // This first question may still cost a request, so the serial is noted only after it.
  EXPECT_FALSE(win_.IsZoomed());
  // Once known, the state is answered from what the window was told: no request, however often asked.
  const unsigned long before = win_.NextRequestSerial();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(win_.IsZoomed());
  // The serial grows with each request on the connection, so an unchanged number proves that ten
  // questions sent nothing.
  EXPECT_EQ(win_.NextRequestSerial(), before);

  const char* vert = "_NET_WM_STATE_MAXIMIZED_VERT";
  const char* horz = "_NET_WM_STATE_MAXIMIZED_HORZ";
  struct step {
    std::vector<const char*> states;
    bool zoomed;
  };
  // Both directions are needed, in either order and with other states beside them. The expected
  // value flips from one step to the next, so a stale answer cannot pass.
  const step steps[] = {
      {{vert, horz}, true},
      {{vert}, false},                       // only tall is not maximized
      {{"_NET_WM_STATE_ABOVE", horz, vert}, true},
      {{}, false},                           // the property deleted
      {{horz, vert}, true},
  };
  for (const step& s : steps) {
    set_wm_state(d, win_.WindowId(), s.states);
    EXPECT_TRUE(poll_until([&] { Next(&m, XWM_NONE); return win_.IsZoomed() == s.zoomed; }, 5ms, 10s))
        << s.states.size() << " states";
    // The poll above has already taken the change in, so asking again must not reach the server.
    const unsigned long known = win_.NextRequestSerial();
    EXPECT_EQ(win_.IsZoomed(), s.zoomed);
    EXPECT_EQ(win_.NextRequestSerial(), known);
  }
  XCloseDisplay(d);
}

TEST_F(XwinWindow, WindowMadeMaximizedReportsItWithoutAWindowManager) {
  // Nothing rewrites the window's state here, so the answer has to come from the style given at
  // creation. Open also checks that the size is still the 200 by 100 asked for.
  Open(10, 10, 200, 100, XWS_CAPTION | XWS_THICKFRAME | XWS_MAXIMIZE);
  xwin_message m;
  Next(&m, XWM_NONE);
  EXPECT_TRUE(win_.IsZoomed());
  win_.Destroy();
  EXPECT_FALSE(win_.IsZoomed());
}

TEST_F(XwinWindow, TimerMessagesCarryTheIdAndDoNotPileUp) {
  Open(10, 10, 100, 80, XWS_CAPTION);
  xwin_message m;
  // Messages left over from opening are thrown away, so that the count below starts from an empty
  // queue.
  while (win_.PeekMessage(&m)) {
  }
  win_.SetTimer(275, 100);
  // Four periods of 100 ms pass unread, yet one message is expected: ticks that nobody has taken
  // are merged into a single pending one.
  std::this_thread::sleep_for(450ms);
  int timers = 0;
  while (win_.PeekMessage(&m)) {
    if (m.message == XWM_TIMER) {
      ++timers;
      EXPECT_EQ(m.value, 275);
    }
  }
  EXPECT_EQ(timers, 1);
  win_.KillTimer(275);
  // Longer than one period, so a timer that was still running would have ticked again.
  std::this_thread::sleep_for(150ms);
  while (win_.PeekMessage(&m)) EXPECT_NE(m.message, XWM_TIMER);
}

TEST_F(XwinWindow, DialogModeOnlyRepaints) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open(50, 50, 200, 100, XWS_CAPTION);
  xwin_message m;
  while (win_.PeekMessage(&m)) {
  }
  win_.SetDialogMode(true);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "100", "100", "click", "1", "key", "Return"}), 0);
  Display* d = XOpenDisplay(display_.c_str());
  ASSERT_NE(d, nullptr);
  // The last argument asks the server for an exposure of the cleared area, which is how a repaint
  // is provoked from outside.
  XClearArea(d, win_.WindowId(), 0, 0, 10, 10, True);
  XClearArea(d, win_.WindowId(), 20, 20, 10, 10, True);
  XSync(d, False);
  XCloseDisplay(d);
  int paints = 0;
  EXPECT_TRUE(poll_until([&] { win_.ServeRepaints([&] { ++paints; }); return paints > 0; }, 5ms, 10s));
  // The click and the Return typed in dialog mode must have been discarded, not held back for
  // later. The empty queue also means the button message awaited below stems from the second
  // click.
  EXPECT_FALSE(win_.PeekMessage(&m));
  win_.SetDialogMode(false);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "click", "1"}), 0);
  EXPECT_TRUE(poll_until([&] { return Next(&m, XWM_BUTTONUP); }, 5ms, 10s));
}

TEST_F(XwinWindow, DroppedFilesArriveOnePathEach) {
  Open(300, 200, 300, 200, XWS_CAPTION | XWS_THICKFRAME);
  std::string dir = qx7test::output_dir("xwindow");
  // The blank and the non-ASCII bytes force percent escapes in the URIs, %20 and %C3%B6 among
  // them, so the paths match only if they are decoded again.
  const std::string a = dir + "/with blank.txt";
  const std::string b = dir + "/n\xC3\xB6n-\xE6\x97\xA5.txt";
  ASSERT_TRUE(qx7test::write_file(a, "a"));
  ASSERT_TRUE(qx7test::write_file(b, "b"));
  std::string body = "file://" + percent_encode(a) + "\r\nfile://" + percent_encode(b) + "\r\n";
  drag_result result;
  // The source needs its own thread: it waits for the target's replies, and those come about while
  // this thread keeps calling PeekMessage.
  std::thread source([&] { result = drag_and_drop(display_, win_.WindowId(), 350, 260, "text/uri-list", body); });
  std::vector<xwin_message> drops;
  poll_until(
      [&] {
        xwin_message m;
        while (win_.PeekMessage(&m)) {
          if (m.message == XWM_DROPFILE) drops.push_back(m);
        }
        return drops.size() >= 2 && result.finished;
      },
      5ms, 15s);
  // The join ends the source's writes to result before the fields are checked.
  source.join();
  EXPECT_TRUE(result.status_accepted);
  EXPECT_TRUE(result.finished_accepted);
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[0].path, a);
  EXPECT_EQ(drops[1].path, b);
  // The drop at 350,260 on the screen less the window's origin 300,200 gives 50,60.
  EXPECT_EQ(drops[0].x, 50);  // the drop point in client coordinates
  EXPECT_EQ(drops[0].y, 60);

  // A drag of plain text is refused and drops nothing.
  std::thread text_source([&] { result = drag_and_drop(display_, win_.WindowId(), 350, 260, "text/plain", "hello"); });
  std::this_thread::sleep_for(50ms);
  // The polled function returns false on purpose, so the loop runs its full second, serving the
  // drag while it checks that no message is a drop.
  poll_until([&] { xwin_message m; while (win_.PeekMessage(&m)) EXPECT_NE(m.message, XWM_DROPFILE); return false; },
             5ms, 1s);
  text_source.join();
  EXPECT_FALSE(result.status_accepted);
}

TEST(XwinNoDisplay, ConnectingFailsWithAMessage) {
  qx7test::env_guard env;
  env.set("DISPLAY", nullptr);
  xwin_window w;
  // Without a display name Connect falls back on the environment, and its error has to name what
  // was missing or could not be reached.
  std::string error;
  EXPECT_EQ(w.Connect(&error), K_FAIL);
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
  // Create on an unconnected window must report failure instead of touching a display that is not
  // there.
  EXPECT_EQ(w.Create("x", 0, 0, 10, 10, 0, &error), K_FAIL);
  // A display that no server serves.
  env.set("DISPLAY", ":4097");
  EXPECT_EQ(w.Connect(&error), K_FAIL);
  EXPECT_NE(error.find(":4097"), std::string::npos) << error;
  xwin_message m;
  EXPECT_FALSE(w.PeekMessage(&m));
}

}  // namespace

namespace {

TEST(XwinLostServer, ABrokenConnectionAsksToCloseAndTheProcessGoesOn) {
  if (!qx7test::have_tool("Xvfb")) GTEST_SKIP() << "no Xvfb";
  // A server of its own, because the test stops it midway.
  qx7test::xvfb_server server;
  std::string error;
  ASSERT_TRUE(server.Start(640, 480, &error)) << error;
  xwin_window w;
  ASSERT_EQ(w.Connect(&error, server.display().c_str()), K_OK) << error;
  ASSERT_EQ(w.Create("t", 0, 0, 100, 100, XWS_CAPTION, &error), K_OK) << error;
  // By default Xlib ends the whole process when its connection breaks, so reaching the checks
  // below already shows that the window layer prevents this.
  server.Stop();
  xwin_message m;
  bool closed = poll_until(
      [&] {
        while (w.PeekMessage(&m)) {
          // The loss arrives as an ordinary close message, so a caller's normal way of closing
          // covers it too.
          if (m.message == XWM_CLOSE) return true;
        }
        return false;
      },
      std::chrono::milliseconds(5), std::chrono::seconds(10));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(w.ConnectionLost());
  // After the loss these calls merely have to return; what PutRect reports is deliberately left
  // unchecked.
  std::vector<uint32_t> px(100 * 100);
  (void)w.PutRect(px.data(), 100, 100, 100, 0, 0, 100, 100);
  w.Flush();
  w.Disconnect();
}

}  // namespace
