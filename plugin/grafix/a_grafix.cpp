// The graphical plug-in's entry: value types, the fixed registration order, and the image filter
// registries.
#include "plugin/grafix/a_grafix.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_enum.h"
#include "kernel/i_flags.h"
#include "kernel/i_floatmmd.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/knamedlist.h"
#include "kernel/knamedvalue.h"
#include "kernel/kobjlist.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/core/i_color.h"
#include "plugin/grafix/core/i_grafix.h"
#include "plugin/grafix/core/i_guievent.h"
#include "plugin/grafix/core/i_point.h"
#include "plugin/grafix/core/i_styleclass.h"
#include "plugin/grafix/draw/fontcache.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/draw/i_imagefilter.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/pictures/i_digmap.h"
#include "plugin/grafix/pictures/i_digslides.h"
#include "plugin/grafix/pictures/i_export_dig.h"
#include "plugin/grafix/pictures/i_showimages.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_buddyview.h"
#include "plugin/grafix/views/i_document_image.h"
#include "plugin/grafix/views/i_editobject.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_setup.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/views/i_showfolder.h"
#include "plugin/grafix/views/i_showimage.h"
#include "plugin/grafix/views/i_showtext.h"
#include "plugin/grafix/views/i_viewfont.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_canvas.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_frame.h"
#include "plugin/grafix/widgets/i_hole.h"
#include "plugin/grafix/widgets/i_image.h"
#include "plugin/grafix/widgets/i_knob.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "plugin/grafix/widgets/i_prompt.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/grafix/widgets/i_textbox.h"
#include "plugin/grafix/widgets/i_treeitem.h"
#include "sos/ktext/kresult.h"

