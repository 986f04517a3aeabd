// k_process: the process's folders, search folders and path resolution inside the data folder.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/k_process.h"
#include "kernel/kernel.h"
#include "kernel/kfilestream.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

namespace {
// A dotted name: a letter followed by letters, digits, '_' and '.'.
bool is_dotted_name(const char* s) {
  // Null and empty text fail here. The cast matters because isalpha is undefined for a negative
  // char, which a byte above 127 can be.
  if (!s || !std::isalpha(static_cast<unsigned char>(*s))) return false;
  for (s++; *s; s++)
    if (!std::isalnum(static_cast<unsigned char>(*s)) && *s != '_' && *s != '.') return false;
  return true;
}

// Stricter than is_dotted_name in that dots are refused, so ".", ".." and "a.b" all fail; a
// leading '_' is allowed.
bool is_identifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Empty pieces are dropped: "/a//b/" split at "/" gives "a" and "b", and null text gives nothing.
// A leading separator therefore leaves no trace, and callers that care look at the first character
// themselves.
std::vector<std::string> split_any(const char* text, const char* seps) {
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = text ? text : ""; *p; p++) {
    if (std::strchr(seps, *p)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// A file name from a script: relative, its components neither empty, "." nor "..", no control characters.
bool is_safe_file_name(const char* name) {
  if (!name || !*name || *name == '/' || *name == '\\') return false;
  std::string cur;
  for (const char* p = name;; p++) {
    // The terminator counts as a separator, so the last component is checked like the others; "a/"
    // fails on the empty component after its slash.
    if (*p == 0 || *p == '/' || *p == '\\') {
      if (cur.empty() || cur == "." || cur == "..") return false;
      cur.clear();
      if (*p == 0) return true;
    } else {
      // Compared unsigned, so bytes above 127 pass instead of counting as negative and below 32.
      if (static_cast<unsigned char>(*p) < 32) return false;
      cur += *p;
    }
  }
}
}  // namespace

// The parent's folder and flags are taken first, then a valid name of the process's own replaces
// them. A null, empty or undotted-rule-breaking name such as "a/b" leaves the inherited settings
// in force.
void k_process::SetFolder(const char* name) {
  if (parent_ref.IsAttached()) {
    if (auto* parent = dynamic_cast<k_process*>(parent_ref.member)) {
      data_folder = parent->data_folder;
      own_folder = parent->own_folder;
      folder_name.SetText(parent->folder_name.GetText());
    }
  }
  if (name && *name && is_dotted_name(name)) {
    folder_name.SetText(name);
    own_folder = true;
    // With this off, ListSearchFolders refuses PATH_WRITE and GetRootFolder fails with it, until
    // SetFolderFlags turns data on.
    data_folder = false;
  }
}

kresult k_process::GetFolder(kstring* out) {
  if (!out) return K_BADARG;
  return out->SetText(current_path.GetText());
}

kresult k_process::ListSearchFolders(kobjlist* out, void*** items, int32_t* count, int32_t flags) {
  if (!out || !items || !count || !get_kernel()) return K_BADARG;
  out->Clear();
  *items = nullptr;
  *count = 0;
  // Writing needs a data folder. The outputs are already reset here, so the caller sees an empty
  // list.
  if (!data_folder && (flags & PATH_WRITE)) return K_EMPTY;
  const std::vector<std::string> parts = split_any(folder_name.GetText(), "/");
  const size_t n = parts.size();
  // Entries end in "/", so callers can append a file name directly. The order of the add calls is
  // the search order.
  auto add = [&](const std::string& prefix, const char* entry, int32_t flag) {
    if (flags & flag) add_string_to_list(out, (prefix + entry + "/").c_str(), false);
  };
  if (n == 0) {
    if (data_folder) {
      add("", "o", PATH_OBJECTS);
      add("", "u", PATH_USER);
      add("", "s", PATH_STATIC);
    }
    add("", "c", PATH_CLASSES);
    add("", "public", PATH_OBJECTS);
  } else {
    // Each level shortens the prefix by one part, beginning with the last part already left off.
    // For "a/b" with data_folder on, level 0 has prefix "a/" and gives "a/o/", "a/c/", "a/u/" and
    // "a/public/"; level 1 has an empty prefix and gives "public/".
    for (size_t level = 0; level < n; level++) {
      std::string prefix;
      for (size_t j = 0; j + 1 + level < n; j++) prefix += parts[j] + "/";
      if (level == 0 && data_folder) {
        add(prefix, "o", PATH_OBJECTS);
        add(prefix, "c", PATH_CLASSES);
        add(prefix, "u", PATH_USER);
      }
      add(prefix, "public", PATH_OBJECTS);
      if (flags & PATH_WRITE) break;
    }
  }
  // A write has one target, the first entry added: with PATH_OBJECTS and data_folder on, "o/"
  // stays and "public/" goes.
  if (flags & PATH_WRITE) {
    while (out->GetCount() > 1) out->RemoveAndDelete(out->PeekLast());
  }
  // Taken last, once nothing more is added or removed.
  out->GetItems(items, count);
  return *count > 0 ? K_OK : K_EMPTY;
}

// The root is the folder that a PATH_OBJECTS write would go to, so a process without data_folder
// has none. With with_data false the result is relative to the kernel's data folder.
kresult k_process::GetRootFolder(kstring* out, bool with_data) {
  if (!out) return K_BADARG;
  out->Clear();
  kobjlist list;
  void** items = nullptr;
  int32_t count = 0;
  const kresult r = ListSearchFolders(&list, &items, &count, PATH_OBJECTS | PATH_WRITE);
  if (r != K_OK) return r;
  if (with_data) out->SetText(get_kernel()->DataFolder());
  // K_OK above means at least one entry, so items[0] exists; a missing kernel was refused there as
  // well.
  out->Append(kitem<kstring>(items[0])->GetText());
  return K_OK;
}

namespace {
// The folder path, relative to the root folder, of a path taken from the current path (or from the
// root for a leading separator); 9 for names that are not identifiers or climb above the root.
kresult relative_folder(const char* current, const char* path, std::string* out) {
  std::vector<std::string> result;
  // A leading separator starts from the root, that is, from an empty list. Otherwise the current
  // path's parts come first: from "a/b/", the path "../c" drops "b" and gives "a/c/".
  if (*path != '/' && *path != '\\') result = split_any(current, "/\\");
  for (const std::string& part : split_any(path, "/\\")) {
    // Tested before is_identifier, which would refuse it. A single "." has no such case and is
    // refused.
    if (part.size() == 2 && part == "..") {
      if (result.empty()) return K_BADARG;
      result.pop_back();
    } else if (is_identifier(part)) {
      result.push_back(part);
    } else {
      return K_BADARG;
    }
  }
  out->clear();
  for (const std::string& part : result) *out += part + "/";
  return K_OK;
}

// lstat looks at the entry itself, where stat would follow the link. A path that does not exist is
// no link.
bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

// Paths from scripts, the console and peers stay inside the root folder: a symbolic link on the way
// is refused rather than followed, wherever it points.
kresult k_process::ResolvePath(const char* path, kstring* out) {
  if (!path || !*path) {
    if (out) out->SetText(current_path.GetText());
    return K_OK;
  }
  std::string relative;
  kresult r = relative_folder(current_path.GetText(), path, &relative);
  if (r != K_OK) return r;
  kstring root_folder;
  if ((r = GetRootFolder(&root_folder, true)) != K_OK) return r;
  if (path_has_link(root_folder.GetText(), relative.c_str())) return K_BADARG;
  // With out, the caller gets the path relative to the root, and the folder need not exist yet.
  // Without out, the call changes the current path, which must then be an existing directory; on
  // failure the old one stays.
  if (out) return out->SetText(relative.c_str());
  const std::string full = std::string(root_folder.GetText()) + relative;
  if (!fs.IsDirectory(full.c_str())) return K_FAIL;
  return current_path.SetText(relative.c_str());
}

kresult k_process::ResolveFullPath(const char* path, kstring* out, bool with_data) {
  if (!out) return K_BADARG;
  out->Clear();
  kstring relative, root_folder;
  kresult r = ResolvePath(path, &relative);
  if (r != K_OK) return r;
  if ((r = GetRootFolder(&root_folder, true)) != K_OK) return r;
  // The current path was checked when it was entered; something may have been swapped for a link since.
  if (path_has_link(root_folder.GetText(), relative.GetText())) return K_BADARG;
  // The root is fetched again because the link check needs the full path, while the caller may
  // want it without the data folder.
  if ((r = GetRootFolder(out, with_data)) != K_OK) return r;
  return out->Append(relative.GetText());
}

kresult k_process::ResolveFilePath(const char* path, kstring* folder_out, kstring* name_out, bool with_data) {
  if (!folder_out || !name_out) return K_BADARG;
  const std::vector<std::string> parts = split_any(path, "/\\");
  // A null path or one of separators alone ends here, so path[0] below has a character to read.
  if (parts.empty()) return K_BADARG;
  // The name must not climb out of the folder it is resolved in.
  if (parts.back() == "." || parts.back() == "..") return K_BADARG;
  name_out->SetText(parts.back().c_str());
  // split_any lost the leading separator, so it is put back. "/a/f.txt" gives folder "/a/" and
  // name "f.txt"; plain "f.txt" gives an empty folder, which means the current path. The folders
  // must be identifiers, but the name may hold dots.
  std::string folder = (path[0] == '/' || path[0] == '\\') ? "/" : "";
  for (size_t i = 0; i + 1 < parts.size(); i++) folder += parts[i] + "/";
  kresult r = ResolveFullPath(folder.c_str(), folder_out, with_data);
  if (r != K_OK) return r;
  // A link in the file's own place would be written or read through.
  std::string full = with_data ? "" : get_kernel()->DataFolder();
  // lstat needs the whole path, so the data folder is added when folder_out was asked for without
  // it.
  full += std::string(folder_out->GetText()) + name_out->GetText();
  return is_link(full) ? K_BADARG : K_OK;
}

// The folder part is empty or ends in "/", so the name is appended as it is. On failure out is
// left untouched.
kresult k_process::ResolveFile(const char* path, kstring* out, bool with_data) {
  if (!out) return K_BADARG;
  kstring folder, name;
  const kresult r = ResolveFilePath(path, &folder, &name, with_data);
  if (r != K_OK) return r;
  out->SetText(folder.GetText());
  return out->Append(name.GetText());
}

// The name is looked up in the search folders chosen by flags, not from the current path.
kresult k_process::OpenFile(kfilestream* stream, const char* name, kstring* path_out, int32_t flags) {
  if (!stream || !name || !*name || !path_out) return K_BADARG;
  if (!is_safe_file_name(name)) return K_BADARG;
  kobjlist list;
  void** items = nullptr;
  int32_t count = 0;
  kresult r = ListSearchFolders(&list, &items, &count, flags);
  if (r != K_OK) return r;
  const char* data = get_kernel()->DataFolder();
  // All folders are checked before any file is opened, so a link in a later folder refuses the
  // name even if an earlier one holds the file.
  for (kstring* folder : kitems<kstring>(list))
    if (path_has_link((std::string(data) + folder->GetText()).c_str(), name)) return K_BADARG;
  if (flags & PATH_WRITE) {
    path_out->SetText(data);
    path_out->Append(kitem<kstring>(items[0])->GetText());
    std::string full = std::string(path_out->GetText()) + name;
    // The name may contain folders, which are made first: "a/b.txt" written under "o/" creates
    // "o/a/" in the data folder. The mode "wb" empties an existing file.
    const size_t slash = full.find_last_of('/');
    if ((r = make_folder_path(full.substr(0, slash + 1).c_str())) != K_OK) return r;
    path_out->SetText(full.c_str());
    return stream->Open(path_out->GetText(), "wb");
  }
  // The first folder whose file opens wins, so a file in "o/" hides one of the same name in
  // "public/". After K_NOTFOUND, path_out holds the last path tried.
  for (kstring* folder : kitems<kstring>(list)) {
    path_out->SetText(data);
    path_out->Append(folder->GetText());
    path_out->Append(name);
    if (fs.IsFile(path_out->GetText()) && stream->Open(path_out->GetText(), "rb") == K_OK) return K_OK;
  }
  return K_NOTFOUND;
}

kresult k_process::ListFolder(const char* path, kobjlist* out, void*** items, int32_t* count) {
  if (!out || !items || !count) return K_BADARG;
  kstring full;
  // Every failure to resolve becomes K_BADARG, and out keeps its old contents because it is
  // cleared only afterwards.
  if (ResolveFullPath(path, &full, true) != K_OK || !fs.IsDirectory(full.GetText())) return K_BADARG;
  out->Clear();
  fs.ListFolder(full.GetText(), out, false);
  out->GetItems(items, count);
  return K_OK;
}

kresult k_process::MakeFolder(const char* path) {
  kstring full;
  // ResolveFullPath does not ask that the folder exists, so a path still to be made resolves here.
  const kresult r = ResolveFullPath(path, &full, true);
  if (r != K_OK) return r;
  return make_folder_path(full.GetText());
}

kresult k_process::DeletePath(const char* path) {
  kstring full, relative, below_root;
  kresult r;
  // A link is removed as what it is; only the folders leading to it must not be links.
  if (path && *path) {
    std::string wanted;
    kstring root_folder;
    if ((r = relative_folder(current_path.GetText(), path, &wanted)) != K_OK) return r;
    if ((r = GetRootFolder(&root_folder, true)) != K_OK) return r;
    // The trailing "/" must go, since lstat follows a link when the path ends in one. "a/b/"
    // becomes "a/b", with parent "a".
    if (!wanted.empty()) wanted.pop_back();
    const size_t slash = wanted.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "" : wanted.substr(0, slash);
    if (!wanted.empty() && !path_has_link(root_folder.GetText(), parent.c_str()) &&
        is_link(std::string(root_folder.GetText()) + wanted))
      return remove_file((std::string(root_folder.GetText()) + wanted).c_str());
  }
  // Anything but a link is resolved the usual way, which refuses links on the path.
  r = ResolveFullPath(path, &full, true);
  if (r != K_OK) return r;
  if ((r = ResolveFullPath(path, &relative, false)) != K_OK) return r;
  // The root folder itself (an empty path from an empty current path) is never deleted.
  if ((r = ResolvePath(path, &below_root)) != K_OK) return r;
  relative.Trim();
  // below_root is empty for the root however it was reached, for instance by "/" or by ".." from
  // "a/". Only directories are deleted here; a plain file gives K_BADARG.
  if (!relative.HasText() || !below_root.HasText() || !fs.IsDirectory(full.GetText())) return K_BADARG;
  return fs.DeleteTree(full.GetText());
}
