// The set-up of the fuzz targets that load ".vekdig" dig files: the kernel with the dig documents,
// every entry kind registered, and the dig document loaded from the input as the program loads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/showaudio/showaudio_module.h"
#include "sos/ktext/kresult.h"

// Starts the kernel for the target named name with the dig documents, the graphics plug-in (points,
// dig_video) and dig_audio, once per process. Answers the path the loaded digs claim to come from: a
// dig file beside an image in a media folder of the target's own.
inline const std::string& start_dig_fuzz(const char* name) {
  static const std::string path = [name] {
    (void)start_fuzz_kernel(name);
    (void)register_document_dig_classes();
    (void)register_grafix_plugin();
    (void)showaudio_module_init(nullptr);
    const std::string dir = (std::filesystem::temp_directory_path() / (std::string("qx7_") + name) / "media").string();
    std::filesystem::create_directories(dir);
    return dir + "/a.jpg.vekdig";
  }();
  return path;
}

// A new dig document on ref with the bytes as its body, loaded as the file at path: the document, or
// null when none could be made. *loaded gets what the load answered.
inline document_dig* load_dig_document(a_ref* ref, const uint8_t* data, size_t size, const std::string& path,
                                       kresult* loaded) {
  *loaded = K_FAIL;
  if (ref->Construct("document_dig", "document_dig", 0, A_REF_HERE) != K_OK) return nullptr;
  auto* doc = dynamic_cast<document_dig*>(ref->member);
  if (!doc) return nullptr;
  int32_t written = 0;
  if (size > 0) (void)doc->body.Write(data, static_cast<int32_t>(size), &written);
  *loaded = doc->LoadBody(path.c_str());
  return doc;
}
