// knob: the draggable handle of a slider. The gui drags it (its OnMouse answers the first drag event,
// so the knob itself moves rather than a picture of it); dragging turns the pointer position into the
// slider's positions, and a release over the knob tells the slider's peer.
#pragma once
#include <cstdint>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/widgets/i_button.h"

// What a knob reads and writes of the slider it belongs to. The slider class implements it; a knob
// whose parent is no "slider" (or does not implement it) is a plain button without a drag.
class knob_slider {
 public:
  virtual ~knob_slider() = default;
  virtual bool IsHorizontal() = 0;
  virtual bool IsVertical() = 0;
  virtual int32_t GetHorizontalTotal() = 0;
  virtual int32_t GetHorizontalPage() = 0;
  virtual int32_t GetVerticalTotal() = 0;
  virtual int32_t GetVerticalPage() = 0;
  // The positions a drag computed, stored as they are (they already lie within 0 .. total − page).
  virtual void SetKnobPositions(int32_t horizontal, int32_t vertical) = 0;
  // The knob's drag bounds in screen coordinates, kept by the slider.
  virtual gfxrect& DragRect() = 0;
  // The wheel: the slider's scroll by the wheel's value; its result.
  virtual int32_t Scroll(gui* g, int32_t delta) = 0;
  virtual int32_t ShowStatus(gui* g) = 0;
};

// A drag position along one axis: relative × range / capture in 64 bits (ranges and sizes are 32-bit,
// their product is not), range exactly at the far end, 0 for an empty capture.
int32_t knob_drag_position(int32_t relative, int32_t far_end, int32_t range, int32_t capture);

class knob : public button {
 public:
  using base = button;
  knob() = default;
  ~knob() override = default;

  // The slider's rectangle on the screen, kept in the slider, narrowed so that the knob stays inside:
  // 0, or 1 without a slider.
  int32_t GetDragBounds(gfxrect* out) override;
  // The redraw root becomes the slider (the knob itself without one): 0. Neither the gadget's nor the
  // button's attach steps run.
  int32_t OnAttach(gui* g) override;
  // No background, then the button's drawing.
  int32_t Draw(gui* g) override;
  int32_t DrawBackground(gui* g) override;
  // With a slider: a release over the knob tells the slider's peer (0), the wheel scrolls the slider;
  // the rest (and everything without a slider) as a button.
  int32_t OnEvent(gui* g, guievent_record* event) override;
  // One drag step: the knob moves to the pointer and the slider's positions follow: 0 (1 for the
  // release, which ends the drag).
  int32_t OnMouse(gui* g, guievent_record* event) override;

  // The parent when it is a "slider", else null; and the same as the slider's interface.
  gadget* GetSlider();
  knob_slider* GetSliderLink();
};

object* knob_factory();
// "knob" from "button": 0 or 1.
int32_t register_knob_class();
