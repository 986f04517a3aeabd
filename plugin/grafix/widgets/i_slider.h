// slider: a scroll bar with one draggable knob. Each of its two axes can be switched on and has a range
// of three integers (total, page, position); the knob's size and place along an axis show page / total
// and position / (total - page). A slider can also shade a marked range as a band behind its knob.
#pragma once
#include <cstdint>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/widgets/i_knob.h"

// The knob's length and offset along one axis of `extent` pixels. With the axis on, a positive total
// and total - page > 0: length = page × extent / total, offset = position × (extent - length) /
// (total - page), flush with the far end at position total - page and 0 at or below position 0;
// otherwise the knob fills the axis. Products are taken in 64 bits (ranges near 2^31 on a wide slider
// overflow 32), which gives the 32-bit results wherever those do not overflow.
struct knob_span {
  int32_t offset = 0;
  int32_t length = 0;
};
knob_span place_knob(int32_t extent, bool on, int32_t total, int32_t page, int32_t position);

class slider : public gadget, public knob_slider {
 public:
  using base = gadget;
  // Silver foreground, not draggable, both axes off.
  slider();
  ~slider() override = default;

  // The text height, times 4 with the vertical axis on.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  // 128 with the horizontal axis on, else the text height.
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // Every child goes; the "knob" member becomes the only child, draggable alone, pattern 29, in the
  // slider's foreground colour: 0, or 1 without a knob.
  int32_t OnAttach(gui* g) override;
  // Background, the marked band, the knob: 0.
  int32_t Draw(gui* g) override;
  int32_t DrawBackground(gui* g) override;
  // Places the knob by the ranges: 0, or 1 without a knob or with an empty rectangle.
  int32_t Layout(gui* g) override;
  // The wheel scrolls (its result); keys move the positions, show the status and redraw the pane that
  // holds the slider (or the slider); every other event, keys included, then goes to the base.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // The knob's mouse pointer follows the axes: true, or false without a gui or a knob.
  virtual bool UpdatePointerShape();

  // Range setters: repair any input into total >= 0, 0 <= page <= total (page >= 1 unless total is
  // 0) and 0 <= position <= total - page. Always 0.
  int32_t SetHorizontalRange(int32_t total, int32_t page, int32_t position);
  int32_t SetVerticalRange(int32_t total, int32_t page, int32_t position);
  int32_t GetHorizontalTotal() override { return h_total; }
  int32_t GetHorizontalPage() override { return h_page; }
  int32_t GetHorizontalPosition() const { return h_position; }
  int32_t GetVerticalTotal() override { return v_total; }
  int32_t GetVerticalPage() override { return v_page; }
  int32_t GetVerticalPosition() const { return v_position; }
  // A drag's positions, stored as the knob computed them (within 0 .. total - page already).
  void SetKnobPositions(int32_t horizontal, int32_t vertical) override;

  void SetHorizontal(bool on);
  void SetVertical(bool on);
  bool IsHorizontal() override { return horizontal_on; }
  bool IsVertical() override { return vertical_on; }
  void MakeHorizontal();
  void MakeVertical();

  // The marked range in the caller's units: 0.
  int32_t SetMarkedRange(int64_t total, int64_t start, int64_t end);
  void ClearMarkedRange();
  int64_t GetMarkedTotal() const { return marked_total; }
  int64_t GetMarkedStart() const { return marked_start; }
  int64_t GetMarkedEnd() const { return marked_end; }

  // One wheel turn: deltas of magnitude 119 or less do nothing; else an eighth of a page per notch on
  // the vertical axis (the horizontal one when the vertical is off), then a redraw. 0.
  int32_t Scroll(gui* g, int32_t delta) override;
  // The gui's custom status text becomes "(slider: " and the pages, positions and totals of the axes
  // that are on: 0, or 9 without a gui.
  int32_t ShowStatus(gui* g) override;

  gadget* GetKnob() const { return knob; }
  // The knob's drag bounds in screen coordinates, as the knob last worked them out.
  gfxrect& DragRect() override { return drag_rect; }

 protected:
  gadget* knob = nullptr;  // held by the slider's Children
  bool horizontal_on = false;
  bool vertical_on = false;
  int32_t h_total = 0, h_page = 0, h_position = 0;
  int32_t v_total = 0, v_page = 0, v_position = 0;
  gfxrect drag_rect;
  int64_t marked_total = 0, marked_start = 0, marked_end = 0;
};

object* slider_factory();
// "slider" from "gadget" with the members "SliderPosition" (float) and "knob" (knob): 0, or 1.
int32_t register_slider_class();
