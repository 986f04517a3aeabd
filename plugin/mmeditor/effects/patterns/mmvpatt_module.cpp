// The pattern effects' module: its entry and its one ordered registration list.
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"

#include "kernel/a_modules.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

a_class* register_once() {
  if (!module_prerequisite("mmeditor")) return nullptr;
  a_class* root = register_effect_group("mmvpatt", "QX7VideoEffect", plain_video_effect_factory);
  if (!root) return nullptr;  // the editor's video effect base is missing
  // A group that cannot register is skipped with its members; the members' results are not read.
  if (register_effect_group("maketilable", "mmvpatt", nullptr)) {
    register_viff_rep_classes();
    register_viff_replin_class();
  }
  if (register_effect_group("keeptilable", "mmvpatt", nullptr)) {
    register_viff_pattslant_class();
    register_viff_pattwave_class();
  }
  if (register_effect_group("compatt", "mmvpatt", nullptr)) {
    register_viff_repscale_class();
    register_viff_reppoint_classes();
  }
  if (register_effect_group("rotile", "mmvpatt", nullptr)) {
    register_viff_pattrms_class();
    register_viff_pattrepe_class();
  }
  return root;
}

}  // namespace

a_class* register_mmvpatt_module() {
  static a_class* const record = register_once();
  return record;
}

a_class* mmvpatt_module_entry(kclassloader*) { return register_mmvpatt_module(); }
