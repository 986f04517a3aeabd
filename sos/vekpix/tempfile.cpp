// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#include "sos/vekpix/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "sos/vekpix/dynstring.h"
#include "sos/ktext/kresult.h"

namespace {
// The umask without changing it: the kernel reports it in the process status; older kernels do not,
// and there it is read by setting it and putting it back.
mode_t current_umask() {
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

constexpr time_t kStaleSeconds = 600;

// True for "<digits>.<digits>" with a process number other than this process's.
bool is_foreign_temp_suffix(const char* s) {
  const char* p = s;
  long pid = 0;
  while (*p >= '0' && *p <= '9') pid = pid * 10 + (*p++ - '0');
  if (p == s || *p++ != '.' || pid == static_cast<long>(getpid())) return false;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  return p > digits && *p == 0;
}
}  // namespace

uint32_t new_file_mode(const char* target) {
  struct stat st;
  if (target && *target && ::stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~current_umask();
}

void remove_stale_temp_files(const char* target) {
  if (target == nullptr || *target == 0) return;
  const std::string path(target);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    ::close(dir_fd);
    return;
  }
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    if (!is_foreign_temp_suffix(e->d_name + prefix.size())) continue;
    struct stat st;
    if (fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleSeconds) continue;
    (void)unlinkat(dir_fd, e->d_name, 0);
  }
  closedir(d);
}

kresult make_temp_file_beside(const char* target, dynstring* temp_out) {
  if (target == nullptr || *target == 0 || temp_out == nullptr) return VX_BADARG;
  remove_stale_temp_files(target);
  static std::atomic<uint32_t> serial{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(getpid()), serial.fetch_add(1));
    if (temp_out->SetText(target) != VX_OK || temp_out->Append(suffix) != VX_OK) return VX_NOMEM;
    const int fd = ::open(temp_out->GetText(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      const bool ok = ::fchmod(fd, new_file_mode(target)) == 0;
      ::close(fd);
      if (ok) return VX_OK;
      (void)::unlink(temp_out->GetText());
      break;
    }
    if (errno != EEXIST) break;
  }
  (void)temp_out->Clear();
  return VX_FAIL;
}

kresult replace_file_with(const char* temp, const char* target) {
  if (temp == nullptr || target == nullptr || *temp == 0 || *target == 0) return VX_BADARG;
  if (::rename(temp, target) == 0) return VX_OK;
  (void)::unlink(temp);
  return VX_FAIL;
}
