// The image viewer and the wave player as the program's application, in a real window under a private
// Xvfb (guiwin, no window manager): started with a file argument they fill the window with its content,
// and a click on Exit ends the program with status 0, also while an open of the file never returns.
// Every key the image viewer binds acts in the window of both back-ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/k_options.h"
#include "kernel/knamedlist.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/shells/tests/shells_fixture.h"
#include "sos/ktext/kpoll.h"
#include "tests/support/hang_guard.h"
#include "tests/support/qx7_program.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfb_suite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program's window: 960 × 768 at (160, 128) on a 1280 × 1024 screen.
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 768;

class ShellsWindow : public qx7test::xvfb_suite<> {
 protected:
  void SetUp() override {
    xvfb_suite::SetUp();
    if (IsSkipped()) return;
    if (!qx7test::have_tool("xdotool") || !qx7test::have_tool("import")) GTEST_SKIP() << "xdotool, import missing";
  }

  // A fresh folder of the test's files under the suite's output folder.
  static std::string FreshFolder(const std::string& name) {
    const std::string dir = qx7test::output_dir("shells_window") + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  static std::string FreshHome(const std::string& name) {
    const std::string home = qx7test::output_dir("shells_window") + "/" + name;
    fs::remove_all(home);
    fs::create_directories(home + "/Documents");
    return home;
  }

  // The rectangle of the content's part where the test back-end lays out the shell at the window's size
  // with the same file argument.
  static bool PartRect(const char* shell, const std::string& file, const char* part, gfxrect* r) {
    knamedlist* options = option_list();
    if (options->Set("arg1", file.c_str()) != K_OK) return false;
    shelltest::shell_screen s(shell, kWindowWidth, kWindowHeight);
    (void)options->RemoveName("arg1");
    gadget* g = s.app && s.app->GetContent() ? s.app->GetContent()->GetChildGadget(part) : nullptr;
    if (!g) return false;
    // As the window's first paint: laid out and drawn.
    (void)s.app->Layout(s.g);
    (void)s.app->Draw(s.g);
    (void)g->GetScreenRect(r);
    return r->Width() > 0 && r->Height() > 0;
  }

  static bool ExitCentre(const char* shell, const std::string& file, int* x, int* y) {
    gfxrect r;
    if (!PartRect(shell, file, "Exit", &r)) return false;
    *x = r.left + r.Width() / 2;
    *y = r.top + r.Height() / 2;
    return true;
  }

  // The centre of the window's pixels of the exit picture's red, found in a screenshot: the window's
  // own layout, where the test back-end's differs (this process lists test sound devices, whose
  // chooser takes room in the player's tool bar).
  bool ExitByColour(int* x, int* y) {
    std::string rgb;
    if (!qx7test::screenshot_rgb(display_, 160, 128, kWindowWidth, kWindowHeight, &rgb)) return false;
    long sx = 0, sy = 0, n = 0;
    for (int py = 0; py < kWindowHeight; py++)
      for (int px = 0; px < kWindowWidth; px++) {
        const size_t i = (static_cast<size_t>(py) * kWindowWidth + px) * 3;
        const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                  b = static_cast<unsigned char>(rgb[i + 2]);
        if (std::abs(r - 200) <= 4 && std::abs(g - 50) <= 4 && std::abs(b - 50) <= 4) {
          sx += px;
          sy += py;
          n++;
        }
      }
    if (n < 20) return false;
    *x = static_cast<int>(sx / n);
    *y = static_cast<int>(sy / n);
    return true;
  }

  void ClickAt(unsigned long window, int x, int y) {
    EXPECT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", "--window", std::to_string(window),
                                             std::to_string(x), std::to_string(y), "click", "1"}),
              0);
  }
};

TEST_F(ShellsWindow, ImageViewerShowsTheFolderAndExitEndsTheProgram) {
  const std::string dir = shelltest::picture_folder("shells_window");
  int ex = 0, ey = 0;
  ASSERT_TRUE(ExitCentre("kelvano", dir, &ex, &ey));
  const std::string home = FreshHome("kelvano");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "kelvano", dir});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek Kelvano v0.960-686", p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  // The folder's first picture, a.png (red), is shown somewhere in the window.
  std::string rgb;
  const bool shown = poll_until(
      [&] {
        if (!qx7test::screenshot_rgb(display_, 160, 128, kWindowWidth, kWindowHeight, &rgb)) return false;
        int red = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
          if (static_cast<unsigned char>(rgb[i]) > 200 && rgb[i + 1] == 0 && rgb[i + 2] == 0) red++;
        return red > 100;
      },
      100ms, 20s);
  EXPECT_TRUE(shown) << p.Output();
  ClickAt(window, ex, ey);
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), 0) << "Exit at " << ex << "," << ey << "\n" << p.Output();
}

