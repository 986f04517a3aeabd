// The program's module list. Order matters: a module's classes derive from classes of the modules
// before it, and a class whose parent is missing fails to register. A null slot is a module that is not
// built yet; it is skipped.
#include "launch/qx7_modules.h"

#include "kernel/a_modules.h"
#include "kernel/i_http.h"
#include "kernel/i_stringmatcher.h"
#include "kernel/i_tcpip.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/backends/fltk/i_guifltk.h"
#include "plugin/grafix/backends/xlib/i_desktop.h"
#include "plugin/grafix/backends/xlib/i_guiwin.h"
#include "plugin/grafix/draw/ftfont.h"
#include "plugin/grafix/draw/winfont.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/signalgen/i_mmtext.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"
#include "sos/vekpix/backends/backends.h"

namespace {

const kmodule_entry qx7_module_list[] = {
    document_dig_module_init,          // dig documents
    register_http_class,               // http (from server)
    register_tcpip_class,              // tcpip (from stream)
    register_gccutils_module,          // gccutils, sm_strcoll, sm_stricoll
    grafix_plugin_entry,               // graphics plug-in
    desktop_module_entry,              // desktop integration
    gadclsview_module_init,            // class viewer
    register_guiwin_class,             // guiwin (from gui)
    guifltk_module_entry,              // guifltk (from gui)
    winfont_module_entry,              // winfont
    ftfont_module_entry,               // ftfont
    register_vekaudio_module,          // vekaudio
    register_vekaudio_win32_module,    // vekaudio_win32
    register_vekaudio_pa_module,       // vekaudio_pa
    register_vekaudio_filedev_module,  // vekaudio_filedev
    showaudio_module_init,             // audio views
    register_mmeditor_module,          // media editor
    mmtext_module_entry,               // effects: text
    mmconv2_module_entry,              // effects: convolutions and families
    mmvpatt_module_entry,              // effects: patterns
};

}  // namespace

void install_qx7_modules() {
  // The media and image back-ends take their places in the support library's registries first: the
  // registries are built on their first use, which may come with any module.
  install_vekpix_backends();  // 1 only when called after a registry was built; here it is not
  set_module_list(qx7_module_list);
}
