// kfilesys over POSIX calls; trees are deleted through directory descriptors without following links.
#include "kernel/kfilesys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <new>

#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/calendartime.h"
#include "sos/vekpix/folderlister.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/stringdict.h"

// Answers questions about paths, lists folders and deletes trees through POSIX calls. The free
// functions do the single checks and removals; most kfilesys methods first make sure that the
// constructor could allocate the lister, then call them. ListFolder runs an enumerator of its own,
// First and then Next until null. DeleteTree checks the top folder, passes its open descriptor to
// delete_contents, which calls itself for each folder below, and removes the emptied top last.
static bool is_lone_separator(const char* path) {
  return (path[0] == '/' || path[0] == '\\') && path[1] == 0;
}

bool is_file(const char* path) {
  struct stat st;
  // stat follows links, so a link to a file counts as a file and a dangling link does not. Devices
  // and sockets count too, as only folders are excluded.
  return path && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_directory(const char* path) {
  // A null path also answers true, so a caller that needs a real folder must rule out null and
  // empty first.
  if (!path || !*path || is_lone_separator(path)) return true;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

kresult make_directories(const char* path) { return ensure_directory_path(path); }

kresult remove_file(const char* path) { return (path && *path && unlink(path) == 0) ? K_OK : K_FAIL; }

kresult remove_directory(const char* path) { return (path && *path && rmdir(path) == 0) ? K_OK : K_FAIL; }

kresult get_file_info(const char* path, kfileinfo* out) {
  if (!path || !out) return K_FAIL;
  struct statx st;
  if (statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return K_FAIL;
  int64_t written = normalised_local_time(int64_t(st.stx_mtime.tv_sec));
  // The mask tells whether the file system supplied a birth time; without one the write time
  // stands in, and created equals changed.
  int64_t born = (st.stx_mask & STATX_BTIME) ? normalised_local_time(int64_t(st.stx_btime.tv_sec)) : written;
  out->size = int64_t(st.stx_size);
  out->created = born;
  // A write time can be older than the birth time, as when a copy keeps its source's: written 100
  // and born 200 give 200.
  out->changed = written > born ? written : born;
  out->read_only = (st.stx_mode & S_IWUSR) == 0;
  // Trailing separators are dropped before the last name is looked for: "/a/.b/" yields ".b" and
  // is hidden, while "/" leaves an empty name and is not.
  const char* end = path + std::strlen(path);
  while (end > path && (end[-1] == '/' || end[-1] == '\\')) --end;
  const char* name = end;
  while (name > path && name[-1] != '/' && name[-1] != '\\') --name;
  out->hidden = name < end && name[0] == '.';
  return K_OK;
}

kresult first_existing_folder(const char* const* paths, kstring* out) {
  if (!paths || !out) return K_BADARG;
  // An empty string in the list is taken as a match, because is_directory accepts it.
  for (; *paths; ++paths)
    if (is_directory(*paths)) return out->SetText(*paths);
  return K_NOTFOUND;
}

// kfolderlister

kfolderlister::~kfolderlister() { Close(); }

void kfolderlister::Close() {
  if (search) {
    closedir(search);
    search = nullptr;
  }
}

const char* kfolderlister::First(const char* p) {
  Close();
  drive_mode = false;
  if (!p || !*p) {
    drive_mode = true;
    drives.Clear();
    stringdict roots;
    collect_drive_roots(&roots);
    // The roots are all gathered here; Next then takes them off the front until the list is empty.
    for (uint64_t i = 0; i < roots.GetCount(); ++i) drives.Set(roots.PairAt(i)->key.GetText(), nullptr);
    drives.SortByName();
    return Next();
  }
  if (path.SetText(p) != 0) return nullptr;
  to_backslashes(path.GetData());  // paths written on Windows use "\\" between levels
  std::string folder(path.GetText());
  if (!is_directory(folder.c_str())) return nullptr;
  path.AppendCharUnlessLast('/');
  path.Append("*");
  if (path.TextStatus() != K_OK) return nullptr;
  search = opendir(folder.c_str());
  if (!search) return nullptr;
  return Next();
}

const char* kfolderlister::Next() {
  if (drive_mode) {
    knamedvalue* root = static_cast<knamedvalue*>(drives.RemoveFirst());
    if (!root) return nullptr;
    // The name is copied before its entry is deleted, so the returned pointer outlives the entry;
    // the next root overwrites it.
    int32_t stored = drive_name.SetText(root->GetName()->GetText());
    delete root;
    return stored == 0 ? drive_name.GetText() : nullptr;
  }
  if (!search) return nullptr;
  dirent* e = readdir(search);
  // readdir may reuse its entry, hence the copy. The end of the folder and a failed copy both
  // close the search, so later calls keep returning null.
  if (!e || name.SetText(e->d_name) != 0) {
    Close();
    return nullptr;
  }
  return name.GetText();
}

// kfilesys

kfilesys::kfilesys() : lister(new (std::nothrow) kfolderlister) {}

kfilesys::~kfilesys() { delete lister; }

bool kfilesys::IsFile(const char* path) { return lister && is_file(path); }

bool kfilesys::IsDirectory(const char* path) { return lister && is_directory(path); }

kresult kfilesys::MakeDirectory(const char* path) { return lister ? make_directories(path) : K_NOMEM; }

kresult kfilesys::GetFileInfo(const char* path, kfileinfo* out) {
  if (!lister) return K_NOMEM;
  if (!out) return K_BADARG;
  kresult result = get_file_info(path, out);
  out->folder = is_directory(path);
  return result;
}

int32_t kfilesys::ListFolder(const char* path, kobjlist* out, bool include_dot_names) {
  if (!lister || !out) return 0;
  std::string folder(path ? path : "");
  for (char& c : folder)
    if (c == '\\') c = '/';
  path = folder.c_str();
  // This return comes before Clear, so out keeps its old items when the path is not a folder.
  if (is_file(path) || !is_directory(path)) return 0;
  out->Clear();
  kfolderlister names;
  int32_t count = 0;
  for (const char* n = names.First(path); n; n = names.Next()) {
    if (!*n || std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    if (n[0] == '.' && !include_dot_names) continue;
    kstring* item = new (std::nothrow) kstring(n);
    // A length mismatch means the text was not stored whole; the listing then stops and returns
    // the names added so far.
    if (!item || item->GetLength() != int32_t(std::strlen(n))) {
      delete item;
      break;
    }
    if (out->Adopt(item) != 0) break;
    ++count;
  }
  return count;
}

// Deletes what the open folder holds, depth first, without leaving the file system `device` and without
// following a link: links are removed as what they are, and a folder that is another file system's
// mount point is left in place (its parent then cannot be removed).
static void delete_contents(int folder, dev_t device) {
  // closedir also closes the descriptor given to fdopendir, so it gets a duplicate: folder is
  // still needed for the calls below and belongs to the caller.
  int listing = dup(folder);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct statx st;
    if (statx(folder, e->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &st) != 0) continue;
    if (!S_ISDIR(st.stx_mode)) {
      unlinkat(folder, e->d_name, 0);
      continue;
    }
    // A bind mount of the same file system has the same device number, so only this attribute
    // reveals it; the attributes mask says whether the attribute is reported at all.
    bool mount_root = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if (mount_root || makedev(st.stx_dev_major, st.stx_dev_minor) != device) continue;
    int sub = openat(folder, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    struct stat opened;
    // The folder may have been swapped for something else since it was looked at.
    if (fstat(sub, &opened) == 0 && opened.st_dev == device) delete_contents(sub, device);
    close(sub);
    // The result is dropped on purpose: a folder that still holds something stays, which makes the
    // final removal in DeleteTree fail and report it.
    unlinkat(folder, e->d_name, AT_REMOVEDIR);
  }
  closedir(d);
}

bool path_has_link(const char* base, const char* relative) {
  if (!base || !relative) return false;
  // Grows the path one name at a time: "/w" with "a/b" checks "/w/a", then "/w/a/b". The base
  // itself is not checked.
  std::string at(base);
  for (const char* p = relative; *p;) {
    while (*p == '/' || *p == '\\') ++p;
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end == p) break;
    if (!at.empty() && at.back() != '/') at += '/';
    at.append(p, size_t(end - p));
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return false;  // the rest does not exist yet
    if (S_ISLNK(st.st_mode)) return true;
    p = end;
  }
  return false;
}

kresult kfilesys::DeleteTree(const char* path_text) {
  if (!lister) return K_NOMEM;
  if (!path_text || !*path_text || is_lone_separator(path_text)) return K_BADARG;
  // A trailing separator would make lstat and O_NOFOLLOW look through a link at its end.
  std::string trimmed(path_text);
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  if (is_lone_separator(trimmed.c_str())) return K_BADARG;
  const char* path = trimmed.c_str();
  struct stat st;
  if (lstat(path, &st) != 0) return K_BADARG;
  if (!S_ISDIR(st.st_mode)) return remove_file(path);  // a file or a link, whatever it points at
  struct stat root;
  // Comparing device and inode recognises the root under other spellings, such as "/usr/..".
  if (stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino) return K_BADARG;
  int folder = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return K_FAIL;
  struct stat opened;
  // The contents are deleted only if the opened folder is the one lstat saw, not one put in its
  // place in between.
  if (fstat(folder, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
    delete_contents(folder, opened.st_dev);
  close(folder);
  return remove_directory(path);
}
