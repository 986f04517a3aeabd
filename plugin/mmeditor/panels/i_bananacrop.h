// bananacrop: the destination panel of the source/effect/destination page. On it the user places the
// current track in its parent's frame: where it goes ("qx7_OutputPositionX", "qx7_OutputPositionY"),
// how large it is ("qx7_OutputSizeX", "qx7_OutputSizeY") and its rotation ("qx7_RotationAngle"). It
// shows the track's frame in a small display (zoomed back, with the parent's preview around it), takes a
// rectangle drawn on the display as the new place, and offers sliders for position and size, a zoom
// slider for the display, and the track panel's key, clipboard, interpolator and flag controls.
//
// Every change is keyed at the track's content time of the editor's current time. While a job runs
// the panel ignores its controls.
#pragma once
#include <cstdint>

#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/intrect.h"

class dragtool;
class editoritem;
class slider;
class toggle;

class bananacrop : public trackpanel {
 public:
  using base = trackpanel;
  bananacrop() = default;
  ~bananacrop() override = default;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // The display's rectangle, the toggles, the sliders and the shared controls (see the class comment);
  // nothing while a job runs.
  object* Input(object* sender) override;
  // 32 plus the rows' heights (the columns' widths); false without a bound track.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The rows, columns, display and sliders: K_OK, or K_FAIL at the first part that cannot be made.
  kresult OnAttach(gui* g) override;
  // The parts carved off the panel's rectangle, the display in the middle: K_OK; K_FAIL without a
  // bound track (every part then empty). Nothing while a job runs.
  kresult Layout(gui* g) override;
  // The panel, then the parent's preview around the track's shrunken box and the track's frame in it;
  // nothing while a job runs.
  kresult Draw(gui* g) override;
  // The track panel's binding, then the five placement variables shown and the interpolator choice
  // filled for the size.
  kresult BindItem(viewedititem* strip) override;

  // The bound strip, its item and its tree item, fresh: the strip, or null (all three cleared) when one
  // is missing.
  viewedititem* BindCurrent();
  // The parts' style names: prefix + "_toprow", "_title", "_botrow", "_lcol", "_rcol", "_rrcol",
  // "_rrrcol", "_display".
  void SetPartNames(const char* prefix);
  // The four sliders placed in area (hidden for an effect), each showing its variable.
  void PlaceSliders(gui* g, gfxrect* area);
  // The tool's rectangle on the display as the track's new place (and size, unless the size is locked):
  // K_OK; K_FAIL (nothing changed) without an owner, a valid display box and source, a non-empty
  // rectangle, or the four placement variables.
  kresult ApplyRectangle(gui* g, dragtool* tool);

  gadget* GetOwner() const { return owner; }
  void SetOwner(gadget* o) { owner = o; }
  gadget* GetDisplay() const { return display; }
  slider* GetZoomSlider() const { return zoom_slider; }
  slider* GetSizeSlider() const { return size_slider; }
  slider* GetPosXSlider() const { return pos_x_slider; }
  slider* GetPosYSlider() const { return pos_y_slider; }
  toggle* GetCheckerToggle() const { return checker_toggle; }
  toggle* GetLockSizeToggle() const { return lock_size_toggle; }
  gadget* GetTopRow() const { return top_row; }
  gadget* GetBottomRow() const { return bottom_row; }
  double GetZoomBack() const { return zoom_back; }
  bool IsSizeLocked() const { return lock_size; }
  const intrect& GetDisplayBox() const { return display_box; }
  const intrect& GetSourceRect() const { return source_rect; }

 private:
  // A slider's move: the position or sizes changed, or the zoom.
  bool MoveSlider(gui* g, slider* s);
  // The parent's preview scaled by the box's zoom around the box (the box's centre on the display's).
  void DrawParentPreview(pixelimage* display_pixels, const pixelimage* frame);
  bool IsEffectTrack();

  gadget* owner = nullptr;  // the page that made the panel
  viewedititem* strip = nullptr;  // refreshed by BindCurrent
  timevanda* item = nullptr;
  editoritem* tree_item = nullptr;
  // The parts, held by the gadget tree.
  gadget* top_row = nullptr;
  gadget* bottom_row = nullptr;
  gadget* left_column = nullptr;
  gadget* right_column = nullptr;
  gadget* flag_column = nullptr;
  gadget* draw_flag_column = nullptr;
  gadget* display = nullptr;
  slider* zoom_slider = nullptr;
  slider* size_slider = nullptr;
  slider* pos_x_slider = nullptr;
  slider* pos_y_slider = nullptr;
  toggle* checker_toggle = nullptr;
  toggle* lock_size_toggle = nullptr;
  double zoom_back = 1.0;
  intrect display_box{1, 1, 0, 0};
  intrect source_rect{1, 1, 0, 0};
  bool lock_size = false;
  part_commands parts;
};

object* bananacrop_factory();
// "bananacrop" from "trackpanel" with its text "L": K_OK or K_FAIL.
kresult register_bananacrop_class();
