// pane: the parts built on attach, content placement with the sliders, the row or column of the
// content's children, wheel and paging.
#include "plugin/grafix/widgets/i_pane.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "sos/ktext/kresult.h"

namespace {

// The position an extent edge stands for (the extent's left or top is minus the position).
int32_t position_of(int32_t edge) {
  return static_cast<int32_t>(std::clamp<int64_t>(-static_cast<int64_t>(edge), INT32_MIN, INT32_MAX));
}

// Moves [low, high) along one axis so that it shows inside [view_low, view_high): to 0 when it fits,
// else its far edge to the view's far edge when it ends before it, else its near edge to the view's
// near edge when it starts after it.
int32_t pull_into_view(int32_t low, int32_t high, int32_t view_low, int32_t view_high) {
  if (static_cast<int64_t>(view_high) - view_low >= static_cast<int64_t>(high) - low) return -low;
  if (high < view_high) return view_high - high;
  if (low > view_low) return view_low - low;
  return 0;
}

}  // namespace

pane::pane() {
  flag_word |= FBIT_NEEDWIDESTCHILD | FBIT_NEEDCHILDHEIGHTSADDED | FBIT_AUTOHSCROLL | FBIT_AUTOVSCROLL | FBIT_BG_SUNKEN;
  flag_word &= ~FBIT_DRAGGABLE;
}

gadget* pane::GetChildContainer() { return content ? content->GetChildContainer() : this; }

bool pane::IsBuilt() { return h_slider && v_slider && content; }

// ---- attaching ----------------------------------------------------------------------------------------

kresult pane::OnAttach(gui* g) {
  if (h_slider || v_slider || content) return K_OK;
  RemoveAllChildren();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  auto* hs = dynamic_cast<slider*>(GetChildGadget("HorizontalSlider"));
  auto* vs = dynamic_cast<slider*>(GetChildGadget("VerticalSlider"));
  gadget* c = GetChildGadget("Content");
  if (!hs || !vs || !c) return K_FAIL;
  h_slider = hs;
  v_slider = vs;
  NameChild(hs, "HorizontalSlider");
  NameChild(vs, "VerticalSlider");
  NameChild(c, "Content");
  struct part {
    slider* s;
    const char* name;
    bool horizontal;
  };
  for (const part& p : {part{hs, "HorizontalSlider", true}, part{vs, "VerticalSlider", false}}) {
    if (AddChild(g, p.s, p.name) != K_OK) continue;
    if (p.horizontal)
      p.s->SetHorizontal(true);
    else
      p.s->SetVertical(true);
    p.s->SetFlags(FBIT_NOANDPARENTRECT | FBIT_NONEEDWIDTH | FBIT_NONEEDHEIGHT, true);
    p.s->SetRedrawRoot(this);
    if (gadget* k = p.s->GetKnob()) k->SetRedrawRoot(this);
  }
  if (AddChild(g, c, "Content") == K_OK) content = c;
  return K_OK;
}

kresult pane::OnDetach(gui* g) {
  // All three parts are forgotten: a pane moved elsewhere in the tree is built again when it is
  // attached there (the sliders alone kept would leave it unbuilt for good).
  content = nullptr;
  h_slider = nullptr;
  v_slider = nullptr;
  return base::OnDetach(g);
}

// ---- drawing and layout -------------------------------------------------------------------------------

kresult pane::Draw(gui* g) {
  // The pane is drawn over opaque backgrounds; the colours it was given stay its own, for the children
  // made in it later inherit them (an item added after the first paint looks as one added before).
  argb bg = 0, bg_hl = 0;
  GetBackgroundColor(&bg);
  GetBackgroundHighlightColor(&bg_hl);
  MakeBackgroundsOpaque();
  const kresult r = base::Draw(g);
  SetBackgroundColor(bg);
  SetBackgroundHighlightColor(bg_hl);
  return r;
}

kresult pane::PlaceContent(gui* g, int32_t width, int32_t height) {
  if (!IsBuilt()) return K_FAIL;
  if (width == 0 && !GetNeededWidth(g, &width)) return K_FAIL;
  if (height == 0 && !GetNeededHeight(g, &height)) return K_FAIL;
  gfxrect visible;
  GetRect(&visible);
  ShrinkByMargins(&visible);
  h_shown = !(flag_word & FBIT_AUTOHSCROLL) || visible.Width() < width;
  v_shown = !(flag_word & FBIT_AUTOVSCROLL) || visible.Height() < height;
  if (h_shown) {
    gfxrect strip;
    carve_rect(&strip, &visible, std::max(0, std::min(kPaneSliderThickness, visible.Height())), GFX_SIDE_BOTTOM);
    if (v_shown) strip.right -= kPaneSliderThickness;
    h_slider->SetRect(&strip);
    height -= kPaneSliderThickness;
  } else {
    h_slider->SetSize(0, 0);
  }
  if (v_shown) {
    gfxrect strip;
    carve_rect(&strip, &visible, std::max(0, std::min(kPaneSliderThickness, visible.Width())), GFX_SIDE_RIGHT);
    v_slider->SetRect(&strip);
    width -= kPaneSliderThickness;
  } else {
    v_slider->SetSize(0, 0);
  }
  content->SetRect(&visible);
  extent.Set(0, 0, width, height);
  extent.OffsetXY(-h_slider->GetHorizontalPosition(), -v_slider->GetVerticalPosition());
  extent.OffsetXY(pull_into_view(extent.left, extent.right, visible.left, visible.right), 0);
  extent.OffsetXY(0, pull_into_view(extent.top, extent.bottom, visible.top, visible.bottom));
  h_slider->SetHorizontalRange(extent.Width(), visible.Width(), position_of(extent.left));
  h_slider->Layout(g);
  v_slider->SetVerticalRange(extent.Height(), visible.Height(), position_of(extent.top));
  v_slider->Layout(g);
  return K_OK;
}

