// guiwin and guifltk as screens under a private Xvfb (1280 × 1024, no window manager): the window over
// the middle three quarters with its title, xdotool input reaching a gadget as each back-end's tables
// say, the window's pixels equal to what the test back-end presents for the same tree (also after a
// resize), guiwin's XDND drops, a second OpenWindow, and the loops' ends (guiwin's when the screen
// stops, guifltk's when the screen is destroyed under it). The window loop runs on a thread that serves the kernel's
// main-thread post, as the program's main thread does.
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kernel/kernel.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/tests/backend_window.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/grafix/backends/xlib/tests/xdnd_source.h"
#include "plugin/grafix/tests/testgui_fixture.h"
#include "sos/ktext/kpoll.h"
#include "sos/vekpix/platform/specialfolders.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"
#include "tests/support/xvfbserver.h"

namespace {

using namespace std::chrono_literals;
using gtest_testgui::t_rec;

// A recording gadget that paints rows of a gradient, so that a misplaced or stale pixel shows; it
// takes every event, and records a dropped file's path.
class t_paint : public t_rec {
 public:
  kresult DrawBackground(gui*) override {
    gfxrect r;
    (void)GetRect(&r);
    for (int32_t y = 0; y < r.Height(); y++) {
      const argb c = 0xFF000000u | static_cast<argb>((y * 3 + seed) & 0xFF) << 16 |
                     static_cast<argb>((y * 7) & 0xFF) << 8 | static_cast<argb>((seed * 5 + y) & 0xFF);
      gfxrect row(0, y, r.Width(), y + 1);
      (void)FillRectWith(c, &row);
    }
    return K_OK;
  }
  kresult OnEvent(gui* g, guievent_record* e) override {
    if (e->type == GE_FILE_DROPPED) paths.emplace_back(e->DroppedPath());
    if (e->type == GE_MOUSE_DOWN && on_press) on_press(g);
    return t_rec::OnEvent(g, e);
  }
  int32_t seed = 0;
  std::vector<std::string> paths;
  std::function<void(gui*)> on_press;  // runs on the window loop's thread, under the gui lock
};

void register_once() {
  static bool done = [] {
    gtest_testgui::register_classes();
    const bool paint = register_class("t_paint", "t_rec", [] { return static_cast<object*>(new t_paint()); });
    return paint && register_guiwin_class() && register_guifltk_class();
  }();
  ASSERT_TRUE(done);
}

// A screen of the class with the tree: a root gadget and two painted children that take every event.
struct tree {
  a_ref screen_ref{A_REF_HERE};
  a_ref root_ref{A_REF_HERE};
  gui* g = nullptr;
  t_paint* root = nullptr;
  t_paint* pad = nullptr;
  std::vector<std::string> log;

