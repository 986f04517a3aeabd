// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#include "sos/vekpix/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/status.h"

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
}  // namespace

uint32_t new_file_mode(const char* target) {
  struct stat st;
  if (target && *target && ::stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~current_umask();
}

int32_t make_temp_file_beside(const char* target, dynstring* temp_out) {
  if (target == nullptr || *target == 0 || temp_out == nullptr) return VX_BADARG;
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
  temp_out->Clear();
  return VX_FAIL;
}

int32_t replace_file_with(const char* temp, const char* target) {
  if (temp == nullptr || target == nullptr || *temp == 0 || *target == 0) return VX_BADARG;
  if (::rename(temp, target) == 0) return VX_OK;
  (void)::unlink(temp);
  return VX_FAIL;
}
