// kdll: a class plug-in library and its entry function.
#include "kernel/kdll.h"

#include <dlfcn.h>

#include "sos/ktext/kresult.h"

// Opens a plug-in library and looks up one named entry, keeping both pointers for the caller.
kdll::kdll(const char* name) { entry_name.SetText(name ? name : ""); }

kresult kdll::Load(const char* file) {
  if (!file || file[0] != '/' || !entry_name.HasText()) return K_FAIL;
  // RTLD_NOW makes unresolved symbols fail the load here instead of a later call.
  module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!module) return K_FAIL;
  entry = dlsym(module, entry_name.GetText());
  if (!entry) {
    free_library(module);
    module = nullptr;
    return K_FAIL;
  }
  return K_OK;
}

void free_library(void* module) {
  if (module) dlclose(module);
}
