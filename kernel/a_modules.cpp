// The module list handed over by the program, and the kernel's own list used without one.
#include "kernel/a_modules.h"

#include "kernel/i_http.h"
#include "kernel/i_stringmatcher.h"
#include "kernel/i_tcpip.h"

namespace {

// The kernel's own modules, in the order they take in the program's list.
const kmodule_entry kernel_modules[] = {
    register_http_class,       // http (from server)
    register_tcpip_class,      // tcpip (from stream)
    register_gccutils_module,  // gccutils, sm_strcoll, sm_stricoll
};

struct module_list {
  const kmodule_entry* entries;
  size_t count;
};

const module_list kernel_list{kernel_modules, sizeof kernel_modules / sizeof kernel_modules[0]};
// The program's list once handed over. Set before the kernel starts and read when the class system
// starts, on the same thread, so it needs no lock.
module_list current = kernel_list;

}  // namespace

void register_plugin_modules() {
  for (size_t i = 0; i < current.count; i++)
    if (current.entries[i]) current.entries[i](nullptr);
}

void set_module_list(const kmodule_entry* list, size_t count) {
  current = list && count ? module_list{list, count} : kernel_list;
}

bool module_prerequisite(const char*) { return true; }
