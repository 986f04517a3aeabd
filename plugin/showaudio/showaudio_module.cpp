// The audio views' module entry.
#include "plugin/showaudio/showaudio_module.h"

#include "sos/ktext/kresult.h"
#include "plugin/showaudio/i_audiovisualization.h"
#include "plugin/showaudio/i_av_variants.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_dig_audio.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/showaudio/i_export_digaudio.h"
#include "plugin/showaudio/i_showaudio.h"

// Runs the registrations as a chain: the first non-zero result ends the call with a null record,
// and nothing here takes back the classes registered before it.
a_class* showaudio_module_init(kclassloader*) {
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  // Set before the first registration, so a failed run is not tried again: later calls return the
  // null still in record.
  ran = true;
  if (register_dig_audio_class() != 0) return record;
  if (register_choice_audiodevice_class() != 0) return record;
  if (register_document_audiopeek_class() != 0) return record;
  if (register_export_digaudio_class() != 0) return record;
  if (register_audiovisualization_class() != 0) return record;
  if (register_av_variant_classes() != 0) return record;
  if (register_showaudio_class() != 0) return record;
  // Looked up by name, since the registration answers only a status.
  record = find_class("showaudio");
  return record;
}
