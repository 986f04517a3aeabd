// viewedititem: the track strip, the bar of one time-line item on the editor's time line. The selection
// strip (VEES) holds one for every selected item of the project tree and places it at the item's time
// range with an equal share of the height. A strip shows the item's sound as a waveform, its last
// rendered frame as a thumbnail with the source-crop outline, the curve of one selected animated
// variable, the item's start and end times and its name; its grips (VEEI) trim and move the item, its
// buttons switch the editor's pages to the item or start a preview export, and its keys move the
// current time to the item's bounds and keys, set the item's mark and reorder it among its siblings.
// The variable pages and the track panels change the selected variable through the strip.
//
// Everything here runs on the GUI thread; while the editor runs a job the strip neither lays out,
// draws, takes input nor handles events.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/project/item_strip.h"
#include "plugin/mmeditor/timeline/timeline_math.h"
#include "plugin/mmeditor/timeline/timeline_style.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"

class button;
class editoritem;
class project_session;
class stringbox;
class tickstring;
class timevanda;
class VEEI;
class VEES;

// The strip's relation to the editor's current item (set by the time line).
enum strip_relation : int32_t {
  STRIP_UNRELATED = 0,
  STRIP_CURRENT = 1,  // the strip's item is the current strip's item
  STRIP_PARENT = 2,   // it is that item's time parent
  STRIP_CHILD = 3,    // it is a time child of that item
};

class viewedititem : public gadget, public item_strip {
 public:
  using base = gadget;
  viewedititem();
  ~viewedititem() override;

  // Drops: effects, the editor's import button and whatever the item takes (K_OK); else K_FAIL.
  kresult QueryInput(object* offered) override;
  // The strip's buttons through its part table, and drops: an effect class adds that effect under the
  // item, the import button adds the import selection under it, anything the item takes is handed to
  // it at the current time. The sender is returned.
  object* Input(object* sender) override;
  // The grips, the page buttons and the position row: the gadget's result, or K_FAIL at a row that
  // cannot be made.
  kresult OnAttach(gui* g) override;
  // Waveform or plain background, thumbnail, times, rows, grips and the variable's curve.
  kresult Draw(gui* g) override;
  // The grips, the visibility and the rows inside the visible part of the strip: K_OK.
  kresult Layout(gui* g) override;
  // The strip's keys (Home, End, arrows, "m", Enter), its mouse hint and release, F1: K_OK when taken.
  kresult OnEvent(gui* g, guievent_record* event) override;
  kresult AppendStyleHelp(kstring* out) override;
  // The eight colour keys, then the gadget's style.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // ---- the strip's objects
  // The item when the reference holds a "timevanda"; else null.
  timevanda* GetItem() override;
  editoritem* GetEditorItem() override;
  object* GetVariable();
  // The time line's current time in the item's content time, 0 at the latest.
  ticks GetContentTimeNow();
  // The references of a new strip (create_strip): each K_OK, or the attach's error.
  kresult AttachItem(timevanda* item);
  kresult AttachEditorItem(editoritem* item);
  // Lets go of the item (the tree item's detach): the strip shows nothing from then on.
  void ReleaseItem() override;
  // The item's offset, length and start on the root time line, fresh.
  void RefreshCache();
  ticks CachedOffset() const { return cached_offset; }
  ticks CachedLength() const { return cached_length; }
  ticks CachedStart() const { return cached_start; }
  void UpdateTrackName();
  const char* GetTrackName() const { return track_name.GetText(); }

  // ---- the variable
  // Binds the variable (null releases it: K_FAIL): the attach's result.
  kresult BindVariable(object* v);
  // Selects the item's timed property of that name and shows the strip (and the variables page).
  kresult SelectVariable(gui* g, const char* name, bool show_page);
  // The variable chosen before, else the opacity, the volume or the first timed property, bound and
  // remembered by its class name: the bound variable, or null.
  object* ChooseVariable();
  const char* GetVariableName() const { return variable_name.GetText(); }

  // ---- pages (K_FAIL while the editor lacks the page)
  kresult ShowPropertiesPage(gui* g);
  kresult ShowRectanglesPage(gui* g);
  kresult ShowViewPage(gui* g);
  kresult ShowExportPage(gui* g);
  kresult ShowVariablesPage(gui* g);
  // Makes the strip's tree item the editor's current item: K_OK.
  kresult SelectInEditor(gui* g) override;
  // The preview export of this strip's item; K_FAIL until the editor has its export page and job queue.
  kresult StartPreview(gui* g);

  // ---- the current time
  void GoToStart(gui* g);
  void GoToEnd(gui* g);
  void GoToNextKey(gui* g);
  void GoToPreviousKey(gui* g);
  void MarkSnapPoint(gui* g);
  void GoToContentTime(gui* g, ticks t);
  // The selected variable's key after (before) the current content time: its "Time" object, or null.
  object* FindNextKey(gui* g);
  object* FindPreviousKey(gui* g);
  kresult DeleteKeyAtCurrentTime(gui* g);

  // ---- changing a variable: K_OK, or K_FAIL when refused (nothing changed)
  kresult NudgeVariable(gui* g, double amount, object* variable);
  kresult KeyCurrentValue(gui* g, object* variable);
  kresult SetVariableValue(gui* g, double value, object* variable);
  kresult SetVariableText(gui* g, const char* text, object* variable);
  // The same by name: a non-empty name is one of the item's timed properties (K_FAIL when absent),
  // an empty or null one the selected variable; K_FAIL without an item.
  kresult NudgeVariableNamed(gui* g, double amount, const char* name);
  kresult KeyCurrentValueNamed(gui* g, const char* name);
  kresult SetVariableValueNamed(gui* g, double value, const char* name);
  kresult SetVariableTextNamed(gui* g, const char* text, const char* name);

