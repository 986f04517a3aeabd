// The project file and the folders around it.
#include "plugin/mmeditor/project/project_file.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kchunk.h"
#include "kernel/kdate.h"
#include "kernel/kfilesys.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/filefinder.h"
#include "sos/vekpix/platform/shell.h"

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

kresult write_project_file(const char* path, timevanda* root) {
  if (!path || !*path || !root) return K_BADARG;
  return write_object_file(path, root, nullptr);
}

kresult read_project_file(const char* path, a_ref* out) {
  if (!path || !*path || !out) return K_BADARG;
  kstring data, class_name;
  kchunk root;
  kresult r = read_object_file(path, &data, &root, &class_name);
  if (r != K_OK) return r;
  a_class* c = find_class(class_name.GetText());
  if (!c || c->is_abstract || !c->DerivesFrom("MediaMixer")) return K_NOTFOUND;
  // A new root every time: an earlier load of the same path shares nothing with this one.
  a_ref made(A_REF_HERE);
  if ((r = made.Construct(class_name.GetText(), "mixer", 0, A_REF_HERE)) != K_OK) return r;
  if ((r = made.member->LoadFromChunk(&root)) != K_OK) return r;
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
