// slider: the ranges and their repair, knob placement, wheel and keys, the status text and the band of
// the marked range.
#include "plugin/grafix/widgets/i_slider.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_pane.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/pixelimage.h"

namespace {

constexpr argb kSilver = 0xFFC0C0C0u;
constexpr int32_t kHorizontalWidth = 128;

// Saturates instead of wrapping, so a position plus a wheel step past the 32-bit range still
// reaches the range setters with the right sign.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// total >= 0; page within 1..total (0 when total is 0); position within 0..total - page.
void repair(int32_t* total, int32_t* page, int32_t* position) {
  *total = std::max(*total, 0);
  *page = std::min(*total, std::max(*page, 1));
  *position = std::min(*total - *page, std::max(*position, 0));
}

// A position moved by delta and held within 0..total - page (64 bits: a page added to a position near
// the top of the range overflows 32).
int32_t moved(int32_t position, int64_t delta, int32_t total, int32_t page) {
  // With total 100, page 10 and position 85, a delta of 10 gives 95, which is held at 90. The
  // upper bound is never below 0, because std::clamp needs its low bound not to exceed the high
  // one.
  const int64_t p = static_cast<int64_t>(position) + delta;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, std::max<int64_t>(0, static_cast<int64_t>(total) - page)));
}

}  // namespace

knob_span place_knob(int32_t extent, bool on, int32_t total, int32_t page, int32_t position) {
  knob_span s;
  const int64_t span = static_cast<int64_t>(total) - page;
  // An axis that is off, empty or wholly covered by its page has nothing to scroll. Returning here
  // also keeps total and span from being zero in the divisions below.
  if (!on || total <= 0 || span <= 0) {
    s.length = extent;
    return s;
  }
  // Extent 200, total 100, page 25 and position 30 give a length of 50, leaving 150 free pixels
  // for a span of 75 positions, so the offset is 30 * 150 / 75 = 60.
  s.length = static_cast<int32_t>(static_cast<int64_t>(page) * extent / total);
  const int32_t free = extent - s.length;
  if (position == span)
    s.offset = free;
  else if (position <= 0)
    s.offset = 0;
  else
    s.offset = static_cast<int32_t>(static_cast<int64_t>(position) * free / span);
  return s;
}

slider::slider() {
  colour = kSilver;
  // Dragging belongs to the knob alone, which gets this flag in OnAttach.
  flag_word &= ~FBIT_DRAGGABLE;
}

// ---- sizes --------------------------------------------------------------------------------------------

bool slider::GetNeededHeight(gui* g, int32_t* out) {
  int32_t h = 0;
  if (!out || !GetTextHeight(g, &h)) return false;
  *out = vertical_on ? h * 4 : h;
  return true;
}

bool slider::GetNeededWidth(gui* g, int32_t* out) {
  if (!out) return false;
  // The horizontal axis wins when both are on. A bar that is only vertical is as wide as a line of
  // text is high.
  if (horizontal_on) {
    *out = kHorizontalWidth;
    return true;
  }
  return GetTextHeight(g, out);
}

// ---- ranges -------------------------------------------------------------------------------------------

kresult slider::SetHorizontalRange(int32_t total, int32_t page, int32_t position) {
  // The repair runs in the order total, page, position, since each bound depends on the value
  // before it: total 50, page 80 and position 10 become 50, 50 and 0. The knob does not move until
  // the next Layout.
  repair(&total, &page, &position);
  h_total = total;
  h_page = page;
  h_position = position;
  return K_OK;
}

kresult slider::SetVerticalRange(int32_t total, int32_t page, int32_t position) {
  repair(&total, &page, &position);
  v_total = total;
  v_page = page;
  v_position = position;
  return K_OK;
}

void slider::SetHorizontal(bool on) {
  horizontal_on = on;
  UpdatePointerShape();
}

void slider::SetVertical(bool on) {
  vertical_on = on;
  UpdatePointerShape();
}

void slider::MakeHorizontal() {
  // Written directly, so that the pointer shape is worked out once, by SetVertical, when both
  // flags have their final values.
  horizontal_on = true;
  SetVertical(false);
}

void slider::MakeVertical() {
  horizontal_on = false;
  SetVertical(true);
}

void slider::SetKnobPositions(int32_t horizontal, int32_t vertical) {
  // Not repaired here, unlike in the range setters; the caller must keep both within 0..total -
  // page. The next keyboard event clamps them again.
  h_position = horizontal;
  v_position = vertical;
}

