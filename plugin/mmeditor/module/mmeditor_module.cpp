// The media editor's module entry and its registration list.
#include "plugin/mmeditor/module/mmeditor_module.h"

#include "kernel/a_modules.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/effects/base/i_qx7effect.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/base/i_qx7timeeffect.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/jobs/i_mmo_export.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_effectclassview.h"
#include "plugin/mmeditor/pages/i_mmdrawtool.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmoptions.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/pages/i_mmtravars.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/pages/i_mmtrackvars.h"
#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/panels/i_musetime.h"
#include "plugin/mmeditor/panels/i_srceffdest.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/panels/i_veecur.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/timeline/i_vee_strips.h"
#include "plugin/mmeditor/timeline/i_veei.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {

// The registrations, in the order the classes build on each other. A null registration is a part of
// the editor that is not built; its slot stays empty.
constexpr mmeditor_registration kRegistrations[] = {
    {1, "choice_tweener (choice)", register_choice_tweener_class},
    {2, "mmdrawtool (toggle)", register_mmdrawtool_class},
    {3, "i_musetime (gadget)", register_i_musetime_class},
    {4, "mmprocess (object)", register_mmprocess_class},
    {5, "mmlistab (viewselect)", register_mmlistab_class},
    {6, "mmtratab (viewselect)", register_mmtratab_class},
    {7, "mmoptab (viewselect)", register_mmoptab_class},
    {8, "mmoptions (gadget)", register_mmoptions_class},
    {9, "MMProgress (gadget)", register_mmprogress_class},
    {10, "mmo_export (mmprocess)", register_mmo_export_class},
    {11, "trackpanel (statusbar)", register_trackpanel_class},
    {12, "mmtracktime (trackpanel)", register_mmtracktime_class},
    {13, "veecur (trackpanel)", register_veecur_class},
    {14, "mmtrack (viewselect)", register_mmtrack_class},
    {15, "mmtrackvars (trackpanel)", register_mmtrackvars_class},
    {16, "mmtvlentry (trackpanel)", register_mmtvlentry_class},
    {17, "mmtravars (trackpanel)", register_mmtravars_class},
    {18, "TSTrackExport (trackpanel)", register_tstrackexport_class},
    {19, "bananacrop (trackpanel)", register_bananacrop_class},
    {20, "mtancestry (trackpanel)", register_mtancestry_class},
    {21, "SrcEffDest (trackpanel)", register_srceffdest_class},
    {22, "mmtrackedit (trackpanel)", register_mmtrackedit_class},
    {23, "MMImport (showaudio)", register_mmimport_class},
    {24, "TimevandaProps (trackpanel)", register_timevandaprops_class},
    {25, "MMProject (statusbar)", register_mmproject_class},
    {26, "MediaMixer (timevanda)", register_media_mixer_class},
    {27, "QX7EffectArgument (timevanda), QX7EAPoint", register_qx7_effect_argument_class},
    {28, "the six EffAdj value classes, QX7Effect (timevanda)", register_qx7_effect_class},
    {29, "QX7VideoEffect and the video effect families", register_video_effect_classes},
    {30, "QX7AudioEffect (QX7Effect)", register_qx7_audio_effect_class},
    {31, "QX7TimeEffect (QX7Effect) and its subclass", register_time_effect_classes},
    {32, "classview_QX7Effect (classview)", register_effect_classview_class},
    {33, "VEEI (button) and its grips", register_veei_classes},
    {34, "viewedititem (gadget)", register_viewedititem_class},
    {35, "VEES (gadget)", register_vees_class},
    {36, "editoritem (treeitem)", register_editoritem_class},
    {37, "editorview (treeview)", register_editorview_class},
    {38, "mmeditor (gadget)", register_mmeditor_class},
    {39, "vee_mixer (viewedititem)", register_vee_mixer_class},
    {40, "vee_effect (viewedititem)", register_vee_effect_class},
};
// The count is checked while compiling: the array's bytes divided by one entry's bytes must be 40,
// so a row added or removed without changing this number stops the build. The check covers the
// count alone. The slot numbers and the order of the rows have to be kept right by hand.
static_assert(sizeof kRegistrations / sizeof kRegistrations[0] == 40, "the editor registers in 40 slots");

// The modules whose classes the editor's derive from, asked in this order.
constexpr const char* kPrerequisites[] = {"grafix", "gadclsview", "vekaudio", "showaudio"};

}  // namespace

// The span points at the constant table itself, which lives as long as the program, so a caller
// may keep it. Its length of 40 comes from the array's type.
std::span<const mmeditor_registration> mmeditor_registrations() { return kRegistrations; }

// The first call does the work in a fixed order: prerequisites, text value classes, the table,
// then the check of the project tree's two classes. The loader passed in is not consulted, as
// classes are found by name.
a_class* register_mmeditor_module(kclassloader*) {
  static bool registered = false;
  if (registered) return find_class("mmeditor");
  // The flag is set before the work starts, so a call that arrives during the registrations
  // returns at the lookup above instead of running the list a second time. It also stays set when
  // a step below fails: later calls do not try again, they return what the lookup of "mmeditor"
  // gives.
  registered = true;
  // The first prerequisite that fails ends the entry before any editor class is registered. If
  // "vekaudio" fails, for example, "showaudio" is not asked for and the result is null.
  for (const char* name : kPrerequisites)
    if (!module_prerequisite(name)) return nullptr;
  // A class that cannot register leaves its slot empty; the others go on. The text effects' value
  // classes (a font name, a text and a text file) come first.
  register_text_value_classes();
  // The order matters because registrations look up classes from earlier slots. Slot 10 derives
  // from the "mmprocess" of slot 4, slots 12 and 13 from the "trackpanel" of slot 11, and slot 8
  // creates its job list only if slot 4 has succeeded. A new class therefore goes below its base
  // and below whatever its registration looks up. Each result is dropped, so one failure does not
  // end the loop.
  for (const mmeditor_registration& r : kRegistrations)
    if (r.registration) r.registration();
  // As the loop ignores results, success is judged here by looking up the classes of slots 36 and
  // 37. A failure in another slot does not show in the return value.
  a_class* item = find_class("editoritem");
  if (!item || !find_class("editorview")) return nullptr;
  // Reached after the check above, so the name handed to the sidebar belongs to a registered
  // class. Later calls return earlier, which keeps the view from being added twice.
  add_sidebar_view("editorview");
  return item;
}
