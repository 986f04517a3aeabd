// Fuzz target: ".vekdig" dig files as the dig document loads them (the allow-list check, then the
// kernel's loading of what passed), with every entry kind registered.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_dig.h"
#include "kernel/a_ref.h"
#include "kernel/klist.h"
#include "kernel/kstring.h"
#include "plugin/document_dig/dig_filecheck.h"
#include "plugin/document_dig/i_document_dig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = start_dig_fuzz("digfile_fuzz");
  if (size > (1u << 20)) return 0;
  kstring why;
  (void)check_dig_file(data, static_cast<int64_t>(size), &why);
  a_ref ref(A_REF_HERE);
  kresult loaded = K_FAIL;
  document_dig* doc = load_dig_document(&ref, data, size, path, &loaded);
  if (doc && loaded == K_OK) {
    klist list;
    object** items = nullptr;
    (void)doc->ListEntries(&list, &items, nullptr);
  }
  return 0;
}