TEST_F(ShellsWindow, WavePlayerAnalysesTheFileAndExitEndsTheProgram) {
  const std::string dir = FreshFolder("sound");
  const std::string wav = satest::python_wav(dir + "/tone.wav", 48000 * 2);
  const std::string home = FreshHome("durmela");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "durmela", wav});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek Durmela v0.960-686", p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  const bool analysed = poll_until(
      [&] {
        for (const auto& e : fs::directory_iterator(dir))
          if (e.path().extension() == ".qx7peek") return true;
        return false;
      },
      100ms, 20s);
  EXPECT_TRUE(analysed) << p.Output();
  int ex = 0, ey = 0;
  ASSERT_TRUE(poll_until([&] { return ExitByColour(&ex, &ey); }, 100ms, 10s)) << p.Output();
  ClickAt(window, ex, ey);
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), 0) << "Exit at " << ex << "," << ey << "\n" << p.Output();
}

// A film named on the command line that is a pipe whose writer comes late and leaves: the player reads it
// once, then waits for good in its next open of it. Exit still ends the program, with status 0.
TEST_F(ShellsWindow, WavePlayerExitEndsTheProgramWhileAnOpenNeverReturns) {
  const std::string dir = FreshFolder("late");
  // The writer's bytes: a fifth of a second of sound and small pictures, which the pipe holds whole (the
  // writer has left before the player reads on).
  const std::string film = satest::small_avi(dir + "/film.avi", 9600);
  std::string bytes;
  ASSERT_TRUE(qx7test::read_file(film, &bytes));
  ASSERT_LT(bytes.size(), 65536u);
  const std::string pipe = dir + "/late.avi";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string home = FreshHome("durmela_late");
  qx7test::program p(home, {"DISPLAY=" + display_}, {"-app", "durmela", pipe});
  ASSERT_TRUE(p.started());
  const unsigned long window = qx7test::find_window(display_, "vek Durmela v0.960-686", p, qx7test::hang_guard());
  ASSERT_NE(window, 0u) << p.Output();
  auto waits = [&] { return qx7test::threads_waiting_in_pipe_open(p.pid()) > 0 || p.Wait(0s) >= 0; };
  ASSERT_TRUE(poll_until(waits, 20ms, qx7test::hang_guard()) && p.Wait(0s) < 0) << p.Output();
  (void)qx7test::write_to_pipe(pipe, bytes);  // no reader of ours takes a pipe's sound: it may leave first
  // The writer has left; the next open of the pipe waits for good.
  ASSERT_TRUE(poll_until(waits, 20ms, qx7test::hang_guard()) && p.Wait(0s) < 0) << p.Output();
  int ex = 0, ey = 0;
  ASSERT_TRUE(poll_until([&] { return ExitByColour(&ex, &ey); }, 100ms, 10s)) << p.Output();
  ClickAt(window, ex, ey);
  EXPECT_EQ(p.Wait(qx7test::hang_guard()), 0) << "Exit at " << ex << "," << ey << "\n" << p.Output();
}

// Where a colour is found in a grab of the window: the box around its pixels and how many there are.
struct colour_box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, n = 0;
  int Width() const { return n ? x2 - x1 : 0; }
  int Height() const { return n ? y2 - y1 : 0; }
  bool operator==(const colour_box&) const = default;
};

colour_box find_colour(const std::string& rgb, unsigned char r, unsigned char g, unsigned char b) {
  colour_box box;
  for (int y = 0; y < kWindowHeight; y++)
    for (int x = 0; x < kWindowWidth; x++) {
      const size_t i = (static_cast<size_t>(y) * kWindowWidth + x) * 3;
      // Within 2 of each channel: the picture is blended over the view's background.
      if (std::abs(static_cast<unsigned char>(rgb[i]) - r) > 2 || std::abs(static_cast<unsigned char>(rgb[i + 1]) - g) > 2 ||
          std::abs(static_cast<unsigned char>(rgb[i + 2]) - b) > 2)
        continue;
      box.x1 = box.n ? std::min(box.x1, x) : x;
      box.y1 = box.n ? std::min(box.y1, y) : y;
      box.x2 = box.n ? std::max(box.x2, x + 1) : x + 1;
      box.y2 = box.n ? std::max(box.y2, y + 1) : y + 1;
      box.n++;
    }
  return box;
}

