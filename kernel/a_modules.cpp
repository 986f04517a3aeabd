// The module list and the entries of the modules that are not built yet.
#include "kernel/a_modules.h"

#include <atomic>
#include <cstddef>

#include "kernel/i_http.h"
#include "kernel/i_stringmatcher.h"
#include "kernel/i_tcpip.h"

namespace {

// Order matters: a module's classes derive from classes of the modules before it, and a class whose
// parent is missing fails to register.
const kmodule_entry module_list[] = {
    document_dig_module_init,      // dig documents
    register_http_class,           // http (from server)
    register_tcpip_class,          // tcpip (from stream)
    register_gccutils_module,      // gccutils, sm_strcoll, sm_stricoll
    grafix_plugin_entry,           // graphics plug-in
    register_desktop_module,       // desktop integration
    gadclsview_module_init,        // class viewer
    register_guiwin_class,         // guiwin
    guifltk_module_entry,          // guifltk
    winfont_module_entry,          // winfont
    ftfont_module_entry,           // ftfont
    vekaudio_module_entry,         // vekaudio
    vekaudio_win32_module_entry,   // vekaudio_win32
    vekaudio_pa_module_entry,      // vekaudio_pa
    vekaudio_filedev_module_entry, // vekaudio_filedev
    showaudio_module_init,         // audio views
    register_mmeditor_module,      // media editor
    mmtext_module_entry,           // effects: text
    mmconv2_module_entry,          // effects: convolutions and families
    mmvpatt_module_entry,          // effects: patterns
};

constexpr size_t module_count = sizeof module_list / sizeof module_list[0];

// What each slot calls; null means the slot's default from module_list. Modules built above the
// kernel install their entries here before the kernel starts.
std::atomic<kmodule_entry> installed[module_count] = {};

}  // namespace

void register_plugin_modules() {
  for (size_t i = 0; i < module_count; i++) {
    kmodule_entry entry = installed[i].load();
    (void)(entry ? entry : module_list[i])(nullptr);
  }
}

int32_t set_module_entry(kmodule_entry slot_default, kmodule_entry entry) {
  for (size_t i = 0; i < module_count; i++) {
    if (module_list[i] != slot_default) continue;
    installed[i].store(entry);
    return 0;
  }
  return 1;
}

// Modules not built yet: each registers nothing and answers null (its callers ignore the result).
// A module replaces its entry here with its registration function when it lands.
a_class* document_dig_module_init(kclassloader*) { return nullptr; }
a_class* grafix_plugin_entry(kclassloader*) { return nullptr; }
a_class* register_desktop_module(kclassloader*) { return nullptr; }
a_class* gadclsview_module_init(kclassloader*) { return nullptr; }
a_class* register_guiwin_class(kclassloader*) { return nullptr; }
a_class* guifltk_module_entry(kclassloader*) { return nullptr; }
a_class* winfont_module_entry(kclassloader*) { return nullptr; }
a_class* ftfont_module_entry(kclassloader*) { return nullptr; }
a_class* vekaudio_module_entry(kclassloader*) { return nullptr; }
a_class* vekaudio_win32_module_entry(kclassloader*) { return nullptr; }
a_class* vekaudio_pa_module_entry(kclassloader*) { return nullptr; }
a_class* vekaudio_filedev_module_entry(kclassloader*) { return nullptr; }
a_class* showaudio_module_init(kclassloader*) { return nullptr; }
a_class* register_mmeditor_module(kclassloader*) { return nullptr; }
a_class* mmtext_module_entry(kclassloader*) { return nullptr; }
a_class* mmconv2_module_entry(kclassloader*) { return nullptr; }
a_class* mmvpatt_module_entry(kclassloader*) { return nullptr; }
