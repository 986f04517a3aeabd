// The registration of the effect base classes, in the editor's order.
#include "plugin/mmeditor/effects/base/effect_bases.h"

#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"

kresult register_effect_base_classes() {
  kresult r = K_OK;
  if (register_qx7_effect_argument_class() != K_OK) r = K_FAIL;
  if (register_qx7_effect_class() != K_OK) r = K_FAIL;
  if (register_qx7_audio_effect_class() != K_OK) r = K_FAIL;
  return r;
}