namespace {

// The value types in registration order: name, base, factory, and whether a failure ends the entry.
struct value_type_row {
  const char* name;
  // Null marks the row that takes the ranged-float path. The loop tests this field and not the
  // name, so a second row with a null base would register "fontsize" again instead of its own
  // class.
  const char* base;
  // Handed to register_class as it stands, null included; "grafix" is the one row that brings a
  // factory of its own.
  kfactory factory;
  // Read only after register_class has returned null. The "fontsize" row leaves the loop body
  // before that point, so its value there has no effect.
  bool required;
};

// A base has to stand above the rows that name it: "gfxint" before "gfxintsize", "gfxenum" before
// "pixelchannel", "gfxflags" before "pixelproperty", "gfxfloat" before "gfxfloatratio",
// "gfxstring" before "fontspec". Moving a derived row above its base would make it fail, and for a
// required row that ends the whole registration.
const value_type_row value_type_rows[] = {
    {"gfxobject", "object", nullptr, true},  {"grafix", "gfxobject", grafix_factory, true},
    {"gfxint", "int", nullptr, true},        {"gfxintsize", "gfxint", nullptr, true},
    {"gfxenum", "enum", nullptr, true},      {"gfxflags", "flags", nullptr, true},
    {"pixelchannel", "gfxenum", nullptr, false}, {"pixelproperty", "gfxflags", nullptr, false},
    {"gfxfloat", "float", nullptr, true},    {"gfxfloatratio", "gfxfloat", nullptr, true},
    {"fontsize", nullptr, nullptr, false},   // a ranged float class, see below
    {"gfxbool", "bool", nullptr, true},      {"gfxstring", "string", nullptr, true},
    {"fontspec", "gfxstring", nullptr, true},
};

// A name and its number, shared by the enum table and the flag table below; which of the two a
// pair becomes depends on the loop that reads it.
struct named_value {
  const char* name;
  int32_t value;
};

// ALPHA and OPACITY are two names for the same number, so going from a name to a number is
// unambiguous, while 1 alone does not tell which name was used.
const named_value pixelchannel_values[] = {{"ALPHA", 1}, {"OPACITY", 1}, {"RED", 2}, {"GREEN", 4}, {"BLUE", 8}};
// Each number is a single bit, so they combine: RED, GREEN and BLUE together give 2 + 4 + 8 = 14.
// OPACITY and ALPHA share bit 1, LUMA and BRIGHTNESS share bit 16; setting both names of a pair is
// the same as setting one. The names shared with the channel table have the same numbers there, so
// a change in one table should be checked against the other.
const named_value pixelproperty_values[] = {{"OPACITY", 1}, {"ALPHA", 1}, {"RED", 2},        {"GREEN", 4},
                                            {"BLUE", 8},    {"LUMA", 16}, {"BRIGHTNESS", 16}};

// false when a required value type could not be registered.
bool register_value_types() {
  // Rows are taken from top to bottom and nothing is rolled back: when a required row fails, the
  // types registered before it stay registered.
  for (const value_type_row& r : value_type_rows) {
    // This row has no class record to inspect afterwards, so it skips both the failure check and
    // the value tables.
    if (!r.base) {
      register_ranged_float_class("fontsize", 4, 512, 14, nullptr);  // its result is ignored
      continue;
    }
    a_class* c = register_class(r.name, r.base, r.factory);
    if (!c) {
      // If "gfxint" fails, the function returns false and none of the graphical classes are
      // attempted. If "pixelchannel" fails, just that class and its named values are missing and
      // the loop goes on with "pixelproperty".
      if (r.required) return false;
      continue;
    }
    // No row names "pixelchannel" as its base, so the values are added only because a class counts
    // as derived from itself. The same holds for "pixelproperty" below.
    if (c->DerivesFrom("pixelchannel"))
      for (const named_value& v : pixelchannel_values) add_enum_value(c, v.name, v.value);
    if (c->DerivesFrom("pixelproperty"))
      for (const named_value& v : pixelproperty_values) add_flag_bit(c, v.name, v.value);
  }
  // True means that the required rows succeeded; "pixelchannel", "pixelproperty" and "fontsize"
  // may still be absent.
  return true;
}

// Every class of the graphical side, bases before subclasses. A class whose base is missing fails to
// register, so the order is part of the design. Rows without a function are classes not built yet.
const grafix_registration_row registration_rows[] = {
    // 1. geometry
    {"point", register_point_class},
    {"rect", register_rect_class},
    // 2. events
    {"guieventtype", register_guieventtype_class},
    {"guieventkey", register_guieventkey_class},
    {"guievent", register_guievent_class},
    // 3.
    {"color", register_color_class},
    // 4.
    {"dragtool, classname_dragtool", register_dragtool_class},
    {"dig_video", register_dig_video_class},
    // 5. image filters
    {"imagefilter", register_imagefilter_class},
    {"jpeg", register_jpeg_filter_class},
    {"png", register_png_filter_class},
    {"bump", register_bump_filter_class},
    {"fltkimg", register_fltkimg_filter_class},
    // 6. fonts: also the font cache "OpenFonts", the face "internal" and the default font
    {"font", register_font_classes},
    // 7. drawables and documents
    {"surface", register_surface_class},
    {"bitmap", register_bitmap_class},
    {"digmap", register_digmap_class},
    {"document_font", register_document_font_class},
    {"document_image", register_document_image_class},
    {"sprite", register_sprite_class},
    // 8. mouse pointers
    {"mpnormal", register_mpnormal_class},
    {"mpdropbad", register_mpdropbad_class},
    {"mpdropok", register_mpdropok_class},
    {"mpns", register_mpns_class},
    {"mpew", register_mpew_class},
    {"mpnsew", register_mpnsew_class},
    {"mpempty", register_mpempty_class},
    // 9.
    {"gadget, classname_gadget, gadget_flags", register_gadget_class},
    // 10. styles
    {"gadgetstate, styleclass", register_styleclass_classes},
    {"stylesheet", register_stylesheet_class},
    // 11.
    {"hole", register_hole_class},
    {"frame", register_frame_class},
    {"frame (registered again: changes nothing)", register_frame_class},
    // 12. widgets
    {"button", register_button_class},
    {"toggle", register_toggle_class},
    {"tabs", register_tabs_class},
    {"image", register_image_class},
    {"canvas", register_canvas_class},
    {"stringbox", register_stringbox_class},
    {"systime", register_systime_class},
    {"tickstring", register_tickstring_class},
    {"bytebox", register_bytebox_class},
    {"statstring", register_statstring_class},
    {"progbar", register_progbar_class},
    {"knob", register_knob_class},
    {"slider", register_slider_class},
    {"pane", register_pane_class},
    {"textbox", register_textbox_class},
    {"statusbar", register_statusbar_class},
    {"choice", register_choice_class},
    // 13.
    {"choice_enum", register_choice_enum_class},
    // 14. object editors
    {"editobject", register_editobject_class},
    {"editclass", register_editclass_class},
    {"editarray", register_editarray_class},
    {"editprimitive", register_editprimitive_class},
    {"editenum", register_editenum_class},
    // 15. trees and views
    {"treeitem", register_treeitem_class},
    {"treeview", register_treeview_class},
    {"folderitem", register_folderitem_class},
    {"folderview", register_folderview_class},
    {"fontitem", register_fontitem_class},
    {"fontclass", register_fontclass_class},
    {"fontview", register_fontview_class},
    {"panes", register_panes_class},
    {"objectview", register_objectview_class},
    {"viewselect", register_viewselect_class},
    {"viewobject", register_viewobject_class},
    {"viewgadget", register_viewgadget_class},
    {"viewfont", register_viewfont_class},
    // 16. document views
    {"exportdig", register_exportdig_class},
    {"digslides", register_digslides_class},
    {"showdocument", register_showdocument_class},
    {"showfolder", register_showfolder_class},
    {"showfont", register_showfont_class},
    {"showimage", register_showimage_class},
    {"showimages", register_showimages_class},
    {"showtext", register_showtext_class},
    {"buddyview", register_buddyview_class},
    // 17. applications and the gui
    {"prompt", register_prompt_class},
    {"guiapp", register_guiapp_class},
    {"setup", register_setup_class},
    {"vekout", register_vekout_class},
    {"gui", register_gui_class},
    // 18. drag tools
    {"dragtool_rect", register_dragtool_rect_class},
    {"dragtool_oval", register_dragtool_oval_class},
    {"dragtool_line", register_dragtool_line_class},
    {"dragtool_circle", register_dragtool_circle_class},
};

}  // namespace

