// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#include "sos/vekpix/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {
// The umask without changing it: the kernel reports it in the process status; older kernels do not,
// and there it is read by setting it and putting it back. Read once: every file written asks.
mode_t read_umask() {
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

mode_t run_umask() {
  static const mode_t mask = read_umask();
  return mask;
}

constexpr time_t kStaleSeconds = 600;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The digits at p (at most ten): their value in *value; the character after them (p for none).
const char* digits(const char* p, long* value) {
  const char* q = p;
  long v = 0;
  while (*q >= '0' && *q <= '9' && q - p < 10) v = v * 10 + (*q++ - '0');
  *value = v;
  return q;
}

// For a name of ours, the mark, a target's name and one or more ".tmp<pid>.<serial>" parts: whether a
// process named there is this one (never touched) or still running. False for any other name, with
// *ours false.
bool temp_name_owners(const char* name, bool* ours, bool* alive) {
  *ours = *alive = false;
  constexpr size_t kMarkLength = sizeof kTempFileMark - 1;
  if (std::strncmp(name, kTempFileMark, kMarkLength) != 0) return false;
  const char* target = name + kMarkLength;
  // The first part that makes the rest of the name a chain of such parts.
  for (const char* at = std::strstr(target, ".tmp"); at; at = std::strstr(at + 1, ".tmp")) {
    if (at == target) continue;  // no target's name before the parts
    bool chain = true, any_ours = false, any_alive = false;
    const char* p = at;
    while (*p && chain) {
      long pid = 0, serial = 0;
      if (std::strncmp(p, ".tmp", 4) != 0) {
        chain = false;
        break;
      }
      const char* q = digits(p + 4, &pid);
      if (q == p + 4 || pid <= 0 || *q != '.') {
        chain = false;
        break;
      }
      const char* r = digits(q + 1, &serial);
      if (r == q + 1) {
        chain = false;
        break;
      }
      if (pid == static_cast<long>(getpid())) any_ours = true;
      else if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) any_alive = true;
      p = r;
    }
    if (chain && *p == 0) {
      *ours = any_ours;
      *alive = any_alive;
      return true;
    }
  }
  return false;
}

std::mutex& swept_lock() {
  static std::mutex m;
  return m;
}

std::set<std::string>& swept_folders() {
  static auto* folders = new std::set<std::string>();  // for the whole run
  return *folders;
}
}  // namespace

uint32_t new_file_mode(const char* target) {
  struct stat st;
  if (target && *target && ::lstat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  return 0666 & ~run_umask();
}

void remove_stale_temp_files(const char* target) {
  if (target == nullptr || *target == 0) return;
  const std::string folder = folder_of(target);
  {
    std::lock_guard<std::mutex> hold(swept_lock());
    if (!swept_folders().insert(folder).second) return;
  }
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    ::close(dir_fd);
    return;
  }
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    bool ours = false, alive = false;
    if (!temp_name_owners(e->d_name, &ours, &alive) || ours) continue;
    struct stat st;
    if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (alive && now - st.st_mtime < kStaleSeconds) continue;
    unlinkat(dir_fd, e->d_name, 0);
  }
  closedir(d);
}

kresult temp_path_beside(const char* target, dynstring* temp_out) {
  if (target == nullptr || *target == 0 || temp_out == nullptr) return VX_BADARG;
  static std::atomic<uint32_t> serial{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(getpid()), serial.fetch_add(1));
  const std::string path = target;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name may have 255 bytes: a long target's name gives way to the mark and the parts.
  const size_t room = 255 - (sizeof kTempFileMark - 1) - std::strlen(suffix);
  if (name.size() > room) name.resize(room);
  const std::string temp = folder + kTempFileMark + name + suffix;
  return temp_out->SetText(temp.c_str()) == VX_OK ? VX_OK : VX_NOMEM;
}

