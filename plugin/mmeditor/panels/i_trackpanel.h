// trackpanel: the base of every page that works on the editor's current track (properties, export,
// the track editor, the time bar, the variable pages, the current-clip panel, the effect panels and the
// source/effect/destination view). A panel binds to the editor's current strip on every layout and
// every selection, keeps the strip, its item and the item's host item alive while bound, and tells its
// subclass what the item can do (sound, picture, mixer, video reader).
//
// For its subclasses it keeps a toolkit:
// - builders of the controls many panels share (key navigation and key buttons, the value clipboard,
//   the interpolator choice, the frame-flag and use toggles, title boxes, the time bar, sliders). Each
//   builder enters its parts into the panel's part tables, so the subclass's Input only hands a sender
//   to OnVariableButton and OnPanelInput and goes on with its own parts when both answer K_FAIL;
// - refreshers for those controls (call them after binding, in the subclass's Layout);
// - operations on the shown variables (ShownVariables, filled by ShowVariable after every bind) at the
//   editor's current time turned into the item's content time;
// - the eight style colours and the freeze-frame shortcut ("f" typed twice within two seconds saves
//   the bound item's rendered frame as "freez-frame.png" in the documents folder).
//
// A subclass:
// - makes its parts in OnAttach after calling trackpanel::OnAttach (which builds nothing itself);
// - overrides BindItem to fill its controls after calling trackpanel::BindItem (K_OK bound);
// - in Layout calls trackpanel::Layout (which rebinds to the current strip) or BindItem itself, then the
//   refreshers it needs; in Input calls OnVariableButton, then OnPanelInput, then its own parts.
//
// GUI thread only. Handlers and setters mark damage (Invalidate, mmeditor::Refresh); nothing is drawn
// outside the redraw pass. While the editor runs a job the key and clipboard buttons change nothing.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kheldlist.h"
#include "kernel/klist.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"

class a_class;
class choice_tweener;
class document;
class project_session;
class slider;
class stringbox;
class timevanda;
class toggle;
class VEES;
class viewedititem;

using ticks = int64_t;

// The ten frame-flag toggles in their order: field index, name (also the style), caption, "tsflags"
// bit. Draw under, light opaque and dark opaque exclude each other.
#define TRACKPANEL_FLAG_TOGGLES(X)                        \
  X(FLAG_FLIP_X, "ts_flag_flip_x", "x", 0x1000)           \
  X(FLAG_FLIP_Y, "ts_flag_flip_y", "y", 0x2000)           \
  X(FLAG_MAXIMUM_A_IN, "ts_flag_maximum_a_in", "+", 0x4000) \
  X(FLAG_MINIMUM_A_IN, "ts_flag_minimum_a_in", "-", 0x8000) \
  X(FLAG_REVERSE_A_IN, "ts_flag_reverse_a_in", "R", 0x10000) \
  X(FLAG_UNLACE_A_IN, "ts_flag_unlace_a_in", "I", 0x80000) \
  X(FLAG_DRAW_UNDER, "ts_flag_draw_under", "U", 0x40000)  \
  X(FLAG_MT_ABSOLUTE, "ts_flag_mt_absolute", "M", 0x20000) \
  X(FLAG_LIGHT_OPAQUE, "ts_flag_light_opaque", "L", 0x100000) \
  X(FLAG_DARK_OPAQUE, "ts_flag_dark_opaque", "D", 0x200000)

enum trackpanel_flag : int32_t {
#define TRACKPANEL_FLAG_ENUM(id, name, caption, bit) TP_##id,
  TRACKPANEL_FLAG_TOGGLES(TRACKPANEL_FLAG_ENUM)
#undef TRACKPANEL_FLAG_ENUM
  TP_FLAG_COUNT
};

// The three "tsflags" bits of which at most one is set.
constexpr int32_t kExclusiveDrawBits = 0x40000 | 0x100000 | 0x200000;
// Key searches start from these bounds (a key beyond them is never found).
constexpr ticks kKeySearchBound = 18014398241046529LL;

class trackpanel : public statusbar, public effect_variable_page {
 public:
  using base = statusbar;
  // Unbound, the eight colours at their defaults.
  trackpanel();
  ~trackpanel() override;