  void build(const char* cls) {
    ASSERT_EQ(screen_ref.Construct(cls, cls, 0, A_REF_HERE), K_OK);
    ASSERT_EQ(root_ref.Construct("t_paint", "root", 0, A_REF_HERE), K_OK);
    g = dynamic_cast<gui*>(screen_ref.member);
    root = dynamic_cast<t_paint*>(root_ref.member);
    ASSERT_TRUE(g && root);
    root->log = &log;
    (void)root->SetText("root");
    ASSERT_EQ(g->SetApplication(root), K_OK);
    // No pointer sprite: where the X pointer last was is not part of the comparison.
    g->ShowMousePointer(false);
    pad = dynamic_cast<t_paint*>(root->CreateChild(g, "t_paint", "pad"));
    ASSERT_NE(pad, nullptr);
    pad->log = &log;
    pad->takes_events = true;
    pad->seed = 77;
    (void)pad->SetText("pad");
    (void)pad->SetSize(300, 200);
    (void)pad->MoveTo(40, 30);
  }
  // The tree is taken apart under the gui lock (a window loop may still dispatch); the screen is
  // let go outside it.
  void release() {
    if (g) {
      scopedlock lock(&g->GuiLock());
      if (root) (void)root->RemoveAllChildren();
      g->ClearHoverList();
      g->ClearRedrawList();
    }
    (void)root_ref.Release();
    (void)screen_ref.Release();
    g = nullptr;
    root = nullptr;
    pad = nullptr;
  }
};

class GuiBackends : public qx7test::xvfb_suite<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    register_once();
    t_.build(GetParam());
  }
  void TearDown() override {
    Close();
    t_.release();
  }
  bool IsGuiwin() const { return std::string(GetParam()) == "guiwin"; }

  unsigned long WindowId() { return backend_window_id(t_.g); }

  // Opens the window and serves the main-thread post on a thread of its own, until the first size
  // change has sized the screen.
  void Open() {
    ASSERT_EQ(t_.g->OpenWindow(), K_OK);
    EXPECT_EQ(t_.g->OpenWindow(), K_ISOPEN);  // its loop is posted, or runs
    serving_ = std::thread([this] {
      loop_thread_id_.store(static_cast<int64_t>(gettid()));
      (void)get_kernel()->ServeMainThread();
    });
    // Without a window manager, the keyboard follows the pointer.
    ASSERT_TRUE(poll_until([&] { return WindowId() != 0; }, 5ms, 10s));
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "600", "500"}), 0);
    ASSERT_TRUE(poll_until(
        [&] {
          scopedlock lock(&t_.g->GuiLock());
          return t_.g->Width() == 960 && t_.g->Height() == 768;
        },
        5ms, 10s));
  }

  // Ends the window loop: guiwin's when the screen stops, guifltk's when the screen is destroyed.
  void Close() {
    if (!serving_.joinable()) return;
    if (IsGuiwin()) {
      {
        scopedlock lock(&t_.g->GuiLock());
        (void)t_.g->Stop();
      }
    } else {
      t_.release();
    }
    serving_.join();
  }

  // Runs xdotool, then Escape as an end mark, and gives what reached the pad in between, without
  // pointer moves and paints.
  std::vector<std::string> Input(const std::vector<std::string>& args) {
    {
      scopedlock lock(&t_.g->GuiLock());
      t_.log.clear();
    }
    SendWithEndMark(args);
    std::vector<std::string> out;
    const std::string end = "pad:E8:1@";
    const bool done = poll_until(
        [&] {
          scopedlock lock(&t_.g->GuiLock());
          for (const std::string& e : t_.log)
            if (e.rfind(end, 0) == 0) return true;
          return false;
        },
        5ms, 10s);
    EXPECT_TRUE(done) << "the end mark never came";
    scopedlock lock(&t_.g->GuiLock());
    for (const std::string& e : t_.log) {
      if (e.rfind(end, 0) == 0) break;
      if (e.rfind("pad:E", 0) != 0) continue;
      const std::string what = e.substr(5, e.find('@') - 5);
      if (what.rfind("1:", 0) == 0 || what.rfind("0:", 0) == 0) continue;  // moves, paints
      out.push_back(what);
    }
    return out;
  }

  // The window's pixels on the root window against what the test back-end presents for the same tree
  // at the same size: the count of differing pixels.
  int Differences(int32_t w, int32_t h) {
    tree ref;
    ref.build("testgui");
    auto* tg = dynamic_cast<testgui*>(ref.g);
    EXPECT_NE(tg, nullptr);
    if (!tg) return -1;
    tg->Play(guievent_record(GE_UI_DIMS, w, h, 0));
    std::string rgb;
    EXPECT_TRUE(qx7test::screenshot_rgb(display_, 160, 128, w, h, &rgb));
    int differ = rgb.size() == static_cast<size_t>(w) * h * 3 ? 0 : -1;
    const pixelimage& shown = tg->Shown();
    for (int32_t y = 0; differ >= 0 && y < h; y++)
      for (int32_t x = 0; x < w; x++) {
        const argb p = shown.Row(y)[x];
        const size_t at = (static_cast<size_t>(y) * w + x) * 3;
        if (static_cast<uint8_t>(rgb[at]) != ((p >> 16) & 0xFF) || static_cast<uint8_t>(rgb[at + 1]) != ((p >> 8) & 0xFF) ||
            static_cast<uint8_t>(rgb[at + 2]) != (p & 0xFF))
          differ++;
      }
    ref.release();
    return differ;
  }

  // How often the window loop's thread has gone to sleep and been woken so far.
  int64_t LoopSleeps() {
    std::ifstream status("/proc/self/task/" + std::to_string(loop_thread_id_.load()) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + line.find(':') + 1);
    return -1;
  }

  tree t_;
  std::thread serving_;
  std::atomic<int64_t> loop_thread_id_{0};
};

