// pane: a scrolling container. Its children live in its "Content" part; a horizontal and a vertical
// slider appear along the bottom and right edges when the content is larger than the visible area.
// The content's area, scrolled, is the pane's extent.
#pragma once
#include <cstdint>

#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gadget.h"

class slider;

// The thickness of a pane's sliders.
constexpr int32_t kPaneSliderThickness = 10;

class pane : public gadget {
 public:
  using base = gadget;
  // A column (widest child, heights added) that scrolls only when it must, sunken, not draggable.
  pane();
  ~pane() override = default;

  // The content's container (children added to a pane go into its content); the pane itself before
  // the content exists.
  gadget* GetChildContainer() override;
  // Builds the parts (the sliders and the content) unless they are built already: 0, the base's
  // failure, or 1 when a part is missing.
  int32_t OnAttach(gui* g) override;
  // Forgets the parts, so that the next attach builds them again, then detaches as any gadget.
  int32_t OnDetach(gui* g) override;
  // Opaque backgrounds, then as any gadget.
  int32_t Draw(gui* g) override;
  // Places the content and the sliders, then the content's children in a row or a column from the
  // extent's corner: 0, 9 unbuilt or not drawable, 1 when a size cannot be had.
  int32_t Layout(gui* g) override;
  // Wheel, and the Home, End, Page Up and Page Down values of non-keyboard events: 9 unbuilt.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  // True when both sliders and the content exist.
  virtual bool IsBuilt();

  // Layout, then Draw: the first failure, else Draw's result.
  int32_t OnSliderMoved(gui* g);
  // A wheel turn (magnitude 120 or more) scrolls the vertical slider, else the horizontal one when it
  // or its knob is under the mouse: that slider's result, or 0.
  int32_t Scroll(gui* g, int32_t delta);
  // Places the sliders and the visible area for content of width × height (0: the needed size) and
  // pulls the extent back into view: 0, or 1 unbuilt or when a needed size cannot be had.
  int32_t PlaceContent(gui* g, int32_t width, int32_t height);

  slider* GetHorizontalSlider() const { return h_slider; }
  slider* GetVerticalSlider() const { return v_slider; }
  gadget* GetContent() const { return content; }
  const gfxrect& GetExtent() const { return extent; }
  bool IsHorizontalShown() const { return h_shown; }
  bool IsVerticalShown() const { return v_shown; }

 protected:
  gfxrect extent;
  bool v_shown = false;
  bool h_shown = false;
  slider* h_slider = nullptr;  // the three parts, held by the pane's Children and its members
  slider* v_slider = nullptr;
  gadget* content = nullptr;
};

object* pane_factory();
// "pane" from "gadget" with the members "HorizontalSlider", "VerticalSlider" (slider) and "Content"
// (gadget): 0, or 1.
int32_t register_pane_class();
