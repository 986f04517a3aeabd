// tempfile: the temporary file beside a target that a rewrite fills before it replaces the target.
#include "sos/vekpix/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/status.h"

int32_t make_temp_file_beside(const char* target, dynstring* temp_out) {
  if (target == nullptr || *target == 0 || temp_out == nullptr) return VX_BADARG;
  static std::atomic<uint32_t> serial{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(getpid()), serial.fetch_add(1));
    if (temp_out->SetText(target) != VX_OK || temp_out->Append(suffix) != VX_OK) return VX_NOMEM;
    const int fd = ::open(temp_out->GetText(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return VX_OK;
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