TEST_P(GuiBackends, OpensOneWindowOverTheMiddleThreeQuartersWithItsTitle) {
  Open();
  qx7test::x_window_info info;
  ASSERT_TRUE(qx7test::window_info(display_, WindowId(), &info));
  EXPECT_EQ(info.x, 160);
  EXPECT_EQ(info.y, 128);
  EXPECT_EQ(info.width, 960);
  EXPECT_EQ(info.height, 768);
  EXPECT_EQ(info.name, "vek gui v0.960");  // the version text of the screen's "GUIApp"
  // A later title reaches the caption.
  ASSERT_EQ(t_.g->SetTitle("second title"), K_OK);
  EXPECT_TRUE(poll_until(
      [&] { return qx7test::window_info(display_, WindowId(), &info) && info.name == "second title"; }, 20ms, 5s));
  std::string found;
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "search", "--name", "^second title$"}, &found), 0);
  EXPECT_EQ(found, std::to_string(WindowId()) + "\n");  // one window
}

TEST_P(GuiBackends, AnIdleLoopSleepsUntilItsTickYetTakesATitleAndItsEnd) {
  Open();
  // Nothing happens: the loop wakes for its ticks (twice a second), not every 10 ms (guiwin's look,
  // about 100 times a second) or 100 ms (guifltk's, about 10 times). The fewest wakes in one second of
  // four are counted: a burst the loop has to take (the X server's late notices on a loaded machine, a
  // sanitizer's slowness) spoils a second, not each of them, while a loop that looks on a short period
  // wakes as often in every second.
  ASSERT_TRUE(settle_screen(t_.g));
  int64_t fewest = std::numeric_limits<int64_t>::max();
  for (int second = 0; second < 4; second++) {
    const int64_t before = LoopSleeps();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(1s);
    fewest = std::min(fewest, LoopSleeps() - before);
  }
  EXPECT_LT(fewest, 6);
  // What another thread asks of the sleeping loop still happens: a title, then the end (guiwin's
  // stop, guifltk's screen going away; Close joins the loop's thread).
  ASSERT_EQ(t_.g->SetTitle("woken title"), K_OK);
  qx7test::x_window_info info;
  EXPECT_TRUE(poll_until(
      [&] { return qx7test::window_info(display_, WindowId(), &info) && info.name == "woken title"; }, 5ms, 5s));
  Close();
}

