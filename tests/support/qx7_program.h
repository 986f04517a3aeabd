// The qx7 program started by a test: in the background, with its output in files.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qx7test {

// qx7 from the build folder with HOME set to home, PATH to the system folders, the extra environment
// and the arguments; stdin is /dev/null, stdout and stderr go to home/out.txt and home/err.txt. The
// destructor kills it if it still runs.
class program {
 public:
  program(const std::string& home, const std::vector<std::string>& env, const std::vector<std::string>& args);
  ~program();
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status once it ended within the limit (1000 + the signal when one ended it), else -1.
  int Wait(std::chrono::steady_clock::duration limit);
  // What it wrote so far, stdout then stderr.
  std::string Output() const;

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The window of the title on the display, waited for until it shows, the program ended or the limit (a
// test's hang_guard(), hang_guard.h) passed: its id, or 0.
unsigned long find_window(const std::string& display, const std::string& title, program& p,
                          std::chrono::steady_clock::duration limit);

// The sanitizers' settings of the test's own environment (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS,
// TSAN_OPTIONS, as scripts/sanitize.sh sets them) as NAME=value entries for a program's environment: a
// program of a sanitizer build then checks itself as the test does.
std::vector<std::string> sanitizer_environment();
// The lines of a program's output that begin a sanitizer's report (AddressSanitizer, LeakSanitizer,
// ThreadSanitizer, UndefinedBehaviorSanitizer's "runtime error:"), each ended by a newline; empty when
// there is none.
std::string sanitizer_reports(const std::string& output);

}  // namespace qx7test
