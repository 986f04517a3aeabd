// setup: an application gadget laid out as three bands filling the window: a top row, a middle row
// holding a left column, a canvas and a second column, and a bottom row. It keeps a 320 by 200
// background bitmap painted when it is attached.
#pragma once
#include <cstdint>

#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/views/i_guiapp.h"

// The version text a setup starts with, and the one an emptied text falls back to.
constexpr const char* kSetupVersionText = "vek setup v0.960-686";
constexpr const char* kSetupVersionFallback = "vek setup v0.960";

class setup : public guiapp {
 public:
  using base = guiapp;
  setup();
  ~setup() override = default;

  // Builds the bands itself (no skin, no task bar): 0, or 1 when a band member is missing or cannot
  // be added (the bands added so far stay).
  int32_t OnAttach(gui* g) override;
  // The rows at their needed heights, the columns at their needed widths from the left, the canvas in
  // the rest: the canvas's layout result (1 without the bands).
  int32_t Layout(gui* g) override;
  // The whole window: the gui's height and width; false outside a gui.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  const char* GetVersionText() override;

  bitmap& Background() { return background; }

 private:
  bitmap background;
};

object* setup_factory();
// "setup" from "guiapp" with TopRow, MiddleRow (and LeftMiddle, Canvas and RightMiddle once that is
// added), BottomRow: 0, or 1 when it cannot be registered.
int32_t register_setup_class();
