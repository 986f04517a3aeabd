// Fuzz target: the user-dirs.dirs reader that names the documents and desktop folders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sos/vekpix/platform/specialfolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) {
    std::string path = user_dirs_entry(content, key, "/home/user");
    if (!path.empty() && path[0] != '/') __builtin_trap();  // only absolute paths come out
  }
  return 0;
}
