// veecur: the current-clip panel beside the time line. It shows the rendered frame of the editor's
// current item fitted into its display (with the source-crop outline and source centre of a track, or
// an effect's own overlay), a tool bar with the key navigation, the checkerboard and use toggles, the
// page buttons and a small calculator for the strip's selected variable, and a row of drawing-tool
// buttons. A drawing tool is a drag gesture on the display; the panel's own tools set a track's source
// centre, crop, crop movement, destination rectangle, rotation and depth, and effects add theirs through
// AddDragTool and receive the finished gestures through timevanda::HandleTool. Every value a gesture
// sets is keyed at the item's content time of the current time.
//
// GUI thread only; inert while the editor runs a job. Handlers only mark damage; the redraw pass paints.
#pragma once
#include <cstdint>

#include "kernel/klist.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/intrect.h"

class a_class;
class dragtool;
class stringbox;
class tabs;
class toggle;

class veecur : public trackpanel, public effect_tool_panel {
 public:
  using base = trackpanel;
  veecur() = default;
  ~veecur() override = default;

  // Effects, the editor's import button and whatever the bound item takes: K_OK; else K_FAIL.
  kresult QueryInput(object* offered) override;
  object* Input(object* sender) override;
  kresult OnAttach(gui* g) override;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  // Only the time bar gets the tick.
  kresult OnTick(gui* g, guievent_record* event) override;
  // Bound to the editor's current strip, or to nothing while a job runs.
  kresult BindItem(viewedititem* strip) override;

  // ---- the tool panel the effects see
  dragtool* AddDragTool(a_class* owner, const char* tool_class, const char* tool_name) override;
  kresult SelectDragTool(dragtool* tool) override;
  void Refresh() override;
  mutex* GetRenderLock() override;
  bool HasStrip() override { return GetItem() != nullptr; }
  argb KeyVariableColour() override { return key_variable_colour; }

  // Every drawing-tool button hidden (they stay made and are found again by key).
  void HideToolButtons();
  // The panel's own tools for a drawable track: K_OK, or K_FAIL for any other item.
  kresult AddPanelTools(gui* g);
  // The variables page shown and the strip's rectangles page (after a tool's edit, which the editor
  // has heard of).
  void RefreshViews(gui* g);
  // The bound item when it is no effect, has video and has a time parent; else null.
  timevanda* GetDrawableTrack();
  // A gesture of one of the panel's own tools keyed on the track: K_OK when a value changed, K_FAIL
  // when nothing did (a gesture without extent, no rendered frame, a zero-length angle line).
  kresult ApplyPanelTool(dragtool* tool);

  // Where the display shows a w × h frame in a view_w × view_h display: enlarged or shrunk to fit and
  // centred, as the drawing tools map their drags.
  static intrect FramePlace(int32_t w, int32_t h, int32_t view_w, int32_t view_h);

  gadget* GetDisplay() const { return display; }
  tabs* GetToolTabs() const { return tool_tabs; }
  const klist& GetToolButtons() const { return tool_buttons; }
  toggle* GetCheckerToggle() const { return checker_toggle; }
  gadget* GetToolBar() const { return tool_bar; }
  gadget* GetCalculatorBar() const { return calc_bar; }
  // The rows of the buttons that open the clip's pages (0: properties and rectangles; 1: the others).
  gadget* GetPageBar(int i) const { return i == 0 || i == 1 ? page_rows[i] : nullptr; }
  stringbox* GetValueBox() const { return value_box; }
  stringbox* GetChangeBox() const { return change_box; }
  gadget* GetBrowseButton() const { return browse_button; }
  gadget* GetOperatorButton(char op) const;
  // The panel's own tools (null when not made for the bound item).
  dragtool* tool_none = nullptr;
  dragtool* tool_centre = nullptr;
  dragtool* tool_crop = nullptr;
  dragtool* tool_crop_move = nullptr;
  dragtool* tool_destination = nullptr;
  dragtool* tool_angle = nullptr;
  dragtool* tool_depth = nullptr;

 private:
  // The button in ToolButtons named key (case-insensitive), or null.
  gadget* FindToolButton(const char* key);
  // The strip's chosen variable bound and the calculator's parts shown for its class.
  void LayoutVariable(gui* g, viewedititem* strip, ticks t);
  // The calculator's buttons, the change box read: true when taken.
  bool Calculate(gui* g, object* sender);
  gadget* display = nullptr;
  tabs* tool_tabs = nullptr;
  klist tool_buttons;  // the drawing-tool buttons, in the order made (held by the gadget tree)
  gadget* tool_bar = nullptr;
  gadget* calc_bar = nullptr;  // the calculator's row
  gadget* page_rows[2] = {};  // the rows of the buttons that open the clip's pages
  toggle* checker_toggle = nullptr;
  stringbox* value_box = nullptr;
  stringbox* change_box = nullptr;
  gadget* browse_button = nullptr;
  gadget* plus_button = nullptr;
  gadget* minus_button = nullptr;
  gadget* mul_button = nullptr;
  gadget* div_button = nullptr;
  gadget* equal_button = nullptr;
  part_commands parts;  // the panel's own parts and what each press does, filled at attach
};

// The name of a drawing tool's button: owner class, tool class and tool name joined by "_".
void drag_tool_key(const char* owner_class, const char* tool_class, const char* tool_name, kstring* out);

object* veecur_factory();
// "veecur" from "trackpanel" with its members and tool texts: K_OK or K_FAIL.
kresult register_veecur_class();
