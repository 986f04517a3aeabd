// folderlister: one enumeration of a folder or of the drive roots; list_directory lists a folder.
#pragma once
#include <dirent.h>

#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/ptrarray.h"
#include "sos/vekpix/stringdict.h"

// The text is the search pattern: the folder, a separator and "*". The drive roots are "/" and the
// mount points under /media, /run/media and /mnt, each ending with "/".
class folderlister : public dynstring {
 public:
  folderlister() = default;
  ~folderlister() override;
  folderlister(const folderlister&) = delete;
  folderlister& operator=(const folderlister&) = delete;

  // Starts an enumeration of path (the drive roots for the empty path) and returns the first name;
  // null when the path is no folder or nothing is there.
  const char* First(const char* path);
  // The next name; null at the end (the enumeration is then reset).
  const char* Next();
  // Closes the search and forgets pattern, name, drive name and drive list; VX_OK.
  kresult Reset() override;

 private:
  const char* NextDrive();

  dynstring name;
  DIR* search = nullptr;
  bool drive_mode = false;
  dynstring drive_name;
  stringdict drives;
  uint64_t drive_index = 0;
};

// Appends the names in a folder to out (after clearing it), in the order the file system gives; "." and
// ".." never, other names beginning with "." only with include_dot_names. The empty path and a lone
// separator list the drive roots. Returns the number of names appended (0 for a file or no folder).
int32_t list_directory(const char* path, ownedarray* out, bool include_dot_names);

// The same for the folder itself, also for "/" (never the drive roots).
int32_t list_folder_names(const char* path, ownedarray* out, bool include_dot_names);

// Adds the drive roots, sorted without regard to case, to out as keys.
void collect_drive_roots(stringdict* out);
