// Test helpers: where tests write their files, where fixtures live, and running outside tools.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qx7test {

// build/test-output/<suite>/, created on first use; files written there stay for inspection.
std::string output_dir(const std::string& suite);
// The source tree's root and the build folder.
std::string source_dir();
std::string binary_dir();
// A fixture under the source tree: source_dir() + "/" + relative.
std::string source_path(const std::string& relative);

// True when the program is found on PATH.
bool have_tool(const std::string& program);

// Runs argv[0] (searched on PATH) with the arguments as given, no shell involved. Standard output is
// collected into *out (when non-null), standard error into *err (when non-null); standard input is
// fed from `input`. Returns the exit status, or -1 when the program could not be started.
int run_tool(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr,
             const std::string& input = std::string());

// Whole-file helpers.
bool read_file(const std::string& path, std::string* bytes);
bool write_file(const std::string& path, const std::string& bytes);

// The memory the process holds now (its resident pages, not their peak) in bytes, or -1.
long long resident_bytes();
// The descriptors the process holds open now.
int open_descriptors();

// The threads of a process (0: this one) that wait in the open of a pipe for its other end.
int threads_waiting_in_pipe_open(int pid = 0);
// A writer that comes to a named pipe (a reader waits in its open or reads it), writes the bytes and
// leaves: true when they all went in. A reader that leaves early does not end the caller (SIGPIPE is
// ignored from then on).
bool write_to_pipe(const std::string& path, const std::string& bytes);

// Sets environment variables for one test and puts the old values back when it ends (or on Restore).
class env_guard {
 public:
  env_guard() = default;
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;
  ~env_guard() { Restore(); }
  // A null value unsets the variable.
  void set(const char* name, const char* value);
  void Restore();

 private:
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

// A folder this process cannot write into while the guard lives, as a user meets a folder without
// write permission: its mode 0555, and in a process run as root (whose writes no mode stops) the
// effective user "nobody" (65534) meanwhile, for every thread of the process. The folder's mode and
// the user are given back when the guard ends. Locked says whether a new file in the folder is then
// refused for want of permission.
class unwritable_folder {
 public:
  explicit unwritable_folder(const std::string& path);
  unwritable_folder(const unwritable_folder&) = delete;
  unwritable_folder& operator=(const unwritable_folder&) = delete;
  ~unwritable_folder();
  bool Locked() const;

 private:
  std::string path_;
  bool switched_ = false;
};

// Runs one test in the given time zone (TZ), restoring the old zone afterwards.
class tz_guard {
 public:
  explicit tz_guard(const char* zone);
  ~tz_guard();

 private:
  env_guard env_;
};

}  // namespace qx7test
