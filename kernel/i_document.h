// document: a script object standing for one file or folder, the registries that choose its class by
// extension and MIME type, and open_document.
#pragma once
#include <cstdint>

#include "kernel/i_object.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_ref;
class kclassloader;
class knamedlist;

// The object's name and value text hold the path. Slots 104 to 108 follow object's 104.
class document : public object {
 public:
  using base = object;
  document();
  ~document() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // 104: the extension the class saves with; "" here.
  virtual const char* GetDefaultExtension();
  // 105: the first MIME registry entry whose class is the document's own class (ignoring case), else
  // "application/octet-stream"; out's SetText result.
  virtual kresult GetMimeType(object* out);
  // 106: the whole file into the body; K_BADARG for a null or empty path.
  [[nodiscard]] virtual kresult Load(const char* path);
  // 107: the body into path (the document's own path when empty): K_BADARG without a target, K_EMPTY for an
  // empty body. Written to a temporary file beside the target that then replaces it.
  [[nodiscard]] virtual kresult Save(const char* path);
  // 108: set by open_document for a folder.
  virtual bool IsFolder();

  kstring body;
  bool folder = false;
};

object* document_factory();

// The registries, filled at start-up by the document classes' registrations; a repeated name replaces
// its class. Both are walked in registration order.
knamedlist* document_extension_registry();
knamedlist* document_mime_registry();
// K_BADARG unless ext begins with "." and a class name is given; K_NOTFOUND for an unregistered class; else
// Set's result.
kresult register_document_extension(const char* ext, const char* class_name);
// K_BADARG unless both texts are non-empty; K_NOTFOUND for an unregistered class; else Set's result.
kresult register_document_mime_type(const char* type, const char* class_name);
// K_BADARG unless ext begins with "." and out is given; K_NOTFOUND when the extension (exact text) is not
// registered.
kresult find_document_class_by_extension(const char* ext, kstring* out);
// The class loader for classes that documents need; it lives as long as the program.
kclassloader* document_class_loader();
// Gives the document class loader the kernel's root process; K_NOTFOUND when "document" is not registered.
kresult init_document_loader();
// A new document of the class registered for the path's extension (the first registered extension the
// path ends with, ignoring case; else "document" for a file, "document_folder" for a folder), attached to
// ref and named after ref (or "document"); its name and value text become the path. The file is not
// read. Null when the path names nothing, the class cannot be made or is not a document.
object* open_document(a_ref* ref, const char* path);

kresult register_document_class();
