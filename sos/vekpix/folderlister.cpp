// Folder enumeration with opendir/readdir; the drive list is the root and the removable-media mounts.
#include "sos/vekpix/folderlister.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/fileentry.h"

// Hands out names one at a time, either from an open directory or from a prepared list of drive
// roots, and gathers them into arrays. First resets the lister, picks the mode from the path and
// returns the first name; Next continues in that mode until the end, where the lister resets
// itself. A returned name lies in the lister's own text, so it has to be used or copied before the
// next call, as list_names does.
folderlister::~folderlister() { Reset(); }

kresult folderlister::Reset() {
  if (search) {
    closedir(search);
    search = nullptr;
  }
  Clear();
  name.Clear();
  drive_name.Clear();
  drives.DeleteAll();
  drive_index = 0;
  drive_mode = false;
  return VX_OK;
}

// Paths written on Windows use "\" between levels.
static bool is_folder(const char* path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sub-folders of base that are mount points (on another device than base), optionally one level down.
static void add_mounts_below(const std::string& base, int levels, stringdict* out) {
  struct stat parent;
  if (stat(base.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return;
  DIR* d = opendir(base.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = base + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a link to a folder elsewhere is not taken for a mount point.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // With levels 2, a folder /media/u on the device of /media is not added but searched with
    // levels 1, where a volume mounted at /media/u/x adds "/media/u/x/".
    if (st.st_dev != parent.st_dev)
      out->Set((path + "/").c_str(), nullptr);
    else if (levels > 1)
      add_mounts_below(path, levels - 1, out);
  }
  closedir(d);
}

static int compare_pairs_nocase(const void* a, const void* b) {
  const dictpair* x = *static_cast<dictpair* const*>(a);
  const dictpair* y = *static_cast<dictpair* const*>(b);
  return compare_text_nocase(x->key.GetText(), y->key.GetText());
}

void collect_drive_roots(stringdict* out) {
  out->Set("/", nullptr);
  add_mounts_below("/media", 2, out);
  add_mounts_below("/run/media", 2, out);
  add_mounts_below("/mnt", 1, out);
  out->Sort(compare_pairs_nocase);
}

const char* folderlister::NextDrive() {
  dictpair* p = drives.PairAt(drive_index);
  if (!p) {
    // Reset also clears drive_mode, so a further Next finds neither a drive list nor an open
    // search and returns null.
    Reset();
    return nullptr;
  }
  ++drive_index;
  if (drive_name.SetText(p->key.GetText()) != 0) return nullptr;
  return drive_name.GetText();
}

const char* folderlister::First(const char* path) {
  Reset();
  if (!path || !*path) {
    drive_mode = true;
    collect_drive_roots(&drives);
    return NextDrive();
  }
  if (!is_folder(path)) return nullptr;
  if (SetText(path) != 0) return nullptr;
  to_backslashes(reinterpret_cast<char*>(data_));
  // Copied before "*" is added, because opendir needs the folder and not the pattern.
  std::string folder(GetText());
  if (AppendCharUnlessLast('/') != 0 || Append("*") != 0) return nullptr;
  search = opendir(folder.c_str());
  if (!search) return nullptr;
  return Next();
}

const char* folderlister::Next() {
  if (drive_mode) return NextDrive();
  if (!search) return nullptr;
  dirent* e = readdir(search);
  if (!e) {
    Reset();
    return nullptr;
  }
  if (name.SetText(e->d_name) != 0) {
    Reset();
    return nullptr;
  }
  return name.GetText();
}

static int32_t list_names(const char* path, bool drives, ownedarray* out, bool include_dot_names) {
  if (!out) return 0;
  if (!drives && (!path || !is_folder(path))) return 0;
  out->Clear();
  folderlister lister;
  int32_t count = 0;
  for (const char* n = lister.First(drives ? "" : path); n; n = lister.Next()) {
    if (!*n || std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    if (n[0] == '.' && !include_dot_names) continue;
    dynstring* item = new (std::nothrow) dynstring(n);
    // The length check catches an item whose text was not stored in full; the listing then ends
    // with the names gathered so far.
    if (!item || item->GetLength() != text_length(n)) {
      delete item;
      break;
    }
    if (out->PushOrDelete(item) != 0) break;
    ++count;
  }
  return count;
}

int32_t list_directory(const char* path, ownedarray* out, bool include_dot_names) {
  return list_names(path, is_drive_list_path(path), out, include_dot_names);
}

int32_t list_folder_names(const char* path, ownedarray* out, bool include_dot_names) {
  // Passing false keeps "/" from meaning the drive list, so filefinder can search the root as a
  // folder.
  return list_names(path, false, out, include_dot_names);
}
