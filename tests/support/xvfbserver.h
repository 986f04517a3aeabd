// xvfb_server: a private Xvfb for one test or benchmark, on a display number the server picks itself.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace qx7test {

// Starts Xvfb with one screen of the given size and depth 24, no window manager and no TCP listener.
// The server chooses a free display number (-displayfd), so parallel tests never collide. The
// destructor stops it by its process id and waits for it.
class xvfb_server {
 public:
  xvfb_server() = default;
  ~xvfb_server() { Stop(); }
  xvfb_server(const xvfb_server&) = delete;
  xvfb_server& operator=(const xvfb_server&) = delete;

  // True when the server runs and answered with its display number within 20 seconds; *error says
  // why not otherwise.
  bool Start(int width, int height, std::string* error);
  void Stop();
  // ":N" once started, else empty.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A started server of the given size for a whole test suite, or null when Xvfb is not installed or
// does not start (the suite's tests then skip).
xvfb_server* start_xvfb_for_suite(int width, int height);

// Runs an X client (xdotool, xwininfo, import) against the display: argv[0] is searched on PATH. As
// run_tool.
int run_x_tool(const std::string& display, const std::vector<std::string>& argv, std::string* out = nullptr,
               std::string* err = nullptr);

// The root window's pixels in [x, x + w) × [y, y + h) as red, green, blue bytes, rows from the top
// (ImageMagick's import). False when the tool fails or gives the wrong number of bytes.
bool screenshot_rgb(const std::string& display, int x, int y, int w, int h, std::string* rgb);

// What xwininfo says of a window: its absolute position, size and name.
struct x_window_info {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::string name;
};
bool window_info(const std::string& display, unsigned long window, x_window_info* out);

}  // namespace qx7test
