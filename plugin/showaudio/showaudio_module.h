// The audio views' module entry.
#pragma once
#include "kernel/a_class.h"

// Registers the audio views' classes once, in their fixed order; the "showaudio" record (later calls
// answer the same), or null when a class cannot be registered.
a_class* showaudio_module_init(kclassloader* loader);
