// The audio views' module entry.
#include "plugin/showaudio/showaudio_module.h"

#include "plugin/showaudio/i_audiovisualization.h"
#include "plugin/showaudio/i_dig_audio.h"
#include "plugin/showaudio/i_document_audiopeek.h"

a_class* showaudio_module_init(kclassloader*) {
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  if (register_dig_audio_class() != 0) return record;
  record = find_class("dig_audio");
  if (register_document_audiopeek_class() != 0) return record;
  if (register_audiovisualization_class() != 0) return record;
  return record;
}
