// Fuzz target: the text/uri-list body of a file drop, as a drag source sends it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/grafix/backends/xlib/xwindrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> paths;
  size_t n = xwin_parse_uri_list(reinterpret_cast<const char*>(data), size, &paths);
  if (n != paths.size()) __builtin_trap();
  for (const std::string& p : paths) {
    // Only absolute paths, and never one with a NUL inside.
    if (p.empty() || p[0] != '/' || std::memchr(p.data(), 0, p.size())) __builtin_trap();
  }
  return 0;
}
