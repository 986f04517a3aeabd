// VEES: the selection strip, the editor's time line. It owns the editor's current time, the time
// selection and the visible range (the zoom), and it places one track strip for every selected item of
// the project tree at the item's time range, each with an equal share of the height. Above the strips a
// narrow selection bar takes a dragged rectangle as a time selection and shows the clipboard envelope;
// below them lie the time bar (navigation buttons around the position slider), the info row of five
// time boxes, the musical time bar when it is on, and the command row (zoom, select, mark, trim, and a
// seconds box with its back, set and fore buttons). Two sprites mark the current time over the strips,
// so that moving it with the slider redraws nothing.
//
// Every other panel reads the current time and the selection from here and moves them through here.
// All times are ticks (signed 64-bit microseconds). GUI thread only; while the editor runs a job the
// strip neither lays out, draws, takes input nor handles events.
#pragma once
#include <cstdint>

#include "kernel/klist.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/timeline/timeline_math.h"
#include "sos/ktext/kresult.h"

class project_session;
class slider;
class sprite;
class stringbox;
class tickstring;
class timevanda;
class viewedititem;

// The position slider's range.
constexpr int32_t kTimelineSliderTotal = 10000;
constexpr int32_t kTimelineSliderPage = 625;
// The selection bar's height, and the height of a row that cannot tell its own.
constexpr int32_t kSelectionBarHeight = 14;
constexpr int32_t kTimelineRowHeight = 14;
// The width of a time box that cannot tell its own.
constexpr int32_t kTimeBoxWidth = 168;
// The room beside a time box's text when the row is narrow (two pixels on each side).
constexpr int32_t kTimeBoxRoom = 4;

class VEES : public gadget {
 public:
  using base = gadget;
  // Lists empty, times 0, zoom 1.0, the relation colours dark red, dark blue and dark green.
  VEES();
  // The cursor sprites are hidden.
  ~VEES() override;

  // Only the editor's import button, and only while the current tree item has no items below it (K_OK).
  kresult QueryInput(object* offered) override;
  // The selection bar's rectangle, the strip's buttons through its part table, and the import button.
  object* Input(object* sender) override;
  // A hidden strip page hides the cursor sprites.
  kresult OnSelect(gui* g, bool selected) override;
  // The parts (clipboard envelopes, sprites, selection bar, command row, musical time bar, time bar,
  // info row): the gadget's result, or K_FAIL at the first part that cannot be made.
  kresult OnAttach(gui* g) override;
  // Background, rows, selection bar, strips and the selection's highlight; the cursor sprites at the
  // current time.
  kresult Draw(gui* g) override;
  // The view, the span of the placed strips, the parts and the strips: K_OK, or K_EMPTY when no strip is placed
  // (the parts are laid out all the same, over the empty time line).
  kresult Layout(gui* g) override;
  // Wheel zoom, Home, End, Escape and the command letters: K_OK when taken.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The slider's knob under drag moves the current time (and only the sprites); its release refreshes
  // the editor once. The tick goes to no child.
  kresult OnTick(gui* g, guievent_record* event) override;
  kresult AppendStyleHelp(kstring* out) override;
  // The three relation colours, then the gadget's style.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // ---- time and selection
  ticks GetCurrentTime() const { return current_time; }
  // The selection's ends held to the project span (a missing selection reads as the span's start).
  ticks GetSelectionStart() const;
  ticks GetSelectionEnd() const;
  // The selection when 0 <= start < end and it lies within the span: K_OK and both; else K_FAIL and 0, 0.
  kresult GetValidSelection(ticks* start, ticks* end) const;
  ticks GetRawSelectionStart() const { return selection_start; }
  ticks GetRawSelectionEnd() const { return selection_end; }
  // ProjectEnd - ProjectStart, at least 1 s.
  ticks GetProjectLength() const;
  // The span of the placed strips (the reset values while none is placed) and the one the
  // computations use (0 to 1 s while none is placed).
  ticks GetProjectStart() const { return project_start; }
  ticks GetProjectEnd() const { return project_end; }
  timeline::span GetSpan() const;
  int32_t TimeToX(ticks t);
  ticks XToTime(int32_t x);
  // The current time (and the slider); with a gui the editor hears it (view_change::time). ...AndShow
  // also shows it in the current time box and tells the editor whatever the gui.
  void SetCurrentTime(gui* g, ticks t);
  void SetCurrentTimeAndShow(gui* g, ticks t);
  // The selection (neither ordered nor held to the span); the current time goes to its start, and the
  // editor hears view_change::time.
  void SetSelection(gui* g, ticks from, ticks to);
  // The current time at the pointer's column and the strip drawn again (the caller tells the editor what
  // it makes of it): K_OK, or K_FAIL without a gui.
  kresult SetTimeFromMouse(gui* g);
  void SetSliderFromTime(ticks t);
  ticks SliderToTime();
  void HideCursorSprites();
  // Every strip's relation to the editor's current item: K_OK, or K_FAIL without strips.
  kresult UpdateStripRelations(gui* g);
  // The selection bar with the clipboard envelope of the current value: K_OK, or K_FAIL without the bar, a
  // current value or pixels.
  kresult DrawSelectionBar(gui* g);
  void ComputeView();

