// Fuzz target: project files read as the editor reads them: the root class checked before anything is
// made, what the file makes bounded by its size, the times clamped; then the project is let go whole.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_kernel.h"
#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"

namespace {

// The kernel with every class a project holds (clips, mixers, effects), as the program registers them.
void setup() {
  static bool done = [] {
    start_fuzz_kernel("project_file_fuzz");
    (void)register_grafix_plugin();
    (void)register_document_dig_classes();
    (void)register_vekaudio_module(nullptr);
    (void)showaudio_module_init(nullptr);
    (void)register_dig_video_class();
    (void)gadclsview_module_init(nullptr);
    (void)register_mmeditor_module(nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size > (1u << 20)) return 0;
  kstring bytes;
  int32_t written = 0;
  if (size > 0) (void)bytes.Write(data, static_cast<int32_t>(size), &written);
  a_ref project(A_REF_HERE);
  kstring note;
  if (load_project_data(&bytes, &project, &note) == K_OK) release_project(&project);
  return 0;
}