kresult make_temp_file_beside(const char* target, dynstring* temp_out) {
  if (target == nullptr || *target == 0 || temp_out == nullptr) return VX_BADARG;
  remove_stale_temp_files(target);
  int error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (const kresult named = temp_path_beside(target, temp_out); named != VX_OK) return named;
    const int fd = ::open(temp_out->GetText(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const bool ok = ::fchmod(fd, new_file_mode(target)) == 0;
      error = errno;
      ::close(fd);
      if (ok) return VX_OK;
      ::unlink(temp_out->GetText());
      break;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  temp_out->Clear();
  errno = error;  // why, for the caller's message
  return VX_FAIL;
}

kresult replace_file_with(const char* temp, const char* target) {
  if (temp == nullptr || target == nullptr || *temp == 0 || *target == 0) return VX_BADARG;
  // The bytes reach the disk before the name does: a crash never leaves a named, empty file.
  const int fd = ::open(temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  int error = errno;
  if (fd >= 0) ::close(fd);
  if (ok && ::rename(temp, target) == 0) {
    const int dir_fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);  // the rename itself; a folder that cannot be flushed still has it
      ::close(dir_fd);
    }
    return VX_OK;
  }
  if (ok) error = errno;  // the rename's
  ::unlink(temp);
  errno = error;  // why, for the caller's message
  return VX_FAIL;
}

namespace {

// Makes the temporary file beside target and fills it with the bytes (its mode set to mode unless that
// is negative): VX_OK and its path in temp; K_NOOPEN when it cannot be made, VX_FAIL when the write
// fails (it is then removed). errno says why.
kresult write_temp_beside(const char* target, const void* data, size_t size, int32_t mode, dynstring* temp) {
  if (make_temp_file_beside(target, temp) != VX_OK) return K_NOOPEN;
  const int fd = ::open(temp->GetText(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && (mode < 0 || ::fchmod(fd, static_cast<mode_t>(mode) & 0777) == 0);
  const char* p = static_cast<const char*>(data);
  for (size_t left = size; ok && left > 0;) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a write that takes nothing: the device has no room
    if (n <= 0) ok = false;
    else p += n, left -= static_cast<size_t>(n);
  }
  int error = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok) return VX_OK;
  ::unlink(temp->GetText());
  errno = error;  // why, for the caller's message
  return VX_FAIL;
}

}  // namespace

kresult write_file_replacing(const char* target, const void* data, size_t size, int32_t mode) {
  if (target == nullptr || *target == 0 || (size > 0 && data == nullptr)) return VX_BADARG;
  dynstring temp;
  if (const kresult r = write_temp_beside(target, data, size, mode, &temp); r != VX_OK) return r;
  return replace_file_with(temp.GetText(), target);
}

kresult write_file_new(const char* target, const void* data, size_t size) {
  if (target == nullptr || *target == 0 || (size > 0 && data == nullptr)) return VX_BADARG;
  dynstring temp;
  if (const kresult r = write_temp_beside(target, data, size, -1, &temp); r != VX_OK) return r;
  // The bytes reach the disk before the name does: a crash never leaves a named, empty file.
  const int fd = ::open(temp.GetText(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  int error = errno;
  if (fd >= 0) ::close(fd);
  if (ok) {
    // A rename that refuses a taken name; a file system without it gets a hard link instead, which
    // refuses one as well.
    ok = ::renameat2(AT_FDCWD, temp.GetText(), AT_FDCWD, target, RENAME_NOREPLACE) == 0;
    error = errno;
    if (!ok && (error == EINVAL || error == ENOSYS || error == ENOTSUP)) {
      ok = ::link(temp.GetText(), target) == 0;
      error = errno;
      ::unlink(temp.GetText());  // the file lives on under its new name
    }
  }
  if (!ok) {
    ::unlink(temp.GetText());
    errno = error;  // why, for the caller's message
    return error == EEXIST ? K_EXISTS : VX_FAIL;
  }
  const int dir_fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);  // the name itself; a folder that cannot be flushed still has it
    ::close(dir_fd);
  }
  return VX_OK;
}