  // ---- commands (also used by other panels): K_OK, or K_FAIL when there was nothing to do
  kresult MarkPoint(gui* g);
  kresult GoToMark(gui* g);
  kresult SnapMarkToCurrent(gui* g);
  kresult TrimStartToMark(gui* g);
  kresult TrimStartToCurrent(gui* g);
  kresult TrimEndToCurrent(gui* g);
  kresult ZoomToSelection(gui* g);
  // The zoom factor divided by f (raised to the 10th power with Shift, again with Ctrl or Alt); a
  // factor above 1 zooms in, and zooming out stops at the whole project.
  void Zoom(gui* g, double f);

  // ---- state and parts
  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  double GetZoomFactor() const { return zoom_factor; }
  void SetZoomFactor(double z) { zoom_factor = z; }
  ticks GetViewStart() const { return view_start; }
  ticks GetViewEnd() const { return view_end; }
  int32_t GetStripCount() const { return strip_count; }
  const klist& PlacedStrips() const { return placed; }
  const gfxrect& GetViewRect() const { return view_rect; }
  const gfxrect& GetSelectionHighlight() const { return selection_highlight; }
  argb ColorCurrent() const { return color_current; }
  argb ColorParent() const { return color_parent; }
  argb ColorChild() const { return color_child; }
  gadget* GetSelectionBar() const { return selection_bar; }
  gadget* GetCommandRow() const { return command_row; }
  gadget* GetTimeBar() const { return time_bar; }
  gadget* GetInfoRow() const { return info_row; }
  gadget* GetMusicalTime() const { return musical_time; }
  slider* GetTimelineSlider() const { return timeline_slider; }
  gadget* GetSliderKnob() const { return slider_knob; }
  stringbox* GetSecondsBox() const { return seconds_box; }
  tickstring* GetStartTimeBox() const { return start_time_box; }
  tickstring* GetCurrentTimeBox() const { return current_time_box; }
  tickstring* GetEndTimeBox() const { return end_time_box; }
  tickstring* GetViewStartBox() const { return view_start_box; }
  tickstring* GetViewEndBox() const { return view_end_box; }
  // A command button by its key ("a", "d", "s", ...), or one of the named buttons ("mmts_back",
  // "tedit_to_start", ...): null when it is not made.
  gadget* GetButton(const char* key) const;
  sprite* GetPositionSprite();
  sprite* GetSelectionSprite();

 private:
  struct keyed_button {
    const char* key;
    gadget* part;
  };
  // The OnAttach steps.
  kresult BuildCommandRow(gui* g);
  kresult BuildTimeBar(gui* g);
  kresult BuildInfoRow(gui* g);
  void EnterParts();
  // The Layout steps.
  void PlaceStrips(gui* g);
  void CarveParts(gui* g, gfxrect* rest);
  void MakeCursorSprites(int32_t height);
  // The item of the editor's current strip, or null.
  timevanda* CurrentItem();
  // The seconds of the seconds box in ticks; 1 s when it holds no number.
  ticks EnteredSeconds();
  // True while the editor runs a job: the time line then stands still (no layout, drawing, input or
  // events; a view's rule, not a lock: see project/project_locks.h).
  bool JobRunning() const;

  project_session* editor = nullptr;  // the editor owns the strip
  int32_t strip_count = 0;
  klist placed;   // the strips placed by the last layout, in placement order
  klist scratch;  // the strips of the relation update, then the project view's gadgets
  argb color_current = 0xff7f0000u;
  argb color_parent = 0xff00007fu;
  argb color_child = 0xff007f00u;
  ticks project_start = 0;
  ticks project_end = 0;
  ticks current_time = 0;
  ticks view_start = 0;
  ticks view_end = 0;
  ticks selection_start = -1;
  ticks selection_end = -1;
  double zoom_factor = 1.0;
  gfxrect selection_highlight;
  gfxrect view_rect;
  bool slider_moved = false;
  gadget* command_row = nullptr;  // the parts, held by the gadget tree
  gadget* selection_bar = nullptr;
  gadget* time_bar = nullptr;
  gadget* info_row = nullptr;
  gadget* musical_time = nullptr;
  slider* timeline_slider = nullptr;
  gadget* slider_knob = nullptr;
  stringbox* seconds_box = nullptr;
  tickstring* start_time_box = nullptr;
  tickstring* current_time_box = nullptr;
  tickstring* end_time_box = nullptr;
  tickstring* view_start_box = nullptr;
  tickstring* view_end_box = nullptr;
  gadget* to_start_button = nullptr;
  gadget* prev_button = nullptr;
  gadget* next_button = nullptr;
  gadget* to_end_button = nullptr;
  gadget* back_button = nullptr;
  gadget* set_button = nullptr;
  gadget* fore_button = nullptr;
  // The command buttons in their row's order; the four loop slots stay empty.
  static constexpr int32_t kCommandButtons = 13;
  keyed_button commands[kCommandButtons] = {};
  part_commands parts;
  // The cursor sprites as last made: their height and colour.
  int32_t sprite_height = 0;
  argb sprite_colour = 0;
};

// A typed letter in either case (the time line's commands and the strips' keys).
inline bool is_typed_letter(const guievent_record& e, char lower) {
  return e.type == GE_ASCII_CHAR && (e.value == lower || e.value == lower - 'a' + 'A');
}

object* vees_factory();
// "VEES" from "gadget" with its members and its text table; the class record is kept. K_OK, or K_FAIL.
kresult register_vees_class();
a_class* vees_class_record();
