// document_object: a document holding one saved kernel object (member Object).
#pragma once
#include <cstdint>

#include "kernel/i_document.h"
#include "kernel/kchunk.h"
#include "sos/ktext/kresult.h"

class document_object : public document {
 public:
  using base = document;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // ".qx7object".
  const char* GetDefaultExtension() override;
  // "text/plain".
  kresult GetMimeType(object* out) override;
  // The body parsed as a chunk tree into a new object, which becomes the member Object; K_FAIL when it cannot
  // be parsed or rebuilt.
  [[nodiscard]] kresult Load(const char* path) override;

  kchunk tree;
};

object* document_object_factory();
kresult register_document_object_class();