TEST_P(GuiBackends, KeysClicksAndWheelReachTheGadgetAsTheTablesSay) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open();
  // The pointer over the pad: (160 + 40 + 100, 128 + 30 + 50).
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "300", "208"}), 0);
  using v = std::vector<std::string>;
  struct row {
    v args;
    v guiwin;   // "type:value" as the pad saw it
    v guifltk;
  };
  // Key presses (type 9) only set key-down entries: the dispatcher delivers releases (8) and
  // characters (4).
  const row rows[] = {
      {{"key", "shift"}, {}, {"8:3"}},                        // guiwin keeps only its key-down entry
      {{"key", "a"}, {"4:97"}, {"4:97"}},
      {{"key", "Return"}, {"8:5"}, {"8:5"}},
      {{"key", "F5"}, {"8:22"}, {"8:22"}},
      {{"key", "Up", "Down", "Left", "Right"}, {"8:10", "8:11", "8:12", "8:13"}, {"8:10", "8:11", "8:12", "8:13"}},
      {{"click", "1"}, {"2:0", "3:0"}, {"2:0", "3:0"}},
      {{"click", "3"}, {"2:0", "3:0"}, {"2:0", "3:0"}},
      {{"click", "2"}, {}, {"2:0", "3:0"}},                   // guiwin passes no middle button on
      {{"click", "5"}, {"10:-120"}, {"10:-120"}},             // a notch towards the user
  };
  for (const row& r : rows) EXPECT_EQ(Input(r.args), IsGuiwin() ? r.guiwin : r.guifltk) << r.args.back();
  // Keypad 7 and "." with NumLock on: guiwin also types their characters.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "Num_Lock"}), 0);
  EXPECT_EQ(Input({"key", "KP_7"}), IsGuiwin() ? v({"4:55", "8:37"}) : v({"8:37"}));
  EXPECT_EQ(Input({"key", "KP_Decimal"}), IsGuiwin() ? v({"4:46", "8:44"}) : v({"8:44"}));
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "key", "Num_Lock"}), 0);
  // SHIFT held: the screen knows it; let go, it does not.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "keydown", "shift"}), 0);
  EXPECT_TRUE(poll_until([&] { return t_.g->IsShiftDown(); }, 5ms, 5s));
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "keyup", "shift"}), 0);
  EXPECT_TRUE(poll_until([&] { return !t_.g->IsShiftDown(); }, 5ms, 5s));
}

TEST_P(GuiBackends, ModifiersTheWindowNeverSawCountFromTheNextPointerEvent) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open();
  auto x = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
  };
  // Shift and Ctrl go down with the pointer outside the window (the keyboard follows the pointer):
  // the window sees no key, then a click over the pad brings the state with it.
  x({"mousemove", "5", "5", "keydown", "shift", "keydown", "ctrl"});
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(t_.g->IsShiftDown());
  x({"mousemove", "300", "208", "click", "1"});
  EXPECT_TRUE(poll_until([&] { return t_.g->IsShiftDown() && t_.g->IsCtrlDown(); }, 5ms, 5s));
  EXPECT_FALSE(t_.g->IsAltDown());
  // Let go outside, the pointer back in: the next move says so.
  x({"mousemove", "5", "5", "keyup", "ctrl", "keyup", "shift", "mousemove", "300", "210"});
  EXPECT_TRUE(poll_until([&] { return !t_.g->IsShiftDown() && !t_.g->IsCtrlDown(); }, 5ms, 5s));
}

TEST_P(GuiBackends, ADragLetGoBeyondTheWindowEndsAtItsGadget) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  Open();
  {
    // The pad is dragged as a gadget that moves itself: the screen captures the pointer for it.
    scopedlock lock(&t_.g->GuiLock());
    t_.pad->takes_events = false;
    t_.pad->moves_itself = true;
    t_.pad->SetFlags(FBIT_DRAGGABLE, true);
  }
  // Pressed over the pad, let go beyond the window's corner: the window keeps the pointer while the
  // button is held, so the release still ends the drag at the pad.
  (void)Input({"mousemove", "300", "208", "mousedown", "1", "mousemove", "250", "180", "mousemove", "5", "5",
               "mouseup", "1", "mousemove", "300", "208"});
  scopedlock lock(&t_.g->GuiLock());
  bool pressed = false, released = false;
  for (const std::string& e : t_.log) {
    if (e.rfind("pad:M2@", 0) == 0) pressed = true;
    if (e.rfind("pad:M3@", 0) == 0) released = true;
  }
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(released);
  EXPECT_FALSE(t_.g->IsDragging());
}

