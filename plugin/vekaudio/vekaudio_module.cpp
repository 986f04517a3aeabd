// vekaudio module: registration of the audio module's classes.
#include "plugin/vekaudio/vekaudio_module.h"

#include "kernel/i_object.h"
#include "plugin/vekaudio/audiodevice.h"
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/document_mswav.h"
#include "plugin/vekaudio/document_sampstreams.h"
#include "sos/ktext/kresult.h"

namespace {

kresult register_event_audio_class() { return register_class("event_audio", "object", object_factory) ? K_OK : K_FAIL; }

// The classes of the module after "vekaudio", registered in this order. Rows without a function are
// classes not built yet.
struct module_row {
  const char* classes;
  kresult (*reg)();
};

const module_row module_rows[] = {
    {"audiodevice", register_audiodevice_class},
    {"document_audio", register_document_audio_class},
    {"event_audio", register_event_audio_class},
    {"document_sampstreams", register_document_sampstreams_class},
    {"document_mswav", register_document_mswav_class},
    {"document_audioconvert", register_document_audioconvert_class},
};

}  // namespace

a_class* register_vekaudio_module(kclassloader*) {
  static a_class* const record = [] {
    a_class* c = register_class("vekaudio", "object", nullptr);
    if (!c) return static_cast<a_class*>(nullptr);
    for (const module_row& r : module_rows)
      if (r.reg) r.reg();  // a failing row does not stop the sequence
    return c;
  }();
  return record;
}

a_class* register_vekaudio_win32_module(kclassloader*) {
  // DirectSound does not exist here: no DirectSound object can be made, so the class is not
  // registered and no DirectSound device exists. Its ring service is vekaudio_win32's and is used
  // through the dsound_api interface.
  return nullptr;
}
