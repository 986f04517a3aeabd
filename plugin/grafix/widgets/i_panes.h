// panes: two frames, "Pane0" and "Pane1", on either side of a draggable divider, which is the knob of
// the slider that panes is. The first layout puts the divider in the middle; later ones hold it
// between one eighth and seven eighths of the width (or height, with the vertical axis).
#pragma once
#include <cstdint>

#include "plugin/grafix/widgets/i_slider.h"

class panes : public slider {
 public:
  using base = slider;
  // The slider's, aligned left and top.
  panes();
  ~panes() override = default;

  // The slider's attach, the horizontal axis alone, and the two frames: 0, the slider's failure, or 1
  // when a frame cannot be made.
  int32_t OnAttach(gui* g) override;
  // Forgets the frames (the Children held them alone), then detaches as any gadget.
  int32_t OnDetach(gui* g) override;
  // The frames, then the knob; no background: 0.
  int32_t Draw(gui* g) override;
  // Holds the divider within its bounds, places the knob and gives each frame its side: 0, the
  // slider's failure, 1 without the frames, or the frames' first failure.
  int32_t Layout(gui* g) override;
  // Over the knob, the arrow keys send the divider to an end and the middle keys to the middle;
  // everything else as any slider.
  int32_t OnEvent(gui* g, guievent_record* event) override;

  gadget* GetFirstPane() const { return first; }
  gadget* GetSecondPane() const { return second; }
  bool IsPlaced() const { return placed; }

 protected:
  gadget* first = nullptr;   // held by the Children
  gadget* second = nullptr;
  bool placed = false;
};

object* panes_factory();
// "panes" from "slider": 0, or 1.
int32_t register_panes_class();
