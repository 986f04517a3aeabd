// kfilesys: the kernel's file-system service (existence, folder paths, file facts, listing, deleting
// trees); kfolderlister enumerates one folder or the drive roots.
#pragma once
#include <dirent.h>

#include <cstdint>

#include "kernel/kcounted.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

// The facts of one file or folder.
struct kfileinfo {
  int64_t size = 0;        // the file size in bytes
  int64_t created = 0;     // creation time (birth time where the file system keeps it), calendar seconds
  int64_t changed = 0;     // the later of the creation and the last-write time
  bool read_only = false;  // no owner write permission
  bool hidden = false;     // the name begins with "."
  bool folder = false;     // set by kfilesys::GetFileInfo
};

// True when the path exists and is not a folder.
bool is_file(const char* path);
// True for the empty path and a lone separator (the drive roots) and for an existing folder.
bool is_directory(const char* path);
// Creates every missing folder along the path; K_OK when it is an existing folder at the end, else K_FAIL.
[[nodiscard]] kresult make_directories(const char* path);
// True when one of the existing names of `relative` (separated by '/' or '\\'), taken below `base`, is
// a symbolic link; names from the first missing one on are not looked at.
bool path_has_link(const char* base, const char* relative);
// K_OK, or K_FAIL when the file (or link) cannot be deleted.
[[nodiscard]] kresult remove_file(const char* path);
// K_OK, or K_FAIL when the folder cannot be removed (it must be empty).
[[nodiscard]] kresult remove_directory(const char* path);
// K_FAIL when the facts cannot be read; else fills size, created, changed, read-only and hidden; K_OK.
[[nodiscard]] kresult get_file_info(const char* path, kfileinfo* out);
// out = the first path of the null-terminated list that is a folder; K_BADARG for a missing argument,
// K_NOTFOUND when none is, else the result of storing it.
kresult first_existing_folder(const char* const* paths, kstring* out);

class kfolderlister : public kcounted {
 public:
  kfolderlister() = default;
  ~kfolderlister() override;
  // Starts an enumeration of a folder (the drive roots for the empty path); the first name, or null.
  virtual const char* First(const char* path);
  // The next name; null at the end (the search is then closed).
  virtual const char* Next();

 private:
  void Close();

  kstring path;  // the search pattern: folder, separator and "*"
  kstring name;
  DIR* search = nullptr;
  bool drive_mode = false;
  kstring drive_name;
  knamedlist drives;
};

class kfilesys : public kcounted {
 public:
  kfilesys();
  ~kfilesys() override;
  kfilesys(const kfilesys&) = delete;
  kfilesys& operator=(const kfilesys&) = delete;

  bool IsFile(const char* path);
  bool IsDirectory(const char* path);
  [[nodiscard]] kresult MakeDirectory(const char* path);
  // get_file_info's result and the folder flag (also when the facts cannot be read); K_NOMEM without lister.
  kresult GetFileInfo(const char* path, kfileinfo* out);
  // Replaces out's items by the names in the folder (one kstring each, in the order the file system
  // gives; never "." or ".."; other names beginning with "." only with include_dot_names); the empty path
  // lists the drive roots. The number of names; 0 for a file or no folder.
  int32_t ListFolder(const char* path, kobjlist* out, bool include_dot_names);
  // Deletes a file, or a folder with everything in it. A symbolic link is removed itself, never followed
  // (also when the path ends in a separator);
  // the deletion stays on the folder's file system (mounted folders inside are left, and the folder then
  // stays too). K_BADARG for a missing path, the empty path or the root; else the removal's result (K_OK or
  // K_FAIL).
  kresult DeleteTree(const char* path);

 private:
  kfolderlister* lister;
};
