// The pattern effects' module "mmvpatt": effects that make a picture tileable, repeat it over the frame,
// place copies of it at points, or warp it as an endless wallpaper. It registers after the editor's
// module, whose video effect base its classes derive from.
#pragma once
#include "kernel/a_class.h"
#include "kernel/kresult.h"

// The module's entry in the program's module list: register_mmvpatt_module.
a_class* mmvpatt_module_entry(kclassloader* loader);

// Registers the module's classes once: "mmvpatt" (abstract, from "QX7VideoEffect"), then the groups
// maketilable, keeptilable, compatt and rotile, each with its members in order. The record of
// "mmvpatt", or null when the editor's module is not there or "mmvpatt" cannot register; a later call
// returns what the first one did.
a_class* register_mmvpatt_module();

// The members' registrations, each under its group (called by the module in this order): K_OK, or
// K_FAIL when the class cannot register.
[[nodiscard]] kresult register_viff_rep_classes();  // repv, reph, rep, reprec (maketilable)
[[nodiscard]] kresult register_viff_replin_class();
[[nodiscard]] kresult register_viff_pattslant_class();
[[nodiscard]] kresult register_viff_pattwave_class();
[[nodiscard]] kresult register_viff_repscale_class();
[[nodiscard]] kresult register_viff_reppoint_classes();  // reppfronts, reppoints (compatt)
[[nodiscard]] kresult register_viff_pattrms_class();
[[nodiscard]] kresult register_viff_pattrepe_class();
