// canvas: a gadget that owns a rectangle of the screen without painting it. Views that draw pictures or
// waveforms keep one as a child and write into the gui's screen bitmap through BeginDraw from their own
// Draw, in the screen's redraw pass (elsewhere they ask for it with Invalidate), holding the gui's lock
// while they write. Every canvas works with the rectangle drag tool,
// and a button inside it hands its clicks to the canvas, not further up.
#pragma once
#include <cstdint>

#include "kernel/a_ref.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"

class canvas : public gadget {
 public:
  using base = gadget;
  // No background, not draggable.
  canvas();
  ~canvas() override;

  // A button is remembered as the pressed button and its input stops here (the input is the answer);
  // anything else goes to the parent as with every gadget.
  object* Input(object* input) override;
  // The pixel view's height / width (one pixel before the first drawing): true.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The gadget's attach, then the rectangle drag tool becomes the active one: 0, 7 when the gadget
  // class lists no "dragtool_rect", 1 when the gadget's attach fails.
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // Under the gui's lock: the pixel view is made over the canvas's current area. Nothing is painted,
  // children are neither drawn nor laid out. 0.
  [[nodiscard]] int32_t Draw(gui* g) override;
  [[nodiscard]] int32_t Layout(gui* g) override;
  // Nothing: no timer redraw and no ticking of children below a canvas. 0.
  [[nodiscard]] int32_t OnTick(gui* g, guievent_record* event) override;

  // The pixel view over the canvas's visible area of the screen, with the gui's lock held by lock (g
  // null: the canvas's gui). The caller writes into the view and then releases lock (or lets it end).
  // Null when lock is null, there is no gui, or nothing of the canvas is visible (the lock is held all
  // the same once a gui was found).
  pixelimage* BeginDraw(scopedlock* lock, gui* g);

  // The last button that handed itself to the canvas, or null.
  gadget* GetPressedButton() const { return pressed_button; }
  // The pixel view as the last Draw, Layout or BeginDraw left it (only valid under the gui's lock).
  pixelimage& PixelView() { return view; }

 protected:
  // The view over the canvas's area of g's screen; the caller holds g's lock. Null
  // when the canvas is clipped away or does not draw into g.
  pixelimage* MakeView(gui* g);

  gadget* pressed_button = nullptr;
  a_ref button_ref{A_REF_HERE};  // "button": keeps the pressed button alive
  pixelimage view;
};

object* canvas_factory();
// "canvas" from "gadget": 0, or 1 when it cannot be registered.
[[nodiscard]] int32_t register_canvas_class();
