// audio_documents: the registration of the audio document classes, each after its base.
#include "plugin/vekaudio/document_audio.h"
#include "plugin/vekaudio/document_mswav.h"
#include "plugin/vekaudio/document_sampstreams.h"

int32_t register_audio_document_classes() {
  using registration = int32_t (*)();
  static const registration order[] = {
      register_document_audio_class,
      register_document_sampstreams_class,
      register_document_mswav_class,
      register_document_audioconvert_class,
  };
  int32_t result = 0;
  for (registration r : order)
    if (r() != 0) result = 1;
  return result;
}
