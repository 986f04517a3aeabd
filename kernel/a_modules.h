// The module list: the registration entries of the plug-in modules, called in a fixed order.
#pragma once
#include "kernel/a_class.h"

// Calls every module entry in order; results are ignored (a module whose base classes are missing
// simply registers nothing).
void register_plugin_modules();

// Installs entry in the slot whose default entry is slot_default (one of the stand-ins below); a null
// entry puts the default back. 0, or 1 when no slot has that default. Call it before the kernel starts.
int32_t set_module_entry(kmodule_entry slot_default, kmodule_entry entry);

// Entries of modules built above the kernel. Until a module exists its entry registers nothing and
// returns null, which is what its callers allow.
a_class* document_dig_module_init(kclassloader* loader);
a_class* register_gccutils_module(kclassloader* loader);  // kernel/i_stringmatcher.cpp
a_class* grafix_plugin_entry(kclassloader* loader);
a_class* register_desktop_module(kclassloader* loader);
a_class* gadclsview_module_init(kclassloader* loader);
a_class* register_guiwin_class(kclassloader* loader);
a_class* guifltk_module_entry(kclassloader* loader);
a_class* winfont_module_entry(kclassloader* loader);
a_class* ftfont_module_entry(kclassloader* loader);
a_class* vekaudio_module_entry(kclassloader* loader);
a_class* vekaudio_win32_module_entry(kclassloader* loader);
a_class* vekaudio_pa_module_entry(kclassloader* loader);
a_class* vekaudio_filedev_module_entry(kclassloader* loader);
a_class* showaudio_module_init(kclassloader* loader);
a_class* register_mmeditor_module(kclassloader* loader);
a_class* mmtext_module_entry(kclassloader* loader);
a_class* mmconv2_module_entry(kclassloader* loader);
a_class* mmvpatt_module_entry(kclassloader* loader);
