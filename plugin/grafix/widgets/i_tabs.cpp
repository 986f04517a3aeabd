// tabs: the row of page buttons, its arrows and its scrolling.
#include "plugin/grafix/widgets/i_tabs.h"

#include <algorithm>
#include <new>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// An empty rectangle: the gadget takes no room, is not drawn and is never under the pointer.
void hide(gadget* g) {
  if (g) g->SetSize(0, 0);
}

}  // namespace

// Layout passes this same alignment on to the row when it fits.
tabs::tabs() { align = GALIGN_LEFT | GALIGN_TOP; }

// The answer changes once OnAttach sets buttons_part, so what AddChild does with a new child
// depends on whether that has happened yet.
gadget* tabs::GetChildContainer() { return buttons_part ? buttons_part->GetChildContainer() : this; }

void tabs::HideParts() {
  hide(left_part);
  hide(buttons_part);
  hide(right_part);
}

// ---- attaching ----------------------------------------------------------------------------------------

kresult tabs::OnAttach(gui* g) {
  // Cleared first so that GetChildContainer answers the tabs gadget itself while the old children
  // are removed and the arrows and the row are added.
  buttons_part = nullptr;
  RemoveAllChildren();
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  struct arrow {
    const char* name;
    int32_t pattern;
    gadget** part;
  };
  for (const arrow& a : {arrow{"Left", pattern_left, &left_part}, arrow{"Right", pattern_right, &right_part}}) {
    *a.part = nullptr;
    gadget* b = GetChildGadget(a.name);
    // Leaving early keeps buttons_part null, and Layout then answers K_FAIL.
    if (!b || AddChild(g, b, a.name) != K_OK) return K_FAIL;
    if (auto* pressable = dynamic_cast<button*>(b)) pressable->SetPattern(a.pattern);
    b->SetPeer(this);
    b->SetText(a.name);
    NameChild(b, a.name);
    *a.part = b;
  }
  gadget* row = GetChildGadget("Buttons");
  if (!row) return K_FAIL;
  // Buttons from an earlier attach are dropped here, so the row has to be filled again after each
  // attach.
  row->RemoveAllChildren();
  row->SetSizeFlags(FBIT_ROW);
  if (AddChild(g, row, "Buttons") != K_OK) return K_FAIL;
  // Set after AddChild has succeeded: earlier, the row would be its own container while being
  // added.
  buttons_part = row;
  NameChild(row, "Buttons");
  SetSizeFlags(FBIT_ROW);
  return K_OK;
}

kresult tabs::OnDetach(gui* g) {
  buttons_part = nullptr;
  button_list.Clear();
  button_count = 0;
  return base::OnDetach(g);
}

kresult tabs::SetStyleName(const char* name) {
  const kresult r = base::SetStyleName(name);
  // Read back after the base call, so the parts' names build on the name now in force: "x" gives
  // the left arrow "x_nav_tabs_left".
  const char* own = GetStyleName();
  struct part {
    gadget* g;
    const char* suffix;
  };
  for (const part& p : {part{left_part, "_nav_tabs_left"}, part{right_part, "_nav_tabs_rite"},
                        part{buttons_part, "_tabs_buttons"}}) {
    if (!p.g) continue;
    kstring made(own);
    made.Append(p.suffix);
    p.g->SetStyleName(made.GetText());
  }
  return r;
}

// ---- input --------------------------------------------------------------------------------------------

object* tabs::Input(object* input) {
  if (!input) return this;
  gui* g = GetGui();
  if (g && input->IsType("button")) {
    // The index may leave its range here, for example 0 becomes -1; Layout clamps it before using
    // it.
    if (input == left_part) first_visible--;
    if (input == right_part) first_visible++;
    Layout(g);
    Invalidate(g);
    return input;
  }
  return base::Input(input);
}

// ---- layout -------------------------------------------------------------------------------------------

