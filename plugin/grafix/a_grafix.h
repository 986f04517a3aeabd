// The graphical plug-in's entry: registers its value types and every class of the graphical side in
// one fixed order. Its registries are in core/registries.h, the font cache in draw/fontcache.h.
#pragma once
#include <cstdint>

#include "kernel/a_class.h"

class kclassloader;

// The module-list entry; forwards to register_grafix_plugin.
a_class* grafix_plugin_entry(kclassloader* loader);
// Runs the registration once; later calls return the "grafix" record kept from the first (or null when
// the value types could not be registered: the first run is not repeated).
a_class* register_grafix_plugin();

// One row of the plug-in's registration order: the classes a function registers, and the function
// (null for classes not built yet). Exposed so that the order can be inspected and tested.
struct grafix_registration_row {
  const char* classes;
  int32_t (*reg)();
};
// The rows in their fixed order; count in *count.
const grafix_registration_row* grafix_registration_rows(int32_t* count);
// Calls every row's function in order; a failing row does not stop the rest.
void run_grafix_registration_rows(const grafix_registration_row* rows, int32_t count);
