// fileentry: the information record of one found file; its text is the entry's full path.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"

class fileentry : public dynstring {
 public:
  fileentry() = default;
  ~fileentry() override;

  uint64_t size = 0;      // the file's size in bytes
  int64_t created = 0;    // creation time (birth time where the file system keeps it, else last write)
  int64_t modified = 0;   // last-write time, calendar seconds
  bool read_only = false; // no owner write permission
  bool hidden = false;    // the name begins with "."
  bool folder = false;    // a folder; the empty path and a lone separator stand for the drive list
  int32_t depth = 0;      // separators ("/" or "\") in the path when the entry was read
};

// Fills out with the facts of path (a symbolic link gives the facts of what it points at); VX_FAIL when they
// cannot be read, else the result of storing the path as the entry's text.
[[nodiscard]] kresult read_file_info(const char* path, fileentry* out);

// True for a path that names the drive list: the empty path or a single separator.
bool is_drive_list_path(const char* path);
