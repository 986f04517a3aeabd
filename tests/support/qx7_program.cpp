// program: qx7 started by a test; find_window: a window by its title.
#include "tests/support/qx7_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "sos/ktext/kpoll.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbserver.h"

namespace qx7test {

// The child sees HOME, PATH and the entries of env, nothing else of the test's own environment.
// The home folder must exist beforehand: O_CREAT makes the two output files but no folder.
program::program(const std::string& home, const std::vector<std::string>& env, const std::vector<std::string>& args)
    : out_(home + "/out.txt"), err_(home + "/err.txt") {
  std::vector<std::string> argv = {binary_dir() + "/qx7"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envs = {"HOME=" + home, "PATH=/usr/bin:/bin"};
  envs.insert(envs.end(), env.begin(), env.end());
  // These arrays point into the strings of argv and envs, so neither vector may change before the
  // spawn. Both must end with a null pointer.
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : envs) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Files instead of pipes: the child cannot block on a full pipe, and a test can read the output
  // while the program still runs.
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // posix_spawn returns an error number and may leave the pid undefined, so a failure is stored as
  // -1, which Wait and the destructor check for.
  if (posix_spawn(&pid_, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

program::~program() {
  // A child already reaped must not be signalled, as its pid may belong to another process by
  // then.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// A child can be reaped once, so its status is kept and later calls return it. A negative result
// means it has not ended within the limit or never started; find_window passes a zero limit just
// to look.
int program::Wait(std::chrono::steady_clock::duration limit) {
  if (pid_ <= 0 || status_ >= 0) return status_;
  poll_until(
      [&] {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
        // A signal's number is added to 1000, beyond the exit codes 0 to 255: death by SIGKILL (9)
        // gives 1009.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        return true;
      },
      std::chrono::milliseconds(10), limit);
  return status_;
}

std::string program::Output() const {
  std::string o, e;
  (void)read_file(out_, &o);
  (void)read_file(err_, &e);
  // All of standard output comes first, then all of standard error, so the order between the two
  // is lost.
  return o + e;
}

unsigned long find_window(const std::string& display, const std::string& title, program& p,
                          std::chrono::steady_clock::duration limit) {
  unsigned long window = 0;
  (void)poll_until(
      [&] {
        std::string out;
        // The title is used as a regular expression, where a dot matches any character; the
        // anchors keep out longer titles. With several matches, strtoul stops at the first line's
        // end and so takes the first window.
        if (run_x_tool(display, {"xdotool", "search", "--name", "^" + title + "$"}, &out) == 0)
          window = std::strtoul(out.c_str(), nullptr, 10);
        // The program's end also stops the wait, so a failed start does not use up the limit; the
        // result is then 0 unless a window was found.
        return window != 0 || p.Wait(std::chrono::seconds(0)) >= 0;
      },
      std::chrono::milliseconds(100), limit);
  return window;
}

// A started program does not inherit these variables, so a caller has to hand them over in env;
// unset ones are left out.
std::vector<std::string> sanitizer_environment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  return env;
}

std::string sanitizer_reports(const std::string& output) {
  // The first line of each kind of report: an error of AddressSanitizer (a bad access, a signal) or
  // LeakSanitizer, a ThreadSanitizer warning, and UndefinedBehaviorSanitizer's "file:line:col: runtime
  // error: ...".
  static const char* const kMarks[] = {"ERROR: AddressSanitizer", "AddressSanitizer:DEADLYSIGNAL",
                                       "ERROR: LeakSanitizer",    "WARNING: ThreadSanitizer",
                                       "ERROR: ThreadSanitizer",  "ThreadSanitizer:DEADLYSIGNAL",
                                       ": runtime error: "};
  std::string found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    for (const char* mark : kMarks)
      if (line.find(mark) != std::string::npos) {
        // getline removed the line break, so it is put back; the break below keeps a line with two
        // marks from being added twice.
        found += line + "\n";
        break;
      }
  return found;
}

}  // namespace qx7test