  // The window's pixels under the strip's visible part in out, and the content times of that part's
  // left and right edges: K_OK, or K_FAIL without pixels or when nothing of the strip shows (a strip 0 pixels
  // wide included).
  kresult MapVisibleRange(gui* g, pixelimage* out, ticks* from, ticks* to);

  // ---- parts and state
  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  VEES* GetTimeline() const { return timeline; }
  void SetTimeline(VEES* t) { timeline = t; }
  VEEI* GetLeftGrip() const { return left_grip; }
  VEEI* GetMoveGrip() const { return move_grip; }
  VEEI* GetRightGrip() const { return right_grip; }
  gadget* GetPositionRow() const { return position_row; }
  gadget* GetShowRow() const { return show_row; }
  tickstring* GetStartBox() const { return start_box; }
  tickstring* GetEndBox() const { return end_box; }
  stringbox* GetNameBox() const { return name_box; }
  gadget* GetShowButton(const char* member);
  int32_t GetRelation() const { return relation; }
  argb RelationColor(bool is_current) override;
  void SetRelation(int32_t r) { relation = r; }
  // Whether part of the strip shows in the time line's view, as the last Layout found.
  bool IsInView() const { return visible; }
  argb WaveFg() const { return wave_fg; }
  argb WaveBg() const { return wave_bg; }

 private:
  // The part table of the page buttons.
  void EnterParts();
  // A timed property of the item by name; the selected variable for an empty name.
  object* VariableNamed(const char* name);
  // A page of the editor shown in the track pages (and the list pages for the variables): K_OK, or
  // K_FAIL.
  kresult ShowTrackPage(gui* g, gadget* page);
  // The thumbnail of the item's frame, fitted and centred in the strip, with its crop outline at
  // content time t, drawn into the visible pixels.
  void DrawThumbnail(pixelimage* visible, const gfxrect& strip_in_gui, const gfxrect& visible_in_gui, ticks t);
  // Caption and help of a page button from the translation text of the page's class, else the
  // fallback caption.
  void CaptionFromPage(gadget* button, gadget* page, const char* fallback);
  // The page buttons' captions, and the variable chosen again.
  void LayoutButtons(gui* g);
  // The start and end boxes show the item's start and end (the project's end without an extent).
  void ShowTimes();
  // Whether the item's audio and its tree item's peak document can draw a waveform.
  object* WaveformSource();
  // True while the editor runs a job: the strip then neither lays out, draws, takes input nor handles
  // events, the time line standing still until the job ends (a view's rule, not a lock: see
  // project/project_locks.h).
  bool JobRunning() const;
  // The eight colour keys with the colours they set.
  static constexpr int32_t kStripColourKeys = 8;
  void ColourKeys(timeline::colour_key out[kStripColourKeys]);

  project_session* editor = nullptr;  // the editor owns the time line
  VEES* timeline = nullptr;    // the time line holds the strip
  a_ref item_ref{A_REF_HERE};         // "ts"
  a_ref editor_item_ref{A_REF_HERE};  // "ei"
  a_ref variable_ref{A_REF_HERE};     // the selected variable, typed "object"
  ticks cached_offset = 0;
  ticks cached_length = 0;
  ticks cached_start = 0;
  VEEI* left_grip = nullptr;   // members, held by the member list
  VEEI* move_grip = nullptr;
  VEEI* right_grip = nullptr;
  gadget* position_row = nullptr;
  tickstring* start_box = nullptr;
  stringbox* name_box = nullptr;
  tickstring* end_box = nullptr;
  gadget* show_row = nullptr;
  kstring variable_name;
  int32_t relation = STRIP_UNRELATED;
  argb wave_fg = 0, wave_bg = 0, wave_fg_selected = 0, wave_bg_selected = 0, frame_colour = 0;
  argb variable_plot_colour = 0xff00c0ffu;
  argb key_variable_colour = 0xffffff00u;
  argb source_rect_colour = 0x607f7f7fu;
  bool visible = false;
  kstring track_name;
  a_ref name_value{A_REF_HERE};  // the name box's peer, a "string"
  part_commands parts;
  // The page buttons' captions are read; the variable's class whose caption the variables button shows.
  bool captions_done = false;
  a_class* captioned_variable = nullptr;
  // The window rectangle of the last MapVisibleRange.
  gfxrect mapped_rect;
  // The thumbnail at its fitted size, kept from one drawing to the next.
  pixelimage thumbnail;
};

// The strip of a tree item, made in the time line: its class from the strip class table by the item's
// exact class name (when that class exists and is a strip), else "viewedititem"; named with the number
// the project view handed out last (its tree item's); styled by the time line with the suffix
// "viffect" for an effect item, else the item's class name. Null (and no strip left behind) when an
// argument is missing or a reference cannot be attached.
viewedititem* create_strip(gui* g, project_session* editor, VEES* timeline, editoritem* tree_item, timevanda* item);

object* viewedititem_factory();
// "viewedititem" from "gadget" with its twelve members in order: K_OK, or K_FAIL.
kresult register_viewedititem_class();

// Where the F1 help of a strip searches (the item's class name is appended, percent-encoded).
constexpr const char* kStripHelpSearchUrl = "https://qx7.example.org/search/node/";
