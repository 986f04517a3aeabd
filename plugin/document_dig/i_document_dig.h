// document_dig: the dig document of one media file, kept beside it as the media path followed by
// ".vekdig"; and the module entry of the dig documents.
#pragma once
#include <cstdint>

#include "kernel/i_document_object.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class a_ref;
class dig;
class kclassloader;
class klist;

// The dig lives in the member Object.
class document_dig : public document_object {
 public:
  using base = document_object;
  document_dig() = default;
  ~document_dig() override = default;

  // "application/vek/dig".
  kresult GetMimeType(object* out) override;
  // The ".vekdig" file at path becomes the dig in Object: K_OK, or non-zero when the file is missing,
  // larger than 16 MiB, fails the allow-list check or holds no dig (Object is then left alone). A file
  // that is there but refused is remembered with the reason (GetRefusal).
  [[nodiscard]] kresult Load(const char* path) override;

  // Loads the dig from the bytes already in the body; path is the dig file's own path, in whose
  // folder the entries' media files are looked for. K_OK or K_FAIL.
  [[nodiscard]] kresult LoadBody(const char* path);
  // Writes the dig to the media path followed by ".vekdig" (a temporary file renamed over it; a link
  // of that name is replaced, never followed) and records the media path in the history: K_OK, K_FAIL
  // without a media path or dig or when the file cannot be written, or the serialisation's error. A
  // file that was refused when loaded is kept: first renamed to its name followed by ".refused"
  // (".refused.2" and so on when that is taken); when it cannot be, nothing is written (K_FAIL).
  [[nodiscard]] kresult SaveFile();
  // Why the dig file was refused when it was loaded (empty when it was read, or there was none).
  const char* GetRefusal() const { return refusal.GetText(); }
  // As dig::ListEntries on the dig in Object; 0 when there is none.
  int32_t ListEntries(klist* out, object*** items, klist* refs);
  // The dig in Object, or null.
  dig* GetDig();

  const char* GetMediaPath() const { return media_path.GetText(); }
  kresult SetMediaPath(const char* path) { return media_path.SetText(path); }

 private:
  kstring media_path;
  kstring refusal;
};

object* document_dig_factory();
// The dig document of a media file that exists: loaded from its ".vekdig" file, else with a new empty
// dig. Null when ref or the path is null or empty, the path names no file, or nothing can be made.
document_dig* open_dig_document(a_ref* ref, const char* media_path);

// digtype, digentry, dig and document_dig, once; the document_dig record, or null.
a_class* register_document_dig_classes();
// The module-list entry.
a_class* document_dig_module_init(kclassloader* loader);
