// The project file and the folders around it.
#include "plugin/mmeditor/project/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kchunk.h"
#include "kernel/kdate.h"
#include "kernel/kfilesys.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/load_budget.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/filefinder.h"
#include "sos/vekpix/platform/shell.h"
#include "sos/vekpix/tempfile.h"

namespace {

constexpr const char* kProjectExtension = ".qx7";

const char* base_name_of(const char* path) {
  const char* part = path ? path : "";
  for (const char* p = part; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') part = p + 1;
  return part;
}


kresult documents_folder(kstring* out) {
  if (kernel_info_text(13, out) != K_OK || !out->HasText()) return K_FAIL;
  out->AppendCharUnlessLast('/');
  return K_OK;
}

}  // namespace

bool has_project_extension(const char* name) {
  const size_t n = name ? std::strlen(name) : 0;
  const size_t e = std::strlen(kProjectExtension);
  return n >= e && equal_nocase(name + n - e, kProjectExtension);
}

kresult project_file_path(const char* name, kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  kstring file;
  file.SetTrimmed(name ? name : "");
  if (!file.HasText()) return K_BADARG;
  if (!has_project_extension(file.GetText())) file.Append(kProjectExtension);
  if (std::strchr(file.GetText(), '/') || std::strchr(file.GetText(), '\\')) {
    out->SetText(file.GetText());
    return K_OK;
  }
  if (documents_folder(out) != K_OK) return K_FAIL;
  out->Append(file.GetText());
  return K_OK;
}

kresult write_project_file(const char* path, timevanda* root, int32_t* error) {
  if (error) *error = 0;
  if (!path || !*path || !root) return K_BADARG;
  // The file's calls leave errno saying why they failed; a failure before them (the project that
  // cannot be turned into bytes) leaves it as cleared here.
  errno = 0;
  const kresult r = write_object_file(path, root, nullptr);
  if (r != K_OK && error) *error = errno;
  return r;
}

kresult write_unsaved_project(const char* project_file, const char* bytes, size_t size, kstring* out,
                              int32_t* error) {
  if (error) *error = 0;
  if (!out || (size > 0 && !bytes)) return K_BADARG;
  out->Clear();
  // Where the user looks for the project first: beside its file, under its name. A project without a
  // file, or whose folder takes no file, goes where an unnamed save goes.
  std::string stem = "project";
  std::vector<std::string> folders;
  if (project_file && *project_file) {
    const char* name = base_name_of(project_file);
    folders.emplace_back(project_file, static_cast<size_t>(name - project_file));
    std::string own = name;
    if (has_project_extension(own.c_str())) own.resize(own.size() - std::strlen(kProjectExtension));
    if (!own.empty()) stem = own;
  }
  kstring documents;
  if (documents_folder(&documents) == K_OK) folders.emplace_back(documents.GetText());
  kresult r = K_NOOPEN;
  for (const std::string& folder : folders) {
    for (int32_t n = 1; n <= kUnsavedProjectNames; n++) {
      const std::string path = folder + stem + "-unsaved" + (n > 1 ? "-" + std::to_string(n) : "") + kProjectExtension;
      errno = 0;
      r = write_file_new(path.c_str(), bytes, size);
      if (error) *error = errno;
      if (r == K_OK) return out->SetText(path.c_str()) == K_OK ? K_OK : K_FAIL;
      if (r != K_EXISTS) break;  // this folder takes no file: the next one
    }
  }
  return r == K_OK || r == K_EXISTS || r == K_NOOPEN ? r : K_FAIL;
}

std::span<const mmeditor_text_entry> project_file_texts() {
  static const mmeditor_text_entry kTexts[] = {
      {"load_notregular", "it is not a regular file"},
      {"load_missing", "there is no such file"},
      {"load_folder", "it is a folder"},
      {"load_unreadable", "the file cannot be read"},
      {"load_empty", "the file is empty"},
      {"load_toolarge", "the file is too large"},
      {"load_cutshort", "the file is cut short"},
      {"load_notobject", "it is not a project file"},
      {"load_notproject", "it is not a project but a"},
      {"load_damaged", "the file is damaged"},
      {"load_toomany", "it would make more objects than a file of its size may, at most"},
      {"load_toomanyitems", "it holds more items than a file of its size may, at most"},
      {"load_clamped", "times beyond 11.6 days were clamped:"},
  };
  return kTexts;
}

namespace {

// The whole of a regular file into data. The file is opened without waiting (a FIFO would block the
// open until a writer came) and then checked through its descriptor, which no rename can swap.
// K_OK, K_BADARG not a regular file, K_NOOPEN cannot be opened or read, K_NOROOM larger than a text
// can hold, K_EMPTY empty.
kresult read_regular_file(const char* path, kstring* data) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return K_NOOPEN;
  struct stat st {};
  kresult r = K_OK;
  if (::fstat(fd, &st) != 0) r = K_NOOPEN;
  else if (!S_ISREG(st.st_mode)) r = K_BADARG;
  else if (st.st_size >= INT32_MAX) r = K_NOROOM;
  else if (st.st_size > 0 && data->Reserve(static_cast<int32_t>(st.st_size) + 1) != K_OK) r = K_NOMEM;
  char buffer[65536];
  while (r == K_OK) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r = K_NOOPEN;
    if (n <= 0) break;
    // A file that grew past what a text holds while it was read.
    if (static_cast<int64_t>(data->GetLength()) + n >= INT32_MAX) r = K_NOROOM;
    int32_t written = 0;
    if (r == K_OK && data->Write(buffer, static_cast<int32_t>(n), &written) != K_OK) r = K_NOMEM;
  }
  ::close(fd);
  if (r == K_OK && data->GetLength() == 0) r = K_EMPTY;
  return r;
}

