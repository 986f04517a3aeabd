// document: a script object standing for one file or folder, the registries that choose its class by
// extension and MIME type, and open_document.
#include "kernel/i_document.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kclassloader.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/fdstream.h"
#include "sos/vekpix/tempfile.h"

namespace {



}  // namespace

// Maps files and folders to script objects and moves their bytes between disk and a body held in
// memory. Start-up registrations fill two lists, extension to class and MIME type to class;
// open_document walks the first to pick a class, and GetMimeType searches the second in reverse,
// from class to type. open_document only creates and names the object, so the body stays empty
// until Load or other code fills it, and Save refuses an empty one.
knamedlist* document_extension_registry() {
  static knamedlist* list = new knamedlist();
  return list;
}

// Built on first use, so a registration may run before anything else has touched the list; it is
// not deleted.
knamedlist* document_mime_registry() {
  static knamedlist* list = new knamedlist();
  return list;
}

kresult register_document_extension(const char* ext, const char* class_name) {
  if (!ext || ext[0] != '.' || !class_name || !*class_name) return K_BADARG;
  // The class has to be registered before its extension, or the extension is refused.
  if (!find_class(class_name)) return K_NOTFOUND;
  return document_extension_registry()->Set(ext, class_name);
}

kresult register_document_mime_type(const char* type, const char* class_name) {
  if (!type || !*type || !class_name || !*class_name) return K_BADARG;
  if (!find_class(class_name)) return K_NOTFOUND;
  return document_mime_registry()->Set(type, class_name);
}

// An exact lookup, unlike the one in open_document: with ".txt" registered, ".TXT" is not found
// here, though open_document matches "a.TXT".
kresult find_document_class_by_extension(const char* ext, kstring* out) {
  if (!ext || ext[0] != '.' || !out) return K_BADARG;
  return document_extension_registry()->Get(ext, out);
}

kclassloader* document_class_loader() {
  static kclassloader* loader = new kclassloader();
  return loader;
}

kresult init_document_loader() {
  if (!find_class("document")) return K_NOTFOUND;
  kernel* k = get_kernel();
  // No path: the loader records the process and loads nothing.
  document_class_loader()->Need(k ? k->RootProcess() : nullptr, nullptr);
  return K_OK;
}

object* open_document(a_ref* ref, const char* path) {
  if (!ref || !path || !*path) return nullptr;
  bool is_folder = false;
  if (!is_file(path)) {
    if (!is_directory(path)) return nullptr;
    is_folder = true;
  }
  const char* name = *ref->GetName() ? ref->GetName() : "document";
  kstring class_name;
  knamedlist* registry = document_extension_registry();
  for (int32_t i = 0; i < registry->GetCount(); ++i) {
    knamedvalue* entry = registry->At(i);
    // The first match wins, so registration order decides between overlapping endings: with ".gz"
    // registered before ".tar.gz", the path "a.tar.gz" gets the class of ".gz".
    if (entry && ends_with_nocase(path, entry->GetName()->GetText())) {
      class_name.SetText(entry->GetValue()->GetText());
      break;
    }
  }
  if (!class_name.HasText()) class_name.SetText(is_folder ? "document_folder" : "document");
  // The name is copied first: ref's own name may be what Construct replaces.
  kstring object_name(name);
  if (ref->Construct(class_name.GetText(), object_name.GetText(), 0, "kernel/i_document", 166) != K_OK) return nullptr;
  object* obj = ref->member;
  auto* doc = dynamic_cast<document*>(obj);
  // Registration checks only that the class exists, not that it is a document, so the made object
  // is tested here and released on a mismatch.
  if (!obj || !obj->IsType("document") || !doc) {
    ref->Release();
    return nullptr;
  }
  doc->folder = is_folder;
  // Save without a path writes to the object's name, so the path has to replace the name given to
  // Construct.
  doc->SetName(path);
  doc->SetText(path);
  return doc;
}

// ---- document -------------------------------------------------------------------------------------

document::document() = default;
document::~document() = default;

object* document::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

const char* document::GetDefaultExtension() { return ""; }

kresult document::GetMimeType(object* out) {
  if (!out) return K_BADARG;
  const char* own = GetClass() ? GetClass()->GetName() : "";
  knamedlist* registry = document_mime_registry();
  for (int32_t i = 0; i < registry->GetCount(); ++i) {
    knamedvalue* entry = registry->At(i);
    if (entry && compare_text_nocase(entry->GetValue()->GetText(), own) == 0) return out->SetText(entry->GetName()->GetText());
  }
  return out->SetText("application/octet-stream");
}

kresult document::Load(const char* path) {
  if (!path || !*path) return K_BADARG;
  return body.LoadFile(path);
}

kresult document::Save(const char* path) {
  kstring target(path && *path ? path : GetName());
  if (!target.HasText()) return K_BADARG;
  // Checked before any file is made, so an empty body cannot replace an existing file.
  if (body.GetLength() <= 0) return K_EMPTY;
  dynstring temp;
  // Writing beside the target keeps the old file whole until the new one is complete.
  if (make_temp_file_beside(target.GetText(), &temp) != VX_OK) return K_NOOPEN;
  fdstream file;
  kresult r = file.OpenWrite(temp.GetText()) == VX_OK ? K_OK : K_NOOPEN;
  if (r == K_OK) {
    uint64_t put = 0;
    if (file.Write(body.GetData(), static_cast<uint64_t>(body.GetLength()), &put) != VX_OK ||
        put != static_cast<uint64_t>(body.GetLength()))
      r = K_FAIL;
  }
  // Closing can report an error that Write did not; an earlier error code is kept.
  if (file.CloseFile() != VX_OK && r == K_OK) r = K_FAIL;
  if (r != K_OK) {
    ::unlink(temp.GetText());
    return r;
  }
  return replace_file_with(temp.GetText(), target.GetText()) == VX_OK ? K_OK : K_FAIL;
}

bool document::IsFolder() { return folder; }

object* document_factory() { return new (std::nothrow) document(); }

kresult register_document_class() {
  return register_class("document", "object", document_factory) ? K_OK : K_FAIL;
}
