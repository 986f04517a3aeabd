// The module list: the registration entries of the plug-in modules, called in a fixed order. The
// program owns the ordered list and hands it over before the kernel starts; the kernel names no module
// built above it.
#pragma once
#include <cstddef>

#include "kernel/a_class.h"

// Calls every entry of the module list in order; results are ignored (a module whose base classes
// are missing simply registers nothing). Without a list from the program, the kernel's own modules
// (http, tcpip, gccutils) are called.
void register_plugin_modules();

// Hands the kernel the program's module list (count entries; a null entry is a module that is not
// built and is skipped). The list must outlive the kernel; null or a count of 0 puts the kernel's own
// list back. Call it before the kernel starts.
void set_module_list(const kmodule_entry* list, size_t count);

// The list's prerequisite test, which a module entry asks about each module it needs before it
// registers anything. Every module of the list is linked into the program, so the test passes every
// name; a module that is not built simply has an empty slot.
[[nodiscard]] bool module_prerequisite(const char* name);

template <size_t N>
void set_module_list(const kmodule_entry (&list)[N]) {
  set_module_list(list, N);
}
