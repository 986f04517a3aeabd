// panes: the divider between two frames.
#include "plugin/grafix/widgets/i_panes.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

constexpr int32_t kDefaultDividerThickness = 4;

// The divider's position on an axis of `length` pixels: within length / d .. length × (d - 1) / d.
int32_t held_position(int32_t position, int32_t length, int32_t d) {
  // Length 400 with d 8 holds the divider within 50 to 350; with d 2 both limits are 200. The
  // product is taken in 64 bits because length × (d - 1) can pass 32.
  const int64_t low = static_cast<int64_t>(length) / d;
  const int64_t high = static_cast<int64_t>(length) * (d - 1) / d;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(position, low), high));
}

}  // namespace

panes::panes() { align = GALIGN_LEFT | GALIGN_TOP; }

kresult panes::OnAttach(gui* g) {
  // Cleared first, so a failed base attach leaves no frames from an earlier one.
  first = second = nullptr;
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  MakeHorizontal();
  first = CreateChild(g, "frame", "Pane0");
  second = CreateChild(g, "frame", "Pane1");
  if (!first || !second) return K_FAIL;
  for (gadget* f : {first, second}) {
    f->SetSizeFlags(0);
    f->SetBackgroundStyle(0);
  }
  return K_OK;
}

kresult panes::OnDetach(gui* g) {
  first = second = nullptr;
  return base::OnDetach(g);
}

kresult panes::Draw(gui* g) {
  if (first) first->Draw(g);
  if (second) second->Draw(g);
  // The knob comes last, to lie over the frames. The slider's own Draw is not called.
  if (knob) knob->Draw(g);
  return K_OK;
}

kresult panes::Layout(gui* g) {
  const int32_t w = rect_.Width(), h = rect_.Height();
  // On the first layout d is 2, which puts the divider in the middle whatever the stored position;
  // later ones keep it at least an eighth from either end.
  const int32_t d = placed ? 8 : 2;
  placed = true;
  if (horizontal_on) {
    int32_t page = 0;
    if (!knob || !knob->GetNeededWidth(g, &page)) page = kDefaultDividerThickness;
    // The range is counted in pixels: the total is the width and the page the knob's thickness, so
    // the position is the divider's offset.
    SetHorizontalRange(w, page, held_position(h_position, w, d));
  } else if (vertical_on) {
    int32_t page = 0;
    if (!knob || !knob->GetNeededHeight(g, &page)) page = kDefaultDividerThickness;
    SetVerticalRange(h, page, held_position(v_position, h, d));
  }
  // Runs after the range is set and before the knob's place is read, because the frames are sized
  // from where the knob ends up.
  if (kresult r = base::Layout(g); r != K_OK) return r;
  if (!first || !second) return K_FAIL;
  gfxrect k;
  gfxpoint at;
  knob->GetRect(&k);
  knob->GetPosition(&at);
  if (horizontal_on) {
    // With w 400, a knob 4 wide and at.x 200, the first frame gets 200 and the second 196,
    // starting at 204.
    first->SetSize(at.x, h);
    first->MoveTo(0, 0);
    second->SetSize(w - k.Width() - at.x, h);
    second->MoveTo(at.x + k.Width(), 0);
  } else {
    first->SetSize(w, at.y);
    first->MoveTo(0, 0);
    second->SetSize(w, h - k.Height() - at.y);
    second->MoveTo(0, at.y + k.Height());
  }
  if (kresult r = first->Layout(g); r != K_OK) return r;
  return second->Layout(g);
}

kresult panes::OnEvent(gui* g, guievent_record* event) {
  gui* screen = g ? g : GetGui();
  const bool over_knob = knob && screen && screen->GetGadgetUnderMouse() == knob;
  if (event && over_knob) {
    const guievent_record& e = *event;
    const bool middle = e.IsModKey35(screen) || e.IsKeyA(screen) || e.IsSlash(screen) || e.IsEnter(screen);
    if (horizontal_on) {
      const int32_t total = h_total, page = h_page;
      // -1 means no key matched, since 0 is a real position. The middle allows for the knob: total
      // 400 and page 4 give 198.
      int32_t to = -1;
      if (e.IsLeft(screen) || e.IsModLeft(screen))
        to = 0;
      else if (e.IsRight(screen) || e.IsModRight(screen))
        to = total;
      else if (middle)
        to = static_cast<int32_t>((static_cast<int64_t>(total) - page) / 2);
      if (to >= 0) {
        // Only the position changes. The limits of held_position are applied at the next Layout.
        SetHorizontalRange(total, page, to);
        return Invalidate(screen);
      }
    }
    if (vertical_on) {
      const int32_t total = v_total, page = v_page;
      int32_t to = -1;
      if (e.IsUp(screen) || e.IsModUp(screen))
        to = 0;
      else if (e.IsDown(screen) || e.IsModDown(screen))
        to = total;
      else if (middle)
        to = static_cast<int32_t>((static_cast<int64_t>(total) - page) / 2);
      if (to >= 0) {
        SetVerticalRange(total, page, to);
        return Invalidate(screen);
      }
    }
  }
  // A slider moves on every key let go over it, but a divider lies under everything in both of its
  // frames: Home, End and the arrows meant for what the pointer is over would throw it to an edge.
  // It takes keys only over its knob.
  if (event && event->type == GE_KEYBOARD && !over_knob) return gadget::OnEvent(g, event);
  // Left for the slider: events that are not keys, and keys over the knob that matched nothing
  // above.
  return base::OnEvent(g, event);
}

object* panes_factory() { return new (std::nothrow) panes(); }

// OnAttach creates its children by the class name "frame", so that class must be registered before
// a panes is attached.
kresult register_panes_class() {
  return register_class("panes", "slider", panes_factory) ? K_OK : K_FAIL;
}
