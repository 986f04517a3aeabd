// document_text and document_script: documents whose body is lines of text (member Lines, one row per line).
#pragma once
#include <cstdint>

#include "kernel/i_document.h"
#include "sos/ktext/kresult.h"

class array;

class document_text : public document {
 public:
  using base = document;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // ".txt".
  const char* GetDefaultExtension() override;
  // "text/plain".
  kresult GetMimeType(object* out) override;
  // Appends one row per line of the body ("\n" ends a line, a "\r" before it is dropped); Lines is not
  // emptied first. K_NOMEM when Lines is no two-dimensional string array or a row cannot be added.
  [[nodiscard]] kresult Load(const char* path) override;

  // A new element of class_name (a string) holding text, appended to row (a one-dimensional string array).
  object* AddLine(array* row, const char* class_name, const char* text);
};

// A script: text lines, saved with ".qx7script".
class document_script : public document_text {
 public:
  using base = document_text;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  const char* GetDefaultExtension() override;  // ".qx7script"
  kresult GetMimeType(object* out) override;   // "qx7/script"
};

object* document_text_factory();
object* document_script_factory();
kresult register_document_text_class();
kresult register_document_script_class();