kresult pane::Layout(gui* g) {
  if (!IsBuilt() || IsNotDrawable(g)) return K_BADARG;
  klist children;
  ListContainerGadgets(&children);
  int32_t need_h = 0, need_w = 0;
  if (!GetNeededHeight(g, &need_h) || !GetNeededWidth(g, &need_w)) return K_FAIL;
  if (PlaceContent(g, need_w, need_h) != K_OK) return K_FAIL;
  if (children.GetCount() == 1) {
    gadget* only = kitem<gadget>(children.Items()[0]);
    only->SetSize(need_w, need_h);
    only->MoveTo(extent.left, extent.top);
    only->Layout(g);
    return K_OK;
  }
  gfxrect inner;
  GetRect(&inner);
  ShrinkByMargins(&inner);
  const bool row = TestFlags(FBIT_ROW);
  int32_t x = extent.left, y = extent.top;
  for (gadget* c : kitems<gadget>(children)) {
    int32_t size = 0;
    if (row) {
      if (!c->GetNeededWidth(g, &size)) continue;
      c->SetSize(size, inner.Height());
      c->MoveTo(x, extent.top);
      x += size;
    } else {
      if (!c->GetNeededHeight(g, &size)) continue;
      c->SetSize(inner.Width(), size);
      c->MoveTo(extent.left, y);
      y += size;
    }
    c->Layout(g);
  }
  return K_OK;
}

kresult pane::OnSliderMoved(gui* g) {
  if (kresult r = Layout(g); r != K_OK) return r;
  return Invalidate(g);
}

// ---- events -------------------------------------------------------------------------------------------

kresult pane::Scroll(gui* g, int32_t delta) {
  if (delta > -120 && delta < 120) return K_OK;
  if (v_slider) return v_slider->Scroll(g, delta);
  if (h_slider && (h_slider->IsUnderMouse(g) || (h_slider->GetKnob() && h_slider->GetKnob()->IsUnderMouse(g))))
    return h_slider->Scroll(g, delta);
  return K_OK;
}

kresult pane::OnEvent(gui* g, guievent_record* event) {
  if (!IsBuilt()) return K_BADARG;
  if (!event) return K_FAIL;
  if (event->type == GE_MOUSEWHEEL) {
    Scroll(g, event->value);
    return K_OK;
  }
  if (event->type == GE_KEYBOARD) return K_FAIL;
  gui* screen = g ? g : GetGui();
  const bool shift = screen && screen->IsShiftDown();
  slider& h = *h_slider;
  slider& v = *v_slider;
  switch (event->value) {
    case GE_KB_HOME:
      if (shift)
        v.SetVerticalRange(v.GetVerticalTotal(), v.GetVerticalPage(), 0);
      else
        h.SetHorizontalRange(h.GetHorizontalTotal(), h.GetHorizontalPage(), 0);
      break;
    case GE_KB_END:
      if (shift)
        v.SetVerticalRange(v.GetVerticalTotal(), v.GetVerticalPage(), v.GetVerticalTotal() - v.GetVerticalPage());
      else
        h.SetHorizontalRange(h.GetHorizontalTotal(), h.GetHorizontalPage(),
                                   h.GetHorizontalTotal() - h.GetHorizontalPage());
      break;
    case GE_KB_PAGEUP:
    case GE_KB_PAGEDOWN: {
      const int64_t step = event->value == GE_KB_PAGEUP ? -static_cast<int64_t>(v.GetVerticalPage()) : v.GetVerticalPage();
      const int64_t to = std::clamp<int64_t>(v.GetVerticalPosition() + step, INT32_MIN, INT32_MAX);
      v.SetVerticalRange(v.GetVerticalTotal(), v.GetVerticalPage(), static_cast<int32_t>(to));
      break;
    }
    default: return K_FAIL;
  }
  Layout(g);
  return Invalidate(g);
}

// ---- registration -------------------------------------------------------------------------------------

object* pane_factory() { return new (std::nothrow) pane(); }

kresult register_pane_class() {
  a_class* c = register_class("pane", "gadget", pane_factory);
  if (!c) return K_FAIL;
  c->AddProperty("slider", "HorizontalSlider", 0, nullptr, false, false, false);
  c->AddProperty("slider", "VerticalSlider", 0, nullptr, false, false, false);
  c->AddProperty("gadget", "Content", 0, nullptr, false, false, false);
  return K_OK;
}
