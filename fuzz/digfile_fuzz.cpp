// Fuzz target: ".vekdig" dig files as the dig document loads them (the allow-list check, then the
// kernel's loading of what passed), with every entry kind registered.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/showaudio/showaudio_module.h"

namespace {

// The kernel with the dig documents, the graphics plug-in (points, dig_video) and dig_audio, once;
// the path the loaded digs claim to come from.
const std::string& setup() {
  static const std::string path = [] {
    kernel* k = start_fuzz_kernel("digfile_fuzz");
    (void)k;
    (void)register_document_dig_classes();
    (void)register_grafix_plugin();
    (void)showaudio_module_init(nullptr);
    const std::string dir = (std::filesystem::temp_directory_path() / "qx7_digfile_fuzz" / "media").string();
    std::filesystem::create_directories(dir);
    return dir + "/a.jpg.vekdig";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = setup();
  if (size > (1u << 20)) return 0;
  kstring why;
  (void)check_dig_file(data, static_cast<int64_t>(size), &why);
  a_ref ref(A_REF_HERE);
  if (ref.Construct("document_dig", "document_dig", 0, A_REF_HERE) != K_OK) return 0;
  auto* doc = dynamic_cast<document_dig*>(ref.member);
  if (!doc) return 0;
  int32_t written = 0;
  if (size > 0) (void)doc->body.Write(data, static_cast<int32_t>(size), &written);
  if (doc->LoadBody(path.c_str()) == K_OK) {
    klist list;
    object** items = nullptr;
    (void)doc->ListEntries(&list, &items, nullptr);
  }
  return 0;
}
