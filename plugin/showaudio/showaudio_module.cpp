// The audio views' module entry.
#include "plugin/showaudio/showaudio_module.h"

#include <new>

#include "kernel/kresult.h"
#include "plugin/showaudio/i_audiovisualization.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_dig_audio.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/i_showaudio.h"

namespace {

// The view variants until they are built: plain waveform views under their own names.
object* audiovisualization_variant_factory() { return new (std::nothrow) audiovisualization(); }

int32_t register_audiovisualization_variants() {
  for (const char* name : {"av_events", "av_video", "av_openfile", "av_export", "av_picturedigs", "av_kelvano",
                           "av_vekout"})
    if (!find_class(name) && !register_class(name, "audiovisualization", audiovisualization_variant_factory))
      return K_FAIL;
  return K_OK;
}

}  // namespace

a_class* showaudio_module_init(kclassloader*) {
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  if (register_dig_audio_class() != 0) return record;
  if (register_choice_audiodevice_class() != 0) return record;
  if (register_document_audiopeek_class() != 0) return record;
  // export_digaudio: registered here once it is built.
  if (register_audiovisualization_class() != 0) return record;
  if (register_audiovisualization_variants() != 0) return record;
  if (register_showaudio_class() != 0) return record;
  record = find_class("showaudio");
  return record;
}