  // Binds to the strip of the editor's current item when selected, unbinds when not: K_OK, or K_FAIL
  // without an editor.
  kresult OnSelect(gui* g, bool selected) override;
  // The status bar's attach: K_OK or K_FAIL.
  kresult OnAttach(gui* g) override;
  // KeyAtTime cleared, rebound to the editor's current strip, then the status bar's layout.
  kresult Layout(gui* g) override;
  // The freeze-frame shortcut (see the class comment); the rest to the gadget.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The eight colour keys ("rrggbbaa"), then the gadget's help.
  kresult AppendStyleHelp(kstring* out) override;
  // The eight colour keys into the colour fields, then the gadget's style.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // New slots, in this order.
  // Backgrounds opaque, shown variables emptied, the references released, the item bytes cleared.
  virtual kresult UnbindItem();
  // Binds a "viewedititem" showing a "timevanda" (and that item's host): K_OK; anything else leaves the
  // panel unbound: K_FAIL. Subclasses fill their controls after calling it.
  virtual kresult BindItem(viewedititem* strip);

  // ---- the editor and the bound objects
  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  // The bound strip, its item and the item's host (the item itself, or for an effect its nearest
  // non-effect ancestor); null while unbound.
  viewedititem* GetItem();
  timevanda* GetTrackItem();
  timevanda* GetHostItem();
  // The editor's selection strip, or null.
  VEES* GetSelectionStrip();
  // True while the editor runs a job: the track pages then neither lay out, draw, take input nor handle
  // events (a view's rule, not a lock: see project/project_locks.h).
  bool JobRunning() const;
  bool ItemHasAudio() const { return item_has_audio; }
  bool ItemHasVideo() const { return item_has_video; }
  bool ItemIsMixer() const { return item_is_mixer; }
  bool ItemHasVideoReader() const { return item_has_video_reader; }
  void SetItemIsMixer(bool on) { item_is_mixer = on; }
  bool IsSelected() const { return selected; }
  bool KeyAtTime() const { return key_at_time; }

  // ---- builders: each makes its controls in parent with this panel as their peer, captions and help
  // from the editor's texts, and enters them in the panel's part tables. K_OK, or K_FAIL when a control
  // cannot be made (the ones made before it stay).
  kresult AddKeyPrevButton(gui* g, gadget* parent);
  kresult AddKeyNextButton(gui* g, gadget* parent);
  kresult AddKeyNavButtons(gui* g, gadget* parent);
  kresult AddKeyButtons(gui* g, gadget* parent);
  kresult AddSetDefaultButton(gui* g, gadget* parent);
  kresult AddClipboardButtons(gui* g, gadget* parent);
  kresult AddTweenerChoice(gui* g, gadget* parent);
  kresult AddUseToggles(gui* g, gadget* parent);
  // Flip x, flip y, maximum, minimum and reverse alpha in, unlace, then a separator.
  kresult AddInputFlagToggles(gui* g, gadget* parent);
  // Draw under, light opaque, dark opaque, a separator, absolute, a separator.
  kresult AddDrawFlagToggles(gui* g, gadget* parent);
  // A read-only box "track_title" (style: class name + "_tracktitle"); null when it cannot be made.
  gadget* AddTrackTitle(gui* g, gadget* parent);
  // An editable box "track_title_edit" and the button "track_title_change" beside it; the box, or null
  // when either is missing.
  gadget* AddTrackTitleEditor(gui* g, gadget* parent);
  // The panel's time bar ("mmtracktime", made once, its editor the panel's); null while that class does
  // not exist.
  gadget* AddTrackTime(gui* g);
  // The time bar takes a strip of its needed height at the bottom of rect (which loses it): K_OK, or
  // K_FAIL without a time bar.
  kresult LayoutTrackTime(gui* g, gfxrect* rect);