TEST_P(GuiBackends, TheWindowShowsWhatTheTestBackEndPresentsAlsoAfterAResize) {
  if (!qx7test::have_tool("import") || !qx7test::have_tool("xdotool")) GTEST_SKIP() << "tools missing";
  Open();
  // Park the pointer outside the window, and let the ticks settle.
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "5", "5"}), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Differences(960, 768), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "windowsize", std::to_string(WindowId()), "640", "480"}), 0);
  ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "300", "300", "mousemove", "5", "5"}), 0);
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&t_.g->GuiLock());
        return t_.g->Width() == 640 && t_.g->Height() == 480;
      },
      5ms, 10s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Differences(640, 480), 0);
}

TEST_P(GuiBackends, GuiwinDropsTwoFilesAsTwoEventsEachWithItsPath) {
  if (!IsGuiwin()) GTEST_SKIP() << "guifltk takes no drops";
  Open();
  const std::string dir = qx7test::output_dir("gui_backends");
  const std::string a = dir + "/with blank.txt";
  const std::string b = dir + "/n\xC3\xB6n-\xE6\x97\xA5.txt";
  ASSERT_TRUE(qx7test::write_file(a, "a"));
  ASSERT_TRUE(qx7test::write_file(b, "b"));
  const std::string body =
      "file://" + qx7test::percent_encode(a) + "\r\nfile://" + qx7test::percent_encode(b) + "\r\n";
  // Dropped over the pad.
  const qx7test::drag_result r = qx7test::drag_and_drop(display_, WindowId(), 300, 208, "text/uri-list", body);
  EXPECT_TRUE(r.finished_accepted);
  ASSERT_TRUE(poll_until(
      [&] {
        scopedlock lock(&t_.g->GuiLock());
        return t_.pad->paths.size() >= 2;
      },
      5ms, 10s));
  scopedlock lock(&t_.g->GuiLock());
  EXPECT_EQ(t_.pad->paths, std::vector<std::string>({a, b}));
}