kresult refuse(kstring* note, const char* key, kresult code, const char* detail = nullptr) {
  if (note) {
    note->SetText(mmeditor_text(key));
    if (detail) {
      note->Append(" ");
      note->Append(detail);
    }
  }
  return code;
}

// The times an export and the time line compute with, each clamped to kMaxProjectTime, over the item
// and every item below it; the first one clamped is named in note.
void clamp_times(timevanda* item, int32_t depth, int32_t* clamped, kstring* note) {
  if (!item || depth > TS_MAX_TREE_DEPTH) return;
  for (const char* name : {"MixPoint", "ContentLength", "ContentOffset"}) {
    const int64_t v = item->GetMemberLong(name, 0);
    if (v >= -kMaxProjectTime && v <= kMaxProjectTime) continue;
    (void)item->SetMemberLong(name, v < 0 ? -kMaxProjectTime : kMaxProjectTime);  // a member the item has
    if ((*clamped)++ > 0 || !note) continue;
    kstring label;
    item->GetMemberString("tracklabel", &label, "");
    note->Append(" \"");
    note->Append(label.HasText() ? label.GetText() : item->GetClass()->GetName());
    note->Append("\" ");
    note->Append(name);
  }
  klist children;
  object** items = nullptr;
  int32_t n = 0;
  if (item->ListChildren(&children, &items, &n, nullptr) != K_OK) return;
  for (int32_t i = 0; i < n; i++)
    if (auto* child = dynamic_cast<timevanda*>(items[i]); child && child != item) clamp_times(child, depth + 1, clamped, note);
}

}  // namespace

void release_project(a_ref* root) {
  if (!root) return;
  // Each loaded item holds its parent (TimeParent) as its parent holds it: every item is detached from
  // its parent, deepest first, so that the tree's links are no loop and its last references go. The
  // last child goes first: a parent's list of children is searched from its end for the one taken out.
  struct walk {
    static void take_apart(timevanda* item, int32_t depth) {
      if (!item || depth > TS_MAX_TREE_DEPTH) return;
      kobjlist held;  // the children, alive until they are let go here
      klist children;
      object** items = nullptr;
      int32_t n = 0;
      if (item->ListChildren(&children, &items, &n, &held) != K_OK) return;
      for (int32_t i = n - 1; i >= 0; i--) {
        auto* child = dynamic_cast<timevanda*>(items[i]);
        if (!child || child == item) continue;
        take_apart(child, depth + 1);
        if (child->GetTimeParent() == item) (void)child->DetachFromParent();
      }
      while (void* last = held.PeekLast()) (void)held.RemoveAndDelete(last);
    }
  };
  walk::take_apart(dynamic_cast<timevanda*>(root->member), 0);
  root->Release();
}

kresult read_project_file(const char* path, a_ref* out, kstring* note) {
  if (note) note->Clear();
  if (!path || !*path || !out) return K_BADARG;
  kstring data;
  const kresult r = read_regular_file(path, &data);
  switch (r) {
    case K_OK: return load_project_data(&data, out, note);
    case K_BADARG: return refuse(note, "load_notregular", r);
    case K_EMPTY: return refuse(note, "load_empty", r);
    case K_NOROOM: return refuse(note, "load_toolarge", r);
    default: return refuse(note, "load_unreadable", r);
  }
}

