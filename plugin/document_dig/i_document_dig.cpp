// document_dig: reading and writing a dig beside its media file, and the dig documents' registration.
#include "plugin/document_dig/i_document_dig.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <new>
#include <string>
#include <unordered_set>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_array.h"
#include "kernel/i_document.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_digentry.h"

namespace {

constexpr const char* kDigMimeType = "application/vek/dig";
// The type the dig documents were first registered under; kept so that lookups by it still work.
constexpr const char* kDigMimeTypeOld = "vek/application/dig";

// The part of path after its last '/' or '\\' (a path written on another system keeps its own
// separators); "" for none.
std::string last_component(const char* path) {
  const char* part = path ? path : "";
  for (const char* p = part; *p; p++)
    if (*p == '/' || *p == '\\') part = p + 1;
  return part;
}

// The folder of path with its trailing '/', or "" for a bare name.
std::string folder_of(const char* path) {
  const std::string p(path ? path : "");
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Every entry's media file is looked for in the dig file's own folder, under the last component of
// the stored path: a dig file cannot point its entries anywhere else. An entry without a usable name
// is dropped; the dropped ones go in one pass over the list (one by one, each would move the rest).
void resolve_entry_paths(dig* d, const char* dig_path) {
  array* entries = d ? d->EntryArray() : nullptr;
  if (!entries) return;
  const std::string folder = folder_of(dig_path);
  std::unordered_set<void*> dropped;
  for (a_ref* r : kitems<a_ref>(entries->Elements())) {
    auto* e = r->IsAttached() ? dynamic_cast<digentry*>(r->member) : nullptr;
    const std::string name = e ? last_component(e->GetMediaPath()) : std::string();
    if (name.empty() || name == "." || name == ".." || e->SetMemberString("digfilename", (folder + name).c_str()) != K_OK)
      dropped.insert(kslot(r));
  }
  if (dropped.empty()) return;
  entries->Elements().RemoveAndDeleteWhere(
      [](void* item, void* set) { return static_cast<std::unordered_set<void*>*>(set)->count(item) > 0; }, &dropped);
}

// Renames the file (whatever it is: a link is renamed, not followed) to its name followed by ".refused",
// or ".refused.2" to ".refused.99" when that is taken; a name in use is never replaced. 0, or 1.
kresult keep_refused_file(const char* file) {
  struct stat st;
  if (::lstat(file, &st) != 0) return errno == ENOENT ? K_OK : K_FAIL;  // gone meanwhile: nothing to keep
  for (int n = 1; n < 100; n++) {
    const std::string kept = std::string(file) + ".refused" + (n > 1 ? "." + std::to_string(n) : std::string());
    if (::renameat2(AT_FDCWD, file, AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return K_OK;
    // A file system that cannot rename without replacing: a second name, then the first one goes.
    if (errno == EINVAL && ::link(file, kept.c_str()) == 0) return ::unlink(file) == 0 ? K_OK : K_FAIL;
    if (errno != EEXIST) return K_FAIL;
  }
  return K_FAIL;
}

}  // namespace

kresult document_dig::GetMimeType(object* out) { return out ? out->SetText(kDigMimeType) : K_BADARG; }

kresult document_dig::Load(const char* path) {
  if (!path || !*path) return K_BADARG;
  refusal.Clear();
  // The size is looked at before anything is read.
  struct stat st;
  if (::lstat(path, &st) != 0) return K_NOOPEN;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return K_NOOPEN;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal.SetText("it is no plain file");
    return K_NOOPEN;
  }
  if (st.st_size > kDigFileMaxBytes) {
    refusal.SetText("it is larger than 16 MiB");
    return K_FAIL;
  }
  const kresult r = document::Load(path);
  if (r != K_OK) {
    refusal.SetText("it cannot be read");
    return r;
  }
  return LoadBody(path);
}

kresult document_dig::LoadBody(const char* path) {
  refusal.Clear();
  if (body.GetLength() > kDigFileMaxBytes) {
    refusal.SetText("it is larger than 16 MiB");
    return K_FAIL;
  }
  if (check_dig_file(body.GetData(), body.GetLength(), &refusal) != K_OK) return K_FAIL;
  auto refused = [this](const char* why) {
    refusal.SetText(why);
    return K_FAIL;
  };
  body.Rewind();
  if (tree.Parse(&body) != K_OK) return refused("its chunks cannot be read");
  a_ref temp(A_REF_HERE);
  if (temp.Construct("dig", "Object", 0, A_REF_HERE) != K_OK || !temp.member) return K_FAIL;
  if (temp.member->LoadFromChunk(&tree) != K_OK || !temp.member->IsType("dig")) return refused("it holds no dig");
  auto* d = dynamic_cast<dig*>(temp.member);
  if (!d || !d->EntryArray()) return refused("it holds no dig");
  resolve_entry_paths(d, path);
  const kresult r = SetMember("Object", d);
  if (r != K_OK) return r;
  klist list;
  object** items = nullptr;
  d->ListEntries(&list, &items, nullptr);
  return K_OK;
}

dig* document_dig::GetDig() {
  object* o = GetMember("Object");
  return o && o->GetClass() && o->IsType("dig") ? dynamic_cast<dig*>(o) : nullptr;
}

kresult document_dig::SaveFile() {
  if (!media_path.HasText()) return K_FAIL;
  kstring file;
  file.SetText(media_path.GetText());
  file.Append(".vekdig");
  dig* d = GetDig();
  if (!d) return K_FAIL;
  // A file that was refused may be one this program cannot read yet: it is kept under another name.
  if (refusal.HasText()) {
    if (keep_refused_file(file.GetText()) != K_OK) return K_FAIL;
    refusal.Clear();
  }
  // A temporary file beside the target, renamed over it: a failed write keeps the old digs, and a
  // link planted under the target's name is replaced rather than written through.
  const kresult r = write_object_file(file.GetText(), d, nullptr);
  if (r != K_OK) return r == K_NOOPEN ? K_FAIL : r;
  if (array* history = dig_history()) {
    if (object* known = find_in_dig_history(media_path.GetText()))
      history->MoveToFront(known);
    else
      add_to_dig_history(media_path.GetText());
  }
  return K_OK;
}

int32_t document_dig::ListEntries(klist* out, object*** items, klist* refs) {
  dig* d = GetDig();
  return d ? d->ListEntries(out, items, refs) : 0;
}

object* document_dig_factory() { return new (std::nothrow) document_dig(); }

document_dig* open_dig_document(a_ref* ref, const char* media_path) {
  if (!ref || !media_path || !*media_path || !is_file(media_path)) return nullptr;
  kstring file;
  file.SetText(media_path);
  file.Append(".vekdig");
  auto* doc = dynamic_cast<document_dig*>(create_member_object(ref, "document_dig", "document_dig", A_REF_HERE));
  if (!doc) {
    ref->Release();
    return nullptr;
  }
  doc->SetMediaPath(media_path);
  doc->SetText(file.GetText());  // a document's value text is its path
  if (doc->Load(file.GetText()) == K_OK) return doc;
  // Missing, unreadable or refused: the document starts with an empty dig, which the next SaveFile
  // writes over the file.
  a_ref temp(A_REF_HERE);
  if (!create_dig_object(&temp, "dig") || doc->SetMember("Object", temp.member) != K_OK) {
    ref->Release();
    return nullptr;
  }
  return doc;
}

a_class* register_document_dig_classes() {
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  register_digentry_classes();
  register_dig_class();
  a_class* c = register_class("document_dig", "document_object", document_dig_factory);
  if (!c) return nullptr;
  // The type GetMimeType answers comes first, so that the registry's first entry for the class agrees.
  register_document_mime_type(kDigMimeType, "document_dig");
  register_document_mime_type(kDigMimeTypeOld, "document_dig");
  register_document_extension(".vekdig", "document_dig");
  record = c;
  return record;
}

a_class* document_dig_module_init(kclassloader*) { return register_document_dig_classes(); }
