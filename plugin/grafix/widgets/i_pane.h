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
  // Builds the parts (the sliders and the content) unless they are built already: K_OK, the base's
  // failure, or K_FAIL when a part is missing.
  kresult OnAttach(gui* g) override;
  // Forgets the parts, so that the next attach builds them again, then detaches as any gadget.
  kresult OnDetach(gui* g) override;
  // As any gadget, over opaque backgrounds; the pane's colours are as they were afterwards.
  kresult Draw(gui* g) override;
  // Places the content and the sliders, then the content's children in a row or a column from the
  // extent's corner: K_OK, K_BADARG unbuilt or not drawable, K_FAIL when a size cannot be had.
  kresult Layout(gui* g) override;
  // Wheel, and the Home, End, Page Up and Page Down values of non-keyboard events: K_BADARG unbuilt.
  kresult OnEvent(gui* g, guievent_record* event) override;

  // True when both sliders and the content exist.
  virtual bool IsBuilt();

  // Layout, then Draw: the first failure, else Draw's result.
  kresult OnSliderMoved(gui* g);
  // A wheel turn (magnitude 120 or more) scrolls the vertical slider, else the horizontal one when it
  // or its knob is under the mouse: that slider's result, or K_OK.
  kresult Scroll(gui* g, int32_t delta);
  // Places the sliders and the visible area for content of width × height (0: the needed size) and
  // pulls the extent back into view: K_OK, or K_FAIL unbuilt or when a needed size cannot be had.
  kresult PlaceContent(gui* g, int32_t width, int32_t height);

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
// (gadget): K_OK, or K_FAIL.
kresult register_pane_class();