// A file chooser opened from a click, as the editor's Open page and "browse..." open it: every answer
// reaches the caller and takes the chooser off the screen, and the window goes on taking clicks. A name
// typed over the selected one is the name typed: a relative one taken in the folder the chooser shows
// (which is not the program's working folder), an absolute one as it is, typed fast or slowly, and one
// starting with "~/" in the home folder. Return on a folder's name shows that folder.
TEST_P(GuiBackends, AFileChooserOpenedFromAClickClosesOnEveryAnswer) {
  if (!qx7test::have_tool("xdotool")) GTEST_SKIP() << "xdotool missing";
  const std::string dir = qx7test::output_dir("gui_backends") + "/chooser_" + GetParam();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string clip = dir + "/clip.avi";
  ASSERT_TRUE(qx7test::write_file(clip, "a"));
  // A folder the chooser does not show, and the home folder (ending with "/").
  const std::string other = qx7test::output_dir("gui_backends") + "/chooser_other_" + GetParam();
  std::filesystem::create_directories(other);
  std::string home;
  ASSERT_TRUE(home_folder(&home));
  std::mutex answers_lock;
  std::vector<std::string> answers;
  auto choose = [&](gui* g) {
    kstring out;
    const kresult r = g->ChooseFileToOpen("pick a clip", clip.c_str(), nullptr, &out);
    std::lock_guard<std::mutex> hold(answers_lock);
    answers.push_back(r == K_OK ? std::string(out.GetText()) : "cancelled");
  };
  auto press_opens_chooser = [&](bool on) {
    scopedlock lock(&t_.g->GuiLock());
    t_.pad->on_press = on ? std::function<void(gui*)>(choose) : nullptr;
  };
  Open();
  auto visible = [&] {
    return qx7test::run_x_tool(display_, {"xdotool", "search", "--onlyvisible", "--name", "^pick a clip$"}) == 0;
  };
  struct answer {
    const char* name;
    // The hand's xdotool calls, each a point in the chooser and what the hand does there (xdotool types
    // every word after "type": what comes after typing is a call of its own).
    std::vector<std::vector<std::string>> hand;
    std::string chosen;  // "cancelled" for none
  };
  ASSERT_NE(std::filesystem::current_path().string(), dir);
  // Where the parts of FLTK's 490 × 380 chooser lie: OK and Cancel at the foot, the file's row the
  // second of the list ("../" is the first).
  const answer all[] = {
      {"Cancel", {{"440", "356", "click", "1"}}, "cancelled"},
      {"Escape", {{"200", "200", "key", "Escape"}}, "cancelled"},
      {"OK", {{"368", "356", "click", "1"}}, clip},
      {"Return", {{"200", "200", "key", "Return"}}, clip},
      {"list", {{"60", "72", "click", "--repeat", "2", "1"}}, clip},
      {"typed, OK", {{"368", "356", "key", "ctrl+a", "type", "out.avi"}, {"368", "356", "click", "1"}}, dir + "/out.avi"},
      {"typed, Return", {{"200", "200", "key", "ctrl+a", "type", "sub/take 2.avi"}, {"200", "200", "key", "Return"}},
       dir + "/sub/take 2.avi"},
      {"absolute, fast, OK",
       {{"368", "356", "key", "ctrl+a", "type", "--delay", "0", other + "/a.avi"}, {"368", "356", "click", "1"}},
       other + "/a.avi"},
      {"absolute, slowly, Return",
       {{"200", "200", "key", "ctrl+a", "type", "--delay", "120", other + "/b.avi"}, {"200", "200", "key", "Return"}},
       other + "/b.avi"},
      {"home, OK", {{"368", "356", "key", "ctrl+a", "type", "~/c.avi"}, {"368", "356", "click", "1"}}, home + "c.avi"},
      {"folder, Return, then a name",
       {{"200", "200", "key", "ctrl+a", "type", "--delay", "0", other}, {"200", "200", "key", "Return"},
        {"200", "200", "key", "ctrl+a", "type", "d.avi"}, {"200", "200", "key", "Return"}},
       other + "/d.avi"},
  };
  for (const answer& a : all) {
    SCOPED_TRACE(a.name);
    {
      std::lock_guard<std::mutex> hold(answers_lock);
      answers.clear();
    }
    press_opens_chooser(true);
    ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "300", "208", "click", "1"}), 0);
    ASSERT_TRUE(poll_until(visible, 20ms, 10s)) << "no chooser came";
    // A hand that comes the moment the chooser maps can come before it takes input: it is tried again
    // until the chooser has answered.
    const std::vector<std::string> at_chooser = {"xdotool", "search",    "--onlyvisible", "--name",
                                                 "^pick a clip$", "mousemove", "--window",     "%1"};
    const bool answered = poll_until(
        [&] {
          {
            std::lock_guard<std::mutex> hold(answers_lock);
            if (!answers.empty()) return true;
          }
          // The pointer goes to the point in the chooser, and the keys and clicks go through XTEST, as a
          // user's do, to the window under the pointer.
          for (const std::vector<std::string>& call : a.hand) {
            if (call.size() < 3) continue;
            std::vector<std::string> to = at_chooser;
            to.insert(to.end(), call.begin(), call.begin() + 2);
            std::vector<std::string> does = {"xdotool"};
            does.insert(does.end(), call.begin() + 2, call.end());
            if (qx7test::run_x_tool(display_, to) == 0) (void)qx7test::run_x_tool(display_, does);
          }
          std::this_thread::sleep_for(200ms);
          std::lock_guard<std::mutex> hold(answers_lock);
          return !answers.empty();
        },
        20ms, 10s);
    ASSERT_TRUE(answered) << "the chooser took no answer";
    {
      std::lock_guard<std::mutex> hold(answers_lock);
      EXPECT_EQ(answers, std::vector<std::string>({a.chosen}));
    }
    EXPECT_TRUE(poll_until([&] { return !visible(); }, 20ms, 5s)) << "the chooser stays on the screen";
    // The window takes the next click as before.
    press_opens_chooser(false);
    EXPECT_EQ(Input({"mousemove", "300", "208", "click", "1"}), std::vector<std::string>({"2:0", "3:0"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, GuiBackends, ::testing::Values("guiwin", "guifltk"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