kresult slider::SetMarkedRange(int64_t total, int64_t start, int64_t end) {
  // Stored unchecked: Draw decides whether the three values make a band, and ignores an empty,
  // reversed or complete range.
  marked_total = total;
  marked_start = start;
  marked_end = end;
  return K_OK;
}

void slider::ClearMarkedRange() { marked_total = marked_start = marked_end = 0; }

bool slider::UpdatePointerShape() {
  // Before attaching there is no knob to change, so SetHorizontal and SetVertical then just store
  // their flag.
  if (!GetGui() || !knob) return false;
  const char* name = horizontal_on && vertical_on ? "MousePointerNorthSouthEastWest"
                     : horizontal_on              ? "MousePointerEastWest"
                     : vertical_on                ? "MousePointerNorthSouth"
                                                  : "MousePointerNormal";
  // If the sprite is not found the knob keeps the pointer it had, and the result is still true.
  if (sprite* pointer = GetSpriteMember(name)) knob->SetMousePointer(pointer);
  return true;
}

// ---- attaching and layout -----------------------------------------------------------------------------

kresult slider::OnAttach(gui* g) {
  // Cleared first because the children hold the knob: removing them could leave this pointer
  // dangling. It is set again only after AddChild succeeds, so after a failure Layout returns
  // K_FAIL and Draw stops at the background.
  knob = nullptr;
  RemoveAllChildren();
  gadget* k = GetChildGadget("knob");
  if (!k || AddChild(g, k, "knob") != K_OK) return K_FAIL;
  knob = k;
  // Every flag is cleared before the one that counts is set; the other way round the knob would
  // lose its dragging.
  knob->SetFlags(~0u, false);
  knob->SetFlags(FBIT_DRAGGABLE, true);
  if (auto* handle = dynamic_cast<button*>(knob)) handle->SetPattern(pattern_raised);
  knob->SetColor(colour);
  NameChild(knob, "knob");
  // A slider redrawn by another gadget (a pane's) has its knob redrawn by that gadget too: attaching
  // the slider again (AddChild attaches it a second time) must not leave the knob redrawing only the
  // slider, or a drag would no longer scroll the pane.
  if (gadget* root = GetRedrawRoot(g); root && root != this) knob->SetRedrawRoot(root);
  return K_OK;
}

kresult slider::Layout(gui*) {
  if (!knob || !rect_.IsValid()) return K_FAIL;
  // The axes are placed independently. One that is off gives a knob as long as that side, so a
  // horizontal slider's knob fills its full height.
  const knob_span x = place_knob(rect_.Width(), horizontal_on, h_total, h_page, h_position);
  const knob_span y = place_knob(rect_.Height(), vertical_on, v_total, v_page, v_position);
  const gfxrect r(x.offset, y.offset, x.offset + x.length, y.offset + y.length);
  return knob->SetRect(&r);
}

// ---- drawing ------------------------------------------------------------------------------------------

kresult slider::DrawBackground(gui* g) { return base::DrawBackground(g); }

kresult slider::Draw(gui* g) {
  DrawBackground(g);
  if (!knob) return K_OK;
  // The band: only for a real part of a non-empty whole. A marked total of 0 or less has no scale to
  // draw on.
  const bool whole = marked_start == 0 && marked_end == marked_total;
  if (marked_start < marked_end && !whole && marked_total > 0) {
    gfxrect k;
    knob->GetRect(&k);
    // The band is measured along the path of the knob's centre, hence half a knob is left out at
    // either end. With a slider 200 wide and a knob of 20, the inset is 10 and the track 180;
    // marking 25..50 of 100 gives 45..90 on the track and a band from 55 to 100.
    const int32_t inset = k.Width() / 2;
    const int64_t track = static_cast<int64_t>(rect_.Width()) - 2 * inset;
    if (track > 0) {
      const int64_t from = std::clamp<int64_t>(marked_start * track / marked_total, 0, track);
      const int64_t to = std::clamp<int64_t>(marked_end * track / marked_total, 0, track);
      const gfxrect band(inset + static_cast<int32_t>(from), 0, inset + static_cast<int32_t>(to), rect_.Height());
      pixelimage area;
      // A range too short to cover a pixel, or one lying outside the total, ends up with from
      // equal to to and is not drawn.
      if (from < to && CopyPixelsRect(&area, &band) == K_OK) {
        argb c = 0;
        GetBackgroundHighlightColor(&c);
        int32_t alpha = static_cast<int32_t>(c >> 24);
        // A nearly opaque highlight would hide what lies under the band, so 255 becomes 127, while
        // 192 and below are used as they are.
        if (alpha > 192) alpha = 127;
        area.BlendColour(&c, alpha);
      }
    }
  }
  // Drawn last, so that the knob lies over the band.
  knob->Draw(g);
  return K_OK;
}

