// document_image and document_font: documents holding one picture in their member "Bitmap". The
// picture views accept document_image; font files are document_font. They add no behaviour of their own.
#pragma once
#include <cstdint>

#include "kernel/i_document.h"

class bitmap;

class document_image : public document {
 public:
  using base = document;
  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // The "Bitmap" member, or null.
  bitmap* GetBitmap();
};

object* document_image_factory();
// "document_image" / "document_font" from "document" with the member "Bitmap" (class "bitmap"): 0, or 1
// when the class cannot be registered.
[[nodiscard]] int32_t register_document_image_class();
[[nodiscard]] int32_t register_document_font_class();
