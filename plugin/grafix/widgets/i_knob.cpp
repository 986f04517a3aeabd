// knob: the slider's handle: drag bounds, drag steps, release notice and the wheel.
#include "plugin/grafix/widgets/i_knob.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

// Turns a drag of the slider's handle into slider positions. At each step OnMouse takes the
// pointer and capture size from the gui, moves the knob, scales the active axes with
// knob_drag_position and stores the results through the knob_slider link. GetDragBounds works out
// how far the knob may travel, and OnEvent deals with the release and the wheel. The slider is
// looked up through the parent at each call, so no pointer to it is kept that could go stale.
int32_t knob_drag_position(int32_t relative, int32_t far_end, int32_t range, int32_t capture) {
  // Tested before the division, which rounds toward zero and could stop short of the last
  // position. It also answers for a capture of 0.
  if (relative == far_end) return range;
  // Keeps the division below from a zero divisor. Otherwise relative 50, range 1000 and capture
  // 200 give 250.
  if (capture <= 0) return 0;
  // The editor's time and sample ranges reach far beyond what relative × range holds in 32 bits.
  return static_cast<int32_t>(static_cast<int64_t>(relative) * range / capture);
}

gadget* knob::GetSlider() {
  gadget* p = GetParentGadget();
  return p && p->IsType("slider") ? p : nullptr;
}

knob_slider* knob::GetSliderLink() { return dynamic_cast<knob_slider*>(GetSlider()); }

kresult knob::OnAttach(gui*) {
  gadget* slider = GetSlider();
  SetRedrawRoot(slider ? slider : this);
  return K_OK;
}

kresult knob::DrawBackground(gui*) { return K_OK; }

kresult knob::Draw(gui* g) {
  DrawBackground(g);
  return base::Draw(g);
}

kresult knob::GetDragBounds(gfxrect* out) {
  gadget* slider = GetSlider();
  knob_slider* link = GetSliderLink();
  if (!slider || !link || !out) return K_FAIL;
  gfxrect area, own;
  slider->GetRect(&area);
  GetRect(&own);
  gfxrect& drag = link->DragRect();
  drag = gfxrect(0, 0, area.Width(), area.Height());
  drag.Offset(get_gui_position(slider));
  const int32_t kw = own.Width(), kh = own.Height();
  const bool h = link->IsHorizontal(), v = link->IsVertical();
  if (h && v) {
    // The bounds hold the knob's top left corner and exclude their right edge: a slider 100 wide
    // with a knob 20 wide leaves 81 places, 0 to 80, and 80 is the far end OnMouse tests for.
    drag.right -= kw - 1;
    drag.bottom -= kh - 1;
  } else if (h) {
    // One pixel high, which locks the knob to the horizontal axis.
    drag.bottom = drag.top + 1;
    drag.right -= kw - 1;
  } else if (v) {
    drag.right = drag.left + 1;
    drag.bottom -= kh - 1;
  }
  *out = drag;
  return K_OK;
}

kresult knob::OnEvent(gui* g, guievent_record* event) {
  gadget* slider = GetSlider();
  if (!event || !slider) return base::OnEvent(g, event);
  gui* screen = g ? g : GetGui();
  if (event->type == GE_MOUSE_UP && IsUnderMouse(screen)) {
    object* peer = slider->GetMember("Peer");
    if (peer && peer->IsType("gadget")) {
      a_ref held(A_REF_HERE);
      if (object* got = peer->Input(slider)) held.Attach(got, "answer");
    }
    return K_OK;
  }
  if (event->type == GE_MOUSEWHEEL) {
    // Without the link the wheel goes on to the button's handling.
    if (knob_slider* link = GetSliderLink()) return link->Scroll(screen, event->value);
  }
  return base::OnEvent(g, event);
}

kresult knob::OnMouse(gui* g, guievent_record* event) {
  if (event && event->type == GE_MOUSE_UP) return K_FAIL;
  gadget* slider = GetSlider();
  knob_slider* link = GetSliderLink();
  gui* screen = g ? g : GetGui();
  if (!slider || !link || !screen) return K_OK;
  gfxpoint at, capture;
  // A step without a pointer position or capture size is skipped, and K_OK lets the drag go on.
  if (screen->GetMousePosition(&at) != K_OK || screen->GetCaptureSize(&capture) != K_OK) return K_OK;
  MoveTo(at.x, at.y);
  gfxrect area, own;
  slider->GetRect(&area);
  GetRect(&own);
  const bool h = link->IsHorizontal(), v = link->IsVertical();
  // The range is total less page, so the far end shows the last full page: total 1000 and page 200
  // give 800 there, and at.x 40 with capture.x 80 gives 400. An axis that is off gets 0.
  const int32_t hpos = h ? knob_drag_position(at.x, area.Width() - own.Width(),
                                              link->GetHorizontalTotal() - link->GetHorizontalPage(), capture.x)
                         : 0;
  const int32_t vpos = v ? knob_drag_position(at.y, area.Height() - own.Height(),
                                              link->GetVerticalTotal() - link->GetVerticalPage(), capture.y)
                         : 0;
  link->SetKnobPositions(hpos, vpos);
  if (h && v)
    set_pointer_by_name(screen, "MousePointerNorthSouthEastWest");
  else if (h)
    set_pointer_by_name(screen, "MousePointerEastWest");
  else if (v)
    set_pointer_by_name(screen, "MousePointerNorthSouth");
  link->ShowStatus(screen);
  Invalidate(screen);
  return K_OK;
}

object* knob_factory() { return new (std::nothrow) knob(); }

kresult register_knob_class() { return register_class("knob", "button", knob_factory) ? K_OK : K_FAIL; }
