// file_error: the reasons of failed file calls as messages show them.
#include "sos/vekpix/file_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// strerror_r's text whichever variant the C library has: the GNU one gives it (in the buffer or its
// own), the XSI one fills the buffer and says whether it did.
[[maybe_unused]] const char* strerror_text(const char* got, const char*) { return got ? got : ""; }
[[maybe_unused]] const char* strerror_text(int got, const char* buffer) { return got == 0 ? buffer : ""; }

}  // namespace

std::string file_error_reason(int error) {
  switch (error) {
    case 0:
      return {};
    // The program speaks of folders, and of the device a file lies on.
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOTDIR:
      return "not a folder";
    case EISDIR:
      return "is a folder";
    case ENOENT:
      return "no such file or folder";
    case EROFS:
      return "read-only file system";
    case ENOSPC:
      return "no space left on the device";
    default:
      break;
  }
  char buffer[256] = {};
  const char* text = strerror_text(strerror_r(error, buffer, sizeof buffer), buffer);
  std::string reason = *text ? std::string(text) : "error " + std::to_string(error);
  if (reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return reason;
}
