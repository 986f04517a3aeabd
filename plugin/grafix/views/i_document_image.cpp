// document_image and document_font: one native class for both picture documents.
#include "plugin/grafix/views/i_document_image.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/ktext/kresult.h"

// One native class serves two registered kernel classes: register_picture_document gives each name
// the same factory and a "Bitmap" member, and GetBitmap reads that member back through a checked
// cast, while method calls pass straight on to document.
object* document_image::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

bitmap* document_image::GetBitmap() { return dynamic_cast<bitmap*>(GetMember("Bitmap")); }

object* document_image_factory() { return new (std::nothrow) document_image(); }

namespace {

// Both names share one factory, so the C++ type alone does not tell a document_image from a
// document_font.
kresult register_picture_document(const char* name) {
  a_class* c = register_class(name, "document", document_image_factory);
  if (!c) return K_FAIL;
  c->AddProperty("bitmap", "Bitmap", 0, nullptr, false, false, false);
  return K_OK;
}

}  // namespace

kresult register_document_image_class() { return register_picture_document("document_image"); }

kresult register_document_font_class() { return register_picture_document("document_font"); }
