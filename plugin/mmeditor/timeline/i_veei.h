// VEEI: the three grips of a track strip. The left and right size grips lie along the strip's edges and
// trim the start or the end of its item; the move grip covers the rest of the strip (and carries its
// button rows) and moves the item along the time line. A grip is dragged with Shift held (and neither
// Ctrl nor Alt): the press arms it and fixes the bounds the pointer stays in, the editor redraws while
// the pointer moves, and the change is made at the release, when Shift is still down. Without Shift a
// press only shows the strip's hint and the release sets the current time at the pointer.
//
// A grip's travel is used as it is: not rounded to frames and not snapped to anything.
#pragma once
#include <cstdint>

#include "plugin/grafix/widgets/i_button.h"
#include "plugin/mmeditor/timeline/timeline_math.h"
#include "sos/ktext/kresult.h"

class project_session;
class viewedititem;

class VEEI : public button {
 public:
  using base = button;
  // A button that can be dragged.
  VEEI();
  ~VEEI() override = default;

  // While a job runs the sender comes back at once; else up to the strip.
  object* Input(object* sender) override;
  // The button's attach, then draggable and the pointer shape: the button's result.
  kresult OnAttach(gui* g) override;
  // The pointer shape; nothing more while a job runs, else the button's drawing.
  kresult Draw(gui* g) override;
  // The pointer shape: K_OK.
  kresult Layout(gui* g) override;
  // Nothing while a job runs; a grip of a strip redraws the whole editor (the strip's neighbours and
  // the preview show the drag); a loose grip itself.
  kresult Invalidate(gui* g) override;
  // Moves update the pointer shape (taken); keys are left to the strip (K_FAIL); anything else goes
  // to the button only while Shift is down (K_FAIL otherwise). K_OK while a job runs.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The drag of an armed grip: each move redraws, the release disarms and applies the drag (Shift
  // still down) or sets the current time at the pointer (Shift released): K_OK. K_FAIL when not armed
  // or while a job runs.
  kresult OnMouse(gui* g, guievent_record* event) override;

  // New slot: the change the drag from DragStart to DragEnd makes to the strip's item, an edit the
  // editor hears of; a drag without travel changes nothing and refreshes the editor all the same
  // (ReleasedInPlace): K_OK. The base has none.
  virtual kresult ApplyDrag(gui* g) = 0;

  // The gadget's pointer: the normal one while a job or a capture runs, while Shift is up or Ctrl or Alt
  // is down; else the grip's own shape.
  void UpdatePointer(gui* g);

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  viewedititem* GetStrip() const { return strip; }
  void SetStrip(viewedititem* s) { strip = s; }
  const gfxpoint& DragStart() const { return drag_start; }
  const gfxpoint& DragEnd() const { return drag_end; }
  bool IsArmed() const { return armed; }

 protected:
  // The first part of every grip's drag bounds, at the press: disarms; K_FAIL unless the grip is under the
  // pointer, Shift is held and neither Ctrl nor Alt; records DragStart and fills screen (the grip's
  // screen rectangle) and gui_width: K_OK.
  kresult BeginDrag(gfxrect* screen, int32_t* gui_width);
  // The pointer shape of the armed grip.
  virtual const char* DragPointerName() const { return "MousePointerEastWest"; }
  // True while the editor runs a job: the grip then stands still with the time line (see
  // project/project_locks.h).
  bool JobRunning() const;
  // The pointer's travel in time on the strip's time line, 0 without one.
  ticks TravelInTime() const;
  // A drag's end without travel: the editor refreshed as after a drag; K_OK.
  kresult ReleasedInPlace(gui* g);

  project_session* editor = nullptr;     // the editor owns the time line
  viewedititem* strip = nullptr;  // the strip holds the grip
  gfxpoint drag_start;
  gfxpoint drag_end;
  bool armed = false;
};

// Trims the start: the content before the new edge goes, what remains stays in place on the time line;
// at least one second is kept, and the left grip can be pulled to the left without limit.
class VEEI_LEFT : public VEEI {
 public:
  kresult GetDragBounds(gfxrect* out) override;
  kresult ApplyDrag(gui* g) override;
};

// Moves the item by the pointer's travel at the strip's own scale (content length per strip width).
class VEEI_MOVE : public VEEI {
 public:
  kresult GetDragBounds(gfxrect* out) override;
  // Draws nothing: the strip draws its rows.
  kresult Draw(gui* g) override;
  kresult ApplyDrag(gui* g) override;

 protected:
  const char* DragPointerName() const override { return "MousePointerNorthSouthEastWest"; }
};

// Trims the end, keeping at least one second.
class VEEI_RITE : public VEEI {
 public:
  kresult GetDragBounds(gfxrect* out) override;
  kresult ApplyDrag(gui* g) override;
};

object* veei_left_factory();
object* veei_move_factory();
object* veei_rite_factory();
// "VEEI" from "button" (abstract, without a factory), then "VEEI_LEFT", "VEEI_MOVE" and "VEEI_RITE"
// from it: K_OK, or K_FAIL when "VEEI" cannot be registered.
kresult register_veei_classes();