  // ---- sliders (positions in pixels: the knob is a square of the slider's thickness; the slider's
  // length less the thickness is its free span)
  // A slider named name in parent, one axis on, style "adj_" + name + "_vert" or "_hori" (its knob's
  // too), peer the panel.
  slider* AddSlider(gui* g, gadget* parent, const char* name, bool vertical);
  // AddSlider and CentreSlider; a "primitive" class of that name gives its display name as caption.
  slider* AddVariableSlider(gui* g, gadget* parent, const char* name, bool vertical);
  static void CentreSlider(gui* g, slider* s);
  // The knob at fraction f (0..1) of the span: left to right, or bottom to top.
  static void SetSliderFraction(gui* g, slider* s, double f);
  // The inverse, within 0..1; 0 for an empty span.
  static double GetSliderFraction(gui* g, slider* s);
  // The knob's offset from the centre (positive to the right, or upward) and the span: K_OK.
  static kresult GetSliderOffset(gui* g, slider* s, int32_t* offset, int32_t* span);

  // ---- refreshing (subclasses call them after binding)
  // Use toggles: enabled for what the item has, on while it is muted (on means "muted").
  void UpdateUseToggles(gui* g);
  // Flag toggles: shown for items with a video reader and video effects, each on exactly when its bit
  // is set; "absolute" only with a video reader.
  void UpdateFlagToggles(gui* g);
  // The title boxes: K_OK, or K_FAIL without a strip.
  kresult UpdateTrackTitle(gui* g);
  // Paste enabled with a non-empty clipboard, cut and copy with a key at the current time: K_OK, or
  // K_FAIL when one of the three is missing.
  kresult UpdateClipboardButtons(gui* g);
  // Centred; keyed colours when the variable named like the slider has a key now; the tooltip
  // "caption = value".
  void UpdateVariableSlider(gui* g, slider* s);
  // A slider drawn in the panel's own background colour gets a dark groove, so that it shows as one.
  void ShowGroove(slider* s);

  // ---- the shown variables, at the current content time (K_FAIL without an item, a strip, the
  // editor's selection strip or shown variables)
  // The bound item's timed property of that name (a "primitive") joins the shown variables.
  kresult ShowVariable(const char* name) override;
  kresult ShowVariableObject(object* variable);
  void ClearShownVariables();
  int32_t ShownCount() const { return shown.Count(); }
  object* ShownAt(int32_t i) const;
  kresult FindVariable(const char* name, object** out);
  kresult FindFloatVariable(const char* name, object** out);
  kresult GetContentTime(ticks* out);
  kresult GetVariableValue(const char* name, double* out);
  // Refreshes the editor, selects the variable on the strip and keys the value now.
  kresult SetVariableValue(const char* name, double value);
  bool VariableHasKeyAtCurrentTime(const char* name);
  bool MarkKeyAtCurrentTime(gui* g);
  bool AnyKeyAtCurrentTime();
  // The nearest key after (before) now among the shown variables, in root time.
  kresult FindNextKey(gui* g, ticks* out);
  kresult FindPreviousKey(gui* g, ticks* out);
  kresult SelectFirstKeyedVariable(gui* g);
  kresult AddKeys(gui* g);
  kresult DeleteKeys(gui* g);
  kresult SetDefaultKeys(gui* g);
  kresult CopyValues(gui* g);
  kresult CutValues(gui* g);
  kresult PasteValues(gui* g);
  kresult ApplyTweener(gui* g);
  // Variable class name -> value text; kept across rebinding.
  knamedlist& Clipboard() { return clipboard; }

  // ---- handlers the subclasses call from their Input and OnEvent
  // The flag, use and tweener controls: K_OK when taken, K_FAIL when the part is none of them.
  kresult OnPanelInput(object* part);
  // The key and clipboard buttons: K_OK when taken (and always while a job runs: nothing changes),
  // K_FAIL otherwise.
  kresult OnVariableButton(gui* g, object* part);
  // Keys on a variable row (space, page and arrow keys, "+", "-", Delete, Up, Down, Enter, F1): K_OK
  // when taken.
  kresult OnVariableKey(gui* g, guievent_record* event, object* variable);
  // The audio peak document of the strip's tree item, when the item reads audio; else null.
  object* GetAudioPeek();