// What a grab shows of the folder's pictures: a.png red, b.png blue, c.png's magenta middle.
struct seen {
  colour_box red, blue, mark;
  std::string counter;  // the grab's pixels of the counter label
  bool Only(const colour_box& b) const {
    return b.n > 100 && (&b == &red || red.n == 0) && (&b == &blue || blue.n == 0) && (&b == &mark || mark.n == 0);
  }
};

TEST_F(ShellsWindow, EveryImageViewerKeyActsUnderBothBackEnds) {
  // Two small pictures, shown 1:1, and one larger than the window.
  const std::string dir = shelltest::picture_folder("shells_window_keys");
  ASSERT_EQ(qx7test::run_tool({"convert", "-size", "1200x900", "xc:cyan", "-fill", "magenta", "-draw",
                               "rectangle 400,300 799,599", dir + "/c.png"}),
            0);
  gfxrect canvas, counter;
  ASSERT_TRUE(PartRect("kelvano", dir, "Canvas", &canvas));
  ASSERT_TRUE(PartRect("kelvano", dir, "InfoLeft", &counter));
  using expect = std::function<bool(const seen& before, const seen& now, const seen& fit)>;
  const expect a = [](const seen&, const seen& s, const seen&) { return s.Only(s.red); };
  const expect b = [](const seen&, const seen& s, const seen&) { return s.Only(s.blue); };
  const expect c = [](const seen&, const seen& s, const seen&) { return s.Only(s.mark); };
  const expect wider = [](const seen& was, const seen& s, const seen&) { return s.mark.Width() > was.mark.Width(); };
  const expect narrower = [](const seen& was, const seen& s, const seen&) {
    return s.mark.n > 0 && s.mark.Width() < was.mark.Width();
  };
  const expect lower = [](const seen& was, const seen& s, const seen&) { return s.mark.y1 > was.mark.y1; };
  const expect higher = [](const seen& was, const seen& s, const seen&) { return s.mark.y1 < was.mark.y1; };
  const expect righter = [](const seen& was, const seen& s, const seen&) { return s.mark.x1 > was.mark.x1; };
  const expect lefter = [](const seen& was, const seen& s, const seen&) { return s.mark.x1 < was.mark.x1; };
  gfxrect dig;
  ASSERT_TRUE(PartRect("kelvano", dir, "Dig", &dig));
  struct press {
    std::vector<std::string> keys;  // xdotool key's arguments
    expect shown;
    bool counts = false;     // the counter label changes
    bool click_dig = false;  // instead of keys, a click on Dig
  };
  // In order, each from where the one before left the viewer.
  const std::vector<press> presses = {
      {{"Page_Down"}, b, true},
      {{"Tab"}, c, true},
      {{"Page_Up"}, b, true},
      {{"ctrl+h"}, a, true},
      {{"ctrl+j"}, b, true},
      {{"Home"}, a, true},
      {{"End"}, c, true},
      {{"braceleft"}, a, true},
      {{"braceright"}, c, true},
      {{"Home"}, a, true},
      {{"r"}, [](const seen&, const seen& s, const seen&) { return s.red.Width() == 30 && s.red.Height() == 40; }},
      {{"End"}, c, true},
      {{"i"}, wider},
      {{"plus"}, wider},
      {{"KP_Add"}, wider},
      {{"o"}, narrower},
      {{"minus"}, narrower},
      {{"KP_Subtract"}, narrower},
      // Panning moves a picture bigger than the view.
      {{"--repeat", "16", "i"}, wider},
      {{"Up"}, lower},
      {{"Down"}, higher},
      {{"Left"}, righter},
      {{"Right"}, lefter},
      {{"KP_Up"}, lower},
      {{"KP_Down"}, higher},
      {{"KP_Left"}, righter},
      {{"KP_Right"}, lefter},
      {{"F5"},
       [](const seen&, const seen& s, const seen& fit) {
         return s.mark.x1 == fit.mark.x1 && s.mark.y1 == fit.mark.y1 && s.mark.Width() == fit.mark.Width();
       }},
      // The play keys start the show of the folder's digs: b.png, dug here.
      {{"Page_Up"}, b, true},
      {{}, [&](const seen&, const seen&, const seen&) { return fs::exists(dir + "/b.png.vekdig"); }, false, true},
      {{"Home"}, a, true},
      {{"p"}, b, true},
      {{"Home"}, a, true},
      {{"greater"}, b, true},
      {{"Home"}, a, true},
      {{"period"}, b, true},
  };
  for (const char* backend : {"guiwin", "guifltk"}) {
    SCOPED_TRACE(backend);
    fs::remove(dir + "/b.png.vekdig");
    const std::string home = FreshHome(std::string("keys_") + backend);
    // An option takes the words after it: the folder goes after "-app kelvano", which passes them on.
    qx7test::program p(home, {"DISPLAY=" + display_}, {"-gui", backend, "-app", "kelvano", dir});
    ASSERT_TRUE(p.started());
    ASSERT_NE(qx7test::find_window(display_, "vek Kelvano v0.960-686", p, qx7test::hang_guard()), 0u) << p.Output();
    auto grab = [&](seen* s) {
      std::string rgb;
      if (!qx7test::screenshot_rgb(display_, 160, 128, kWindowWidth, kWindowHeight, &rgb) ||
          rgb.size() != static_cast<size_t>(kWindowWidth) * kWindowHeight * 3)
        return false;
      s->red = find_colour(rgb, 255, 0, 0);
      s->blue = find_colour(rgb, 0, 0, 255);
      s->mark = find_colour(rgb, 255, 0, 255);
      s->counter.clear();
      for (int y = counter.top; y < counter.bottom; y++)
        s->counter += rgb.substr((static_cast<size_t>(y) * kWindowWidth + counter.left) * 3, counter.Width() * 3);
      return true;
    };
    // Without a window manager the keyboard follows the pointer: over the picture's middle, where the
    // keys zoom around.
    auto point_at = [&](const gfxrect& r) {
      ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "mousemove", std::to_string(160 + r.left + r.Width() / 2),
                                               std::to_string(128 + r.top + r.Height() / 2)}),
                0);
    };
    point_at(canvas);
    seen now, fit;
    // Each wait below ends when the program does (a sanitizer's report ends it): it is then reported.
    auto ended = [&] { return p.Wait(0s) >= 0; };
    ASSERT_TRUE(poll_until([&] { return ended() || (grab(&now) && now.Only(now.red)); }, 100ms, qx7test::hang_guard()))
        << "red " << now.red.n << " blue " << now.blue.n << " mark " << now.mark.n << "\n" << p.Output();
    ASSERT_FALSE(ended()) << p.Output();
    for (const press& k : presses) {
      const std::string name = k.click_dig ? "Dig" : k.keys.back();
      const seen before = now;
      if (k.click_dig) {
        point_at(dig);
        ASSERT_EQ(qx7test::run_x_tool(display_, {"xdotool", "click", "1"}), 0);
        point_at(canvas);
      } else {
        std::vector<std::string> argv = {"xdotool", "key"};
        argv.insert(argv.end(), k.keys.begin(), k.keys.end());
        ASSERT_EQ(qx7test::run_x_tool(display_, argv), 0);
      }
      // Each press starts from where the one before left the viewer: the first that does not act ends
      // the run of this back-end.
      ASSERT_TRUE(poll_until(
          [&] {
            return ended() ||
                   (grab(&now) && k.shown(before, now, fit) && (!k.counts || now.counter != before.counter));
          },
          100ms, qx7test::hang_guard()))
          << name << ": red " << now.red.n << " blue " << now.blue.n << " mark " << now.mark.n << " at " << now.mark.x1
          << "," << now.mark.y1 << " " << now.mark.Width() << "x" << now.mark.Height();
      // The next press starts from where this one has left the viewer: a press of many keys shows its effect
      // after the first of them already, and a slow program (a sanitizer's) is still taking the rest. The
      // window is then grabbed until two grabs in a row are the same (a running show is never still: the
      // play keys are single presses).
      seen again;
      if (k.keys.size() > 1) {
        EXPECT_TRUE(poll_until(
            [&] {
              if (!grab(&again)) return false;
              const bool same = again.red == now.red && again.blue == now.blue && again.mark == now.mark &&
                                again.counter == now.counter;
              now = again;
              return same;
            },
            100ms, qx7test::hang_guard()))
            << name << " did not settle";
      }
      ASSERT_FALSE(ended()) << name << "\n" << p.Output();
      if (fit.mark.n == 0 && now.Only(now.mark)) fit = now;
    }
  }
}

}  // namespace