// The pointer leads to a static array, so it stays valid for the life of the program and the
// caller must not free it. A caller that needs no count may pass null.
const grafix_registration_row* grafix_registration_rows(int32_t* count) {
  // Computed from the array itself, so a row can be added or removed without a number to keep in
  // step.
  if (count) *count = static_cast<int32_t>(sizeof registration_rows / sizeof registration_rows[0]);
  return registration_rows;
}

// Null rows, or a count of zero or less, do nothing; a larger count than the array holds would
// read past its end. The functions' results are dropped, so the caller learns nothing about
// failures. No record of a run is kept here: a second call runs the functions again, and the
// once-only rule lies in register_grafix_plugin.
void run_grafix_registration_rows(const grafix_registration_row* rows, int32_t count) {
  for (int32_t i = 0; rows && i < count; i++)
    if (rows[i].reg) rows[i].reg();  // one failure does not stop the rest
}

// The loader is not used, so a call through the module list and a direct call share one run and
// get the same record.
a_class* grafix_plugin_entry(kclassloader*) { return register_grafix_plugin(); }

// The steps build on each other: value types first, then the class rows, then the default font,
// which comes after the "font" row has had its chance to make one, and last the lookup of the
// record to return.
a_class* register_grafix_plugin() {
  // The flag is set before anything else, so that a failing first run is not repeated. The entry runs
  // on the thread that starts the class system, before any other thread looks at the plug-in.
  static bool ran = false;
  // Stays null until the last step. A registration function that called back into this entry
  // during the first run would therefore get null, not a half-finished record, and would not start
  // a second run.
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  // Leaves the record null, so later calls return null as well, through the check on the flag
  // above.
  if (!register_value_types()) return nullptr;
  int32_t count = 0;
  const grafix_registration_row* rows = grafix_registration_rows(&count);
  run_grafix_registration_rows(rows, count);
  // The default font; a font registration that already made it leaves it as it is.
  if (!get_default_font()) set_default_font(nullptr);
  // Looked up by name because register_value_types reports only success or failure. "grafix" is a
  // required value type, so it was registered if this line is reached; a non-null result says
  // nothing about whether the class rows succeeded.
  record = find_class("grafix");
  return record;
}
