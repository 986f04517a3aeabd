// document_folder: a document standing for a folder; its entries are the member Entries (one localfile each).
#pragma once
#include <cstdint>

#include "kernel/i_document.h"
#include "sos/ktext/kresult.h"

class document_folder : public document {
 public:
  using base = document;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // "vek/dir".
  kresult GetMimeType(object* out) override;
  // Appends one entry per name in the folder (no ".", "..", or names beginning with "."): the path, a
  // backslash and the name. K_BADARG unless path is an existing folder; Entries is not emptied first.
  [[nodiscard]] kresult Load(const char* path) override;
  // A new localfile element of Entries holding path; null when Entries is no one-dimensional localfile
  // array or the element cannot be made.
  object* AddEntry(const char* path);
};

object* document_folder_factory();
kresult register_document_folder_class();
