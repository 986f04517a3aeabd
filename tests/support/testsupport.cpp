// Test helpers: output folders, fixture paths and running outside tools without a shell.
#include "tests/support/testsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives tests their folder paths, runs outside programs through pipes, reads process and thread
// figures from /proc, and changes process-wide state under guards. The folder helpers take an
// environment variable first and a built-in default second. env_guard records old values and puts
// them back, and tz_guard builds on it. Because the environment belongs to the whole process,
// guards on the same variable have to end in the reverse order of their start.
extern char** environ;

namespace qx7test {

// A variable that is set but empty counts as unset, so the fallback applies to it as well.
static std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

// Makes each prefix that ends before a slash, then the whole path: "/a/b" gives mkdir "/a", then
// "/a/b". The result of mkdir is ignored because a folder that already exists is the normal case.
static void make_dirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) mkdir(cur.c_str(), 0755);
    }
    if (i < path.size()) cur += path[i];
  }
}

std::string output_dir(const std::string& suite) {
  std::string dir = env_or("QX7_TEST_OUTPUT", QX7_DEFAULT_OUTPUT) + "/" + suite;
  make_dirs(dir);
  return dir;
}

std::string source_dir() { return env_or("QX7_SOURCE_DIR", QX7_DEFAULT_SOURCE); }
std::string binary_dir() { return env_or("QX7_BINARY_DIR", QX7_DEFAULT_BINARY); }
std::string source_path(const std::string& relative) { return source_dir() + "/" + relative; }

bool have_tool(const std::string& program) {
  std::string path = env_or("PATH", "/usr/bin:/bin");
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // An empty PATH entry means the current folder.
    std::string full = (dir.empty() ? "." : dir) + "/" + program;
    if (access(full.c_str(), X_OK) == 0) return true;
  }
  return false;
}

int run_tool(const std::vector<std::string>& argv, std::string* out, std::string* err, const std::string& input) {
  if (argv.empty()) return -1;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the parent's pipe ends out of the tool; with a copy of its own input's
  // write end, a tool such as cat would never see the end of its input. The copies that dup2 makes
  // on 0, 1 and 2 don't carry the flag.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent drops the child's ends, otherwise its reads would never reach the end of the
  // output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return -1;
  }
  size_t written = 0;
  if (input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // Input larger than the pipe's free space must not block the write here, since the tool may
    // itself be waiting for its output to be read.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  std::string o, e;
  bool out_open = true, err_open = true;
  char buf[65536];
  // Serves all three pipes in one loop, so neither side stalls on a full pipe. It ends when both
  // outputs are closed and the input is written or given up.
  while (out_open || err_open || in_pipe[1] >= 0) {
    pollfd fds[3];
    int nf = 0;
    int io = -1, ie = -1, ii = -1;
    if (out_open) { io = nf; fds[nf++] = {out_pipe[0], POLLIN, 0}; }
    if (err_open) { ie = nf; fds[nf++] = {err_pipe[0], POLLIN, 0}; }
    if (in_pipe[1] >= 0) { ii = nf; fds[nf++] = {in_pipe[1], POLLOUT, 0}; }
    if (poll(fds, nf, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read that
    // returns 0 then marks the stream closed.
    if (io >= 0 && fds[io].revents) {
      ssize_t n = read(out_pipe[0], buf, sizeof buf);
      if (n > 0) o.append(buf, n); else out_open = false;
    }
    if (ie >= 0 && fds[ie].revents) {
      ssize_t n = read(err_pipe[0], buf, sizeof buf);
      if (n > 0) e.append(buf, n); else err_open = false;
    }
    if (ii >= 0 && fds[ii].revents) {
      ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
      if (n > 0) written += size_t(n);
      // An error other than a full pipe gives up the rest of the input by counting it as written,
      // which closes the pipe below.
      if (n < 0 && errno != EAGAIN) written = input.size();
      if (written >= input.size()) { close(in_pipe[1]); in_pipe[1] = -1; }
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (out) *out = o;
  if (err) *err = e;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A tool ended by a signal gives 128 plus its number, as a shell reports it: SIGKILL (9) gives
  // 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  // Copies until the end of the stream without asking for a size, which suits /proc files. An
  // empty file gives an empty string and true.
  ss << f.rdbuf();
  *bytes = ss.str();
  return true;
}

long long resident_bytes() {
  std::string statm;
  long long size = 0, resident = 0;
  if (!read_file("/proc/self/statm", &statm) || std::sscanf(statm.c_str(), "%lld %lld", &size, &resident) != 2)
    return -1;
  // statm counts in pages: 250 resident pages of 4096 bytes give 1024000.
  return resident * sysconf(_SC_PAGESIZE);
}

int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n - 1;  // the listing's own
}

int threads_waiting_in_pipe_open(int pid) {
  const std::string tasks = pid > 0 ? "/proc/" + std::to_string(pid) + "/task" : "/proc/self/task";
  std::error_code ec;
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::string s;
    // wait_for_partner is the kernel function in which the open of a pipe sleeps. An empty name or
    // "0" tells nothing, so the system call number is used instead.
    if (read_file(task.path().string() + "/wchan", &s) && !s.empty() && s != "0") {
      n += s == "wait_for_partner";
    } else if (read_file(task.path().string() + "/syscall", &s)) {
      n += std::strtol(s.c_str(), nullptr, 10) == SYS_openat;  // no wait channel shown: in an open
    }
  }
  return n;
}

bool write_to_pipe(const std::string& path, const std::string& bytes) {
  // With the signal ignored, a reader that leaves makes write fail, and the loop ends with a false
  // result.
  signal(SIGPIPE, SIG_IGN);
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no reader is there
  if (fd < 0) return false;
  (void)::fcntl(fd, F_SETFL, 0);
  // The descriptor is blocking again by now, so bytes beyond the pipe's capacity wait for the
  // reader.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

void env_guard::set(const char* name, const char* value) {
  // Only the first set of a name saves its value, so later ones can't replace the original. The
  // flag tells an unset variable from an empty one.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
  }
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

void env_guard::Restore() {
  for (auto& [name, old] : saved_) {
    if (old.first) setenv(name.c_str(), old.second.c_str(), 1);
    else unsetenv(name.c_str());
  }
  // Makes a second Restore, such as the destructor's, do nothing.
  saved_.clear();
}

unwritable_folder::unwritable_folder(const std::string& path) : path_(path) {
  ::chmod(path_.c_str(), 0555);
  // The mode is changed before this, while the process still has root's rights. Only the effective
  // user is switched, so the destructor can return to root, which it does before its own chmod.
  if (::geteuid() == 0) switched_ = ::seteuid(65534) == 0;
}

unwritable_folder::~unwritable_folder() {
  if (switched_ && ::seteuid(0) != 0) std::fprintf(stderr, "unwritable_folder: the user cannot be given back\n");
  ::chmod(path_.c_str(), 0755);
}

bool unwritable_folder::Locked() const {
  const std::string probe = path_ + "/.unwritable_folder_probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  // Other failures, such as a missing folder, don't count as locked.
  return errno == EACCES;
}

tz_guard::tz_guard(const char* zone) {
  env_.set("TZ", zone);
  tzset();
}

tz_guard::~tz_guard() {
  // Restored here rather than left to the member's destructor, which runs after this body and so
  // after tzset.
  env_.Restore();
  tzset();
}

}  // namespace qx7test