kresult load_project_data(kstring* data, a_ref* out, kstring* note) {
  if (note) note->Clear();
  if (!data || !out) return K_BADARG;
  // The root chunk's own header says whether the file is an object file at all, and whether it is whole.
  const auto* bytes = reinterpret_cast<const unsigned char*>(data->GetData());
  const int64_t size = data->GetLength();
  if (size == 0) return refuse(note, "load_empty", K_EMPTY);
  if (size < 8 || std::memcmp(bytes, "Kobj", 4) != 0) return refuse(note, "load_notobject", K_NOTFOUND);
  const uint32_t declared = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
  if (8 + static_cast<int64_t>(declared) > size) return refuse(note, "load_cutshort", K_SHORTREAD);
  // The tree is parsed as the load reads it: a load refused at the object past the budget has parsed no
  // more of the file than it read.
  kchunk root;
  kstring class_name;
  kresult r = data->Rewind();
  if (r != K_OK || root.ParseOnDemand(data) != K_OK) return refuse(note, "load_damaged", K_FAIL);
  kchunk* kcls = root.FindChild("Kcls");
  if (!kcls || kcls->GetBody(&class_name) != K_OK) return refuse(note, "load_notobject", K_NOTFOUND);
  a_class* c = find_class(class_name.GetText());
  if (!c || c->is_abstract || !c->DerivesFrom("MediaMixer")) {
    kstring quoted("\"");
    quoted.Append(class_name.GetText());
    quoted.Append("\"");
    return refuse(note, "load_notproject", K_NOTFOUND, quoted.GetText());
  }
  // A new root every time: an earlier load of the same path shares nothing with this one.
  a_ref made(A_REF_HERE);
  {
    // What the file makes is counted as it is made; the object past its share is the last one asked
    // for (nothing more is read), and what was made goes with the refusal.
    const uint64_t bytes_held = static_cast<uint64_t>(size);
    load_budget budget(load_budget::ObjectsForFileSize(bytes_held), load_budget::ItemsForFileSize(bytes_held));
    r = made.Construct(class_name.GetText(), "mixer", 0, A_REF_HERE);
    if (r == K_OK) r = made.member->LoadFromChunk(&root);
    if (budget.Spent()) {
      release_project(&made);
      if (budget.ItemsSpent())
        return refuse(note, "load_toomanyitems", K_NOROOM, std::to_string(budget.ItemsAllowed()).c_str());
      return refuse(note, "load_toomany", K_NOROOM, std::to_string(budget.Allowed()).c_str());
    }
  }
  if (r != K_OK) {
    release_project(&made);
    return refuse(note, "load_damaged", r);
  }
  auto* top = dynamic_cast<timevanda*>(made.member);
  int32_t clamped = 0;
  kstring first;
  clamp_times(top, 0, &clamped, &first);
  if (clamped > 0 && note) {
    note->SetText(mmeditor_text("load_clamped"));
    note->Append(first.GetText());
    if (clamped > 1) {
      note->Append(" (");
      note->Append(std::to_string(clamped).c_str());
      note->Append(")");
    }
  }
  return out->Attach(made.member, "mixer");
}

bool is_regular_media(const char* path) {
  struct stat st {};
  return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

kresult find_moved_media(const char* folder, const char* name, filefinder* found, kstring* out) {
  if (!folder || !*folder || !name || !*name || !found || !out) return K_FAIL;
  const char* wanted = base_name_of(name);
  if (!*wanted) return K_FAIL;
  if (found->GetCount() == 0) {
    found->SetEntryLimit(kMovedMediaEntryLimit);
    found->Find(folder, kMovedMediaDepth);
  }
  for (int pass = 0; pass < 2; pass++)
    for (uint64_t i = 0; i < found->GetCount(); i++) {
      fileentry* e = found->EntryAt(i);
      if (!e || e->folder) continue;
      const char* candidate = base_name_of(e->GetText());
      if (pass == 0 ? std::strcmp(candidate, wanted) == 0 : equal_nocase(candidate, wanted)) {
        if (!is_regular_media(e->GetText())) continue;
        out->SetText(e->GetText());
        return K_OK;
      }
    }
  return K_FAIL;
}

kresult make_export_folder(kstring* out) {
  if (!out) return K_BADARG;
  out->Clear();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return K_FAIL;
  const int64_t today = make_time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0);
  kstring stamp;
  if (format_date_stamp(today, &stamp) != K_OK) return K_FAIL;
  kstring folder;
  if (documents_folder(&folder) != K_OK || !is_directory(folder.GetText())) return K_FAIL;
  folder.Append("vek/export/");
  folder.Append(stamp.GetText());
  folder.Append("/");
  if (ensure_directory_path(folder.GetText()) != VX_OK) return K_FAIL;
  out->SetText(folder.GetText());
  return K_OK;
}