  // ---- the parts the builders made (null until made)
  gadget* GetKeyPrevButton() const { return key_prev_button; }
  gadget* GetKeyNextButton() const { return key_next_button; }
  gadget* GetSetDefaultButton() const { return set_default_button; }
  gadget* GetKeyAddButton() const { return key_add_button; }
  gadget* GetKeyDelButton() const { return key_del_button; }
  gadget* GetCutButton() const { return cut_button; }
  gadget* GetCopyButton() const { return copy_button; }
  gadget* GetPasteButton() const { return paste_button; }
  choice_tweener* GetTweenerChoice() const { return tweener_choice; }
  toggle* GetFlagToggle(int32_t which) const { return which >= 0 && which < TP_FLAG_COUNT ? flag_toggles[which] : nullptr; }
  toggle* GetUseVideoToggle() const { return use_video_toggle; }
  toggle* GetUseAudioToggle() const { return use_audio_toggle; }
  stringbox* GetTitleBox() const { return title_box; }
  stringbox* GetTitleEditBox() const { return title_edit_box; }
  gadget* GetTitleChangeButton() const { return title_change_button; }
  gadget* GetTrackTime() const { return track_time; }
  // The four buttons the variable editor fills (previous/next variable and the like); the base never
  // makes them.
  gadget* variable_buttons[4] = {};

  // ---- the colours (style keys in parentheses)
  argb frame_colour = 0;              // "color-frame"
  argb wave_colour = 0;               // "wave-fg"
  argb wave_background = 0;           // "wave-bg"
  argb wave_selected_colour = 0;      // "wave-fg-selected"
  argb wave_selected_background = 0;  // "wave-bg-selected"
  argb variable_plot_colour = 0xFF00C0FFu;  // "variable-plot-color"
  argb key_variable_colour = 0xFFFFFF00u;   // "key-variable-color"
  argb source_rect_colour = 0x607F7F7Fu;    // "source-rect-color"

 protected:
  // A button (or toggle) for the editor's text of key in parent: style "ttf_" + key, peer the panel.
  gadget* MakeEditorButton(gui* g, gadget* parent, const char* key, bool is_toggle, int32_t pattern,
                           const char* caption);
  // One of the ten flag toggles in parent.
  kresult AddFlagToggle(gui* g, gadget* parent, int32_t which);
  // The flag toggle's press: the bit flipped (the exclusive ones clear each other).
  bool PressFlagToggle(gui* g, int32_t which);
  // A press of a key or clipboard button: the operation, then the editor invalidated.
  bool RunVariableOperation(gui* g, kresult (trackpanel::*operation)(gui*));
  // Moves the current time to the key found, selects the keyed variable and invalidates the editor.
  bool GoToKey(gui* g, bool next);
  // The content time now: K_OK, or K_FAIL without shown variables or anything GetContentTime needs.
  kresult PrepareVariables(ticks* ct);
  // The freeze-frame shortcut: the bound item's rendered frame saved as "freez-frame.png" in the
  // documents folder.
  void SaveFreezeFrame();

  project_session* editor = nullptr;  // the editor owns the panel
  bool key_at_time = false;
  bool selected = false;
  bool item_has_audio = false;
  bool item_has_video = false;
  bool item_is_mixer = false;
  bool item_has_video_reader = false;

  // The parts, held by the gadget tree.
  gadget* key_prev_button = nullptr;
  gadget* key_next_button = nullptr;
  gadget* set_default_button = nullptr;
  gadget* key_add_button = nullptr;
  gadget* key_del_button = nullptr;
  gadget* cut_button = nullptr;
  gadget* copy_button = nullptr;
  gadget* paste_button = nullptr;
  choice_tweener* tweener_choice = nullptr;
  toggle* flag_toggles[TP_FLAG_COUNT] = {};
  toggle* use_video_toggle = nullptr;
  toggle* use_audio_toggle = nullptr;
  stringbox* title_box = nullptr;
  stringbox* title_edit_box = nullptr;
  gadget* title_change_button = nullptr;
  gadget* track_time = nullptr;

  // The parts' handlers: the key and clipboard buttons, and the flag, use and tweener controls.
  part_commands variable_parts;
  part_commands panel_parts;

 private:
  a_ref strip_ref{A_REF_HERE};  // "viewedititem"
  a_ref item_ref{A_REF_HERE};   // "timevanda"
  a_ref host_ref{A_REF_HERE};   // "timevanda"
  kheldlist<object> shown;      // the shown variables (objects of the bound item)
  knamedlist clipboard;
};

object* trackpanel_factory();
// "trackpanel" from "statusbar": K_OK or K_FAIL.
kresult register_trackpanel_class();
