// document_folder: a document standing for a folder; its entries are the member Entries (one localfile each).
#include "kernel/i_document_folder.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"

// Lists a folder into the array member Entries. Load replaces the file reading of document, so the
// body is left alone; it takes the names from kfilesys, joins each to the folder path and hands
// the result to AddEntry, which appends a localfile element.
object* document_folder::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult document_folder::GetMimeType(object* out) { return out ? out->SetText("vek/dir") : K_BADARG; }

object* document_folder::AddEntry(const char* path) {
  object* entries = GetMember("Entries");
  auto* list = dynamic_cast<array*>(entries);
  if (!entries || !list || !entries->IsTypeWithDims("localfile", 1)) return nullptr;
  object* element = list->CreateElement("localfile", 0);
  if (element) element->SetText(path ? path : "");
  return element;
}

kresult document_folder::Load(const char* path) {
  if (!path || !*path || !is_directory(path)) return K_BADARG;
  kfilesys fs;
  kobjlist names;
  fs.ListFolder(path, &names, false);
  for (int32_t i = 0; i < names.GetCount(); ++i) {
    kstring* name = kitem<kstring>(names.Items()[i]);
    kstring entry(path);
    // Folder "in" and name "a.txt" give the text "in\a.txt".
    entry.Append("\\");
    entry.Append(name ? name->GetText() : "");
    AddEntry(entry.GetText());
  }
  return K_OK;
}

object* document_folder_factory() { return new (std::nothrow) document_folder(); }

kresult register_document_folder_class() {
  a_class* c = register_class("document_folder", "document", document_folder_factory);
  if (!c) return K_FAIL;
  // One dimension of localfile is what AddEntry tests for; with another shape here it would refuse
  // every entry.
  c->AddProperty("localfile", "Entries", 1, nullptr, false, false, false);
  // Comes after register_class, since the MIME registration looks the class up and refuses an
  // unknown one.
  register_document_mime_type("vek/dir", "document_folder");
  return K_OK;
}
