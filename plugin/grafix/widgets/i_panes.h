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

  // The slider's attach, the horizontal axis alone, and the two frames: K_OK, the slider's failure, or K_FAIL
  // when a frame cannot be made.
  kresult OnAttach(gui* g) override;
  // Forgets the frames (the Children held them alone), then detaches as any gadget.
  kresult OnDetach(gui* g) override;
  // The frames, then the knob; no background: K_OK.
  kresult Draw(gui* g) override;
  // Holds the divider within its bounds, places the knob and gives each frame its side: K_OK, the
  // slider's failure, K_FAIL without the frames, or the frames' first failure.
  kresult Layout(gui* g) override;
  // Over the knob, the arrow keys send the divider to an end and the middle keys to the middle;
  // everything else as any slider.
  kresult OnEvent(gui* g, guievent_record* event) override;

  gadget* GetFirstPane() const { return first; }
  gadget* GetSecondPane() const { return second; }
  bool IsPlaced() const { return placed; }

 protected:
  gadget* first = nullptr;   // held by the Children
  gadget* second = nullptr;
  bool placed = false;
};

object* panes_factory();
// "panes" from "slider": K_OK, or K_FAIL.
kresult register_panes_class();
