// The audio views' module entry.
#pragma once
#include "kernel/a_class.h"

// Registers the audio views' classes once (so far dig_audio alone); the "dig_audio" record, or null.
a_class* showaudio_module_init(kclassloader* loader);