// ---- wheel, keys and status ---------------------------------------------------------------------------

kresult slider::Scroll(gui* g, int32_t delta) {
  // Small turns are dropped, not added up: two deltas of 60 leave the position where it was.
  if (delta >= -119 && delta <= 119) return K_OK;
  // With both axes on, the wheel moves the vertical one alone.
  if (vertical_on) {
    const int32_t step = WheelStep(v_page, delta);
    // The sum is taken in 64 bits and saturated, then the setter holds it within 0..total - page,
    // so a step past either end stops there.
    if (step != 0) SetVerticalRange(v_total, v_page, clamp32(static_cast<int64_t>(v_position) + step));
  } else {
    const int32_t step = WheelStep(h_page, delta);
    if (step != 0) SetHorizontalRange(h_total, h_page, clamp32(static_cast<int64_t>(h_position) + step));
  }
  Invalidate(g);
  return K_OK;
}

kresult slider::ShowStatus(gui* g) {
  gui* screen = g ? g : GetGui();
  if (!screen) return K_BADARG;
  kstring text("(slider: ");
  if (horizontal_on && vertical_on) {
    text.AppendInt(h_page);
    text.Append("/");
    text.AppendInt(v_page);
    text.Append(" @ ");
    text.AppendInt(h_position);
    text.Append("/");
    text.AppendInt(v_position);
    text.Append(" of ");
    text.AppendInt(h_total);
    text.Append("/");
    text.AppendInt(v_total);
  } else if (horizontal_on || vertical_on) {
    // With page 10, position 5 and total 100 on the single axis, the text reads "(slider: 10 @ 5
    // of 100".
    text.AppendInt(horizontal_on ? h_page : v_page);
    text.Append(" @ ");
    text.AppendInt(horizontal_on ? h_position : v_position);
    text.Append(" of ");
    text.AppendInt(horizontal_on ? h_total : v_total);
  }
  screen->SetCustomStatusText(text.GetText());
  return K_OK;
}

kresult slider::OnEvent(gui* g, guievent_record* event) {
  if (!event) return base::OnEvent(g, event);
  // The wheel's result is returned at once, so the base does not see this event, whereas keyboard
  // events go on to it below.
  if (event->type == GE_MOUSEWHEEL) return Scroll(g, event->value);
  if (event->type == GE_KEYBOARD) {
    switch (event->value) {
      // The keys change their axis even when it is switched off; the flags matter only to
      // placement and the status text.
      case GE_KB_UP: v_position = moved(v_position, -1, v_total, v_page); break;
      case GE_KB_DOWN: v_position = moved(v_position, 1, v_total, v_page); break;
      case GE_KB_LEFT: h_position = moved(h_position, -1, h_total, h_page); break;
      case GE_KB_RIGHT: h_position = moved(h_position, 1, h_total, h_page); break;
      case GE_KB_HOME: h_position = v_position = 0; break;
      case GE_KB_END:
        // The last position is a full page before the end: total 100 and page 10 give 90.
        h_position = h_total - h_page;
        v_position = v_total - v_page;
        break;
      case GE_KB_PAGEUP: v_position = moved(v_position, -static_cast<int64_t>(v_page), v_total, v_page); break;
      case GE_KB_PAGEDOWN: v_position = moved(v_position, v_page, v_total, v_page); break;
      default: break;
    }
    // A delta of 0 only clamps. It runs for keys without a case too, and so brings back a position
    // that SetKnobPositions stored outside the range.
    h_position = moved(h_position, 0, h_total, h_page);
    v_position = moved(v_position, 0, v_total, v_page);
    ShowStatus(g);
    // The knob must be at its new place before the pane or the slider is redrawn.
    Layout(g);
    // A slider inside a pane leaves the follow-up to that pane; any other slider just redraws
    // itself.
    if (auto* p = dynamic_cast<pane*>(GetPane()))
      p->OnSliderMoved(g);
    else
      Invalidate(g);
  }
  return base::OnEvent(g, event);
}

// ---- registration -------------------------------------------------------------------------------------

object* slider_factory() { return new (std::nothrow) slider(); }

kresult register_slider_class() {
  a_class* c = register_class("slider", "gadget", slider_factory);
  // The two members can be added only to a class that was registered.
  if (!c) return K_FAIL;
  c->AddProperty("float", "SliderPosition", 0, nullptr, false, false, false);
  c->AddProperty("knob", "knob", 0, nullptr, false, false, false);
  return K_OK;
}
