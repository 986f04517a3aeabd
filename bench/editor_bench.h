// What the editor's benchmarks register before they build an editor on a screen of their own: the
// kernel, the gadgets, the media and sound classes, the picture clip and the editor's module.
#pragma once
#include "kernel/a_class.h"
#include "kernel/tests/kernel_fixture.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/gadclsview/gadclsview_module.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/mmeditor/module/mmeditor_module.h"
#include "plugin/showaudio/showaudio_module.h"
#include "plugin/vekaudio/vekaudio_module.h"

namespace editorbench {

// Once per run: true when everything registered.
inline bool register_editor_classes() {
  static const bool done = [] {
    (void)ktest::the_kernel();
    if (!register_grafix_plugin() || !register_document_dig_classes() || !register_vekaudio_module(nullptr) ||
        !showaudio_module_init(nullptr))
      return false;
    // The picture clip class needs the dig classes, registered after grafix here.
    (void)register_dig_video_class();
    (void)gadclsview_module_init(nullptr);
    return register_mmeditor_module(nullptr) != nullptr && find_class("VEES") != nullptr;
  }();
  return done;
}

}  // namespace editorbench
