// document_object: a document holding one saved kernel object (member Object).
#include "kernel/i_document_object.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "sos/ktext/kresult.h"

// Rebuilds a saved object from a file. Load reads the bytes into the body through document::Load,
// parses them into the chunk tree, has a temporary object load itself from that tree and then sets
// it as the member Object.
object* document_object::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

const char* document_object::GetDefaultExtension() { return ".qx7object"; }

kresult document_object::GetMimeType(object* out) { return out ? out->SetText("text/plain") : K_BADARG; }

kresult document_object::Load(const char* path) {
  kresult r = document::Load(path);
  if (r != K_OK) return r;
  body.Rewind();
  if (tree.Parse(&body) != K_OK) return K_FAIL;
  a_ref temp(A_REF_HERE);
  if (temp.Construct("object", "Object", 0, "kernel/i_document_object", 66) != K_OK || !temp.member) return K_FAIL;
  // A failure up to here returns before SetMember, so an Object set earlier stays in place, though
  // the body has already been replaced.
  if (temp.member->LoadFromChunk(&tree) != K_OK) {
    temp.Release();
    return K_FAIL;
  }
  // The result is kept so that the temporary is released whether or not the member takes it.
  r = SetMember("Object", temp.member);
  temp.Release();
  return r;
}

object* document_object_factory() { return new (std::nothrow) document_object(); }

kresult register_document_object_class() {
  a_class* c = register_class("document_object", "document", document_object_factory);
  if (!c) return K_FAIL;
  c->AddProperty("object", "Object", 0, nullptr, false, false, false);
  register_document_extension(".vek", "document_object");
  register_document_mime_type("application/vek/object", "document_object");
  return K_OK;
}
