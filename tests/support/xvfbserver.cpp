// xvfb_server: starting a private Xvfb and reading back the display number it chose.
#include "tests/support/xvfbserver.h"

#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <vector>

// Runs a private X server as a child process and drives X client programs against it. Start spawns
// the server with the write end of a pipe, reads the display number from the other end and keeps
// it with the process id. Stop ends that process, and Start calls it first, so one object holds at
// most one server. The client helpers keep no state: they take a display name, run a tool through
// run_tool and check or parse its output.
extern char** environ;

namespace qx7test {

bool xvfb_server::Start(int width, int height, std::string* error) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) {
    if (error) *error = "pipe failed";
    return false;
  }
  // The pipe has no close-on-exec flag, so the server inherits the write end under this same
  // number.
  std::string fd_text = std::to_string(fds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", screen, "-nolisten", "tcp",
                                   "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The server outlives a test that crashes; were it to keep the test's output open, ctest would read
  // on until its time-out. It talks to us through the display pipe alone.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy left open, the read below would not see the end of the pipe when the server
  // exits without answering.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    if (error) *error = "Xvfb could not be started";
    return false;
  }
  pid_ = pid;
  // The server writes its display number and a newline once it accepts connections.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits in slices of 200 ms, so the deadline is checked again even when nothing arrives.
    int n = poll(&p, 1, 200);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char c;
    ssize_t got = read(fds[0], &c, 1);
    if (got <= 0) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    if (error) *error = "Xvfb gave no display number";
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

// The caller owns the returned server and has to delete it, which also stops it.
xvfb_server* start_xvfb_for_suite(int width, int height) {
  if (!have_tool("Xvfb")) return nullptr;
  auto* server = new xvfb_server;
  std::string error;
  if (server->Start(width, height, &error)) return server;
  delete server;
  return nullptr;
}

void xvfb_server::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // waitpid gives 0 while the server still runs; any other result ends the wait. SIGKILL follows
    // only when SIGTERM did not end it in time.
    if (!poll_until([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::milliseconds(10),
                    std::chrono::seconds(10))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  pid_ = -1;
  display_.clear();
}

}  // namespace qx7test

namespace qx7test {

int run_x_tool(const std::string& display, const std::vector<std::string>& argv, std::string* out,
               std::string* err) {
  // env sets DISPLAY for the tool alone. As env is the program started, a missing tool shows as
  // its exit status 127, not as -1.
  std::vector<std::string> full = {"env", "DISPLAY=" + display};
  full.insert(full.end(), argv.begin(), argv.end());
  return run_tool(full, out, err);
}

bool screenshot_rgb(const std::string& display, int x, int y, int w, int h, std::string* rgb) {
  // For w 10, h 20, x 5 and y 6 this is "10x20+5+6", and the size check below then expects 600
  // bytes.
  std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  std::string out;
  if (run_x_tool(display, {"import", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"}, &out) != 0)
    return false;
  if (out.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3) return false;
  *rgb = std::move(out);
  return true;
}

bool window_info(const std::string& display, unsigned long window, x_window_info* out) {
  std::string text;
  if (run_x_tool(display, {"xwininfo", "-id", std::to_string(window)}, &text) != 0) return false;
  // Reads the number after the first occurrence of the key; atoi skips the blanks between them and
  // takes a minus sign.
  auto number = [&](const char* key, int* v) {
    size_t p = text.find(key);
    if (p == std::string::npos) return false;
    *v = std::atoi(text.c_str() + p + std::strlen(key));
    return true;
  };
  // The name is the text between the first two quotes; without such a pair, out->name stays as it
  // was.
  size_t q1 = text.find('"');
  size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
  if (q2 != std::string::npos) out->name = text.substr(q1 + 1, q2 - q1 - 1);
  // Stops at the first missing key, so a false result can leave some fields already filled.
  return number("Absolute upper-left X:", &out->x) && number("Absolute upper-left Y:", &out->y) &&
         number("Width:", &out->width) && number("Height:", &out->height);
}

}  // namespace qx7test