kresult tabs::Layout(gui* g) {
  if (!buttons_part) return K_FAIL;
  SetChildTexts("Left", "Left");
  SetChildTexts("Right", "Right");
  int32_t need_w = 0, need_h = 0, row_w = 0, row_h = 0;
  if (!GetNeededWidth(g, &need_w) || !GetNeededHeight(g, &need_h) || !buttons_part->GetNeededWidth(g, &row_w) ||
      !buttons_part->GetNeededHeight(g, &row_h)) {
    HideParts();
    return K_FAIL;
  }
  gfxrect inner;
  GetRect(&inner);
  ShrinkByMargins(&inner);
  // When everything fits, the scroll state is left alone: first_visible, button_list and
  // button_count keep what the last overflowing layout gave them.
  if (row_w <= inner.Width()) {
    hide(left_part);
    hide(right_part);
    buttons_part->SetAlign(align);
    buttons_part->SetRect(&inner);
    buttons_part->Layout(g);
    return K_OK;
  }

  // Overflow: arrows at the ends, the row scrolled inside the rest.
  for (gadget* arrow : {left_part, right_part})
    if (arrow) arrow->SetEnabled(true);
  // An arrow is as wide as the gadget needs to be high, but at most a third of the width, so the
  // row keeps at least a third: 90 wide and 40 high gives two arrows of 30 and 30 for the row.
  const int32_t a = std::min(need_h, inner.Width() / 3);
  gfxrect strip;
  carve_rect(&strip, &inner, a, GFX_SIDE_LEFT);
  if (left_part) left_part->SetRect(&strip);
  carve_rect(&strip, &inner, a, GFX_SIDE_RIGHT);
  if (right_part) right_part->SetRect(&strip);
  const gfxrect visible(inner);

  klist children;
  buttons_part->ListChildGadgets(&children);
  button_list.Clear();
  for (gadget* c : kitems<gadget>(children)) {
    hide(c);
    if (c->IsType("button")) button_list.AddLast(c);
  }
  button_count = button_list.GetCount();
  // This test must come before the clamp below, whose upper bound would otherwise be -1, and
  // std::clamp is undefined when its bounds are reversed.
  if (button_count == 0) {
    // Nothing to centre on: the row shows nothing rather than scrolling to a button it lacks.
    HideParts();
    return K_FAIL;
  }

  // The row is laid out at its full needed width, so the buttons are not squeezed into the visible
  // part; afterwards the part gets the visible rectangle back and the buttons are moved within it.
  const gfxrect whole(0, 0, row_w, visible.Height());
  buttons_part->SetRect(&whole);
  buttons_part->Layout(g);
  const int32_t overflow = row_w - visible.Width();
  buttons_part->SetRect(&visible);

  first_visible = std::clamp(first_visible, 0, button_count - 1);
  auto edges = [](gadget* b, int32_t* left, int32_t* right) {
    gfxrect r;
    b->GetRect(&r);
    *left = b->X();
    *right = b->X() + r.Width();
  };
  int32_t first_left = 0, first_right = 0, last_left = 0, last_right = 0;
  edges(kitem<gadget>(button_list.Items()[first_visible]), &first_left, &first_right);
  edges(kitem<gadget>(button_list.Items()[button_count - 1]), &last_left, &last_right);
  // The distance that brings the chosen button's centre to the middle. With 200 visible of a 500
  // wide row, a button at 240 to 320 gives 100 - 280 = -180. A button at 0 to 80 gives +60, which
  // is not applied, so no gap opens at the left.
  int32_t shift = visible.Width() / 2 - (first_left + first_right) / 2;
  if (shift <= 0) {
    // Limits the scroll to the row's end: in the same row a last button at 420 to 500 asks for
    // -360 and gets -300, which puts its right edge at 200.
    shift = std::max(shift, -overflow);
    if (last_right > visible.right) {
      for (gadget* b : kitems<gadget>(button_list))
        if (b->IsShown()) b->MoveTo(b->X() + shift, b->Y());
    }
  }
  return K_OK;
}

// ---- selection ----------------------------------------------------------------------------------------

kresult tabs::SelectTab(gui* g, toggle* selected) {
  // A null selected matches no toggle, so it switches all of them off.
  klist all;
  FindAllOfClass(&all, "toggle");
  for (gadget* t : kitems<gadget>(all))
    if (auto* tg = dynamic_cast<toggle*>(t)) tg->SetState(tg == selected);
  return Invalidate(g);
}

// The loop runs on after a match because the other toggles must be switched off; toggles sharing
// the text all go on. A null name is compared as an empty text.
kresult tabs::SelectTabByName(gui* g, const char* name) {
  klist all;
  FindAllOfClass(&all, "toggle");
  for (gadget* t : kitems<gadget>(all))
    if (auto* tg = dynamic_cast<toggle*>(t))
      tg->SetState(compare_text_nocase(tg->GetText(), name ? name : "") == 0);
  return Invalidate(g);
}

// ---- registration -------------------------------------------------------------------------------------

object* tabs_factory() { return new (std::nothrow) tabs(); }

// The member names must stay equal to those OnAttach passes to GetChildGadget, or attaching fails.
kresult register_tabs_class() {
  a_class* c = register_class("tabs", "gadget", tabs_factory);
  if (!c) return K_FAIL;
  c->AddProperty("gadget", "Buttons", 0, nullptr, false, false, false);
  c->AddProperty("button", "Left", 0, nullptr, false, false, false);
  c->AddProperty("button", "Right", 0, nullptr, false, false, false);
  c->SetText("Left", "show more tabs to the left");
  c->SetText("Right", "click for more tabs on right");
  return K_OK;
}
