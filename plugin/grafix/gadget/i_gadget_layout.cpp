// gadget: needed sizes by the size bits, row and column layout, and the geometry helpers.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_font.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

constexpr int32_t kBorderAllowance = 8;
// A row's child that is laid out empty (hidden, or asking for no width).
constexpr int32_t kNoWidth = INT32_MIN;

// The room two margins take across.
int32_t across_x(const intrect& m) { return m.x1 + m.x2; }
int32_t across_y(const intrect& m) { return m.y1 + m.y2; }

// The shown direct child gadgets of the gadget's container.
struct shown_children {
  klist all;
  explicit shown_children(gadget* g) {
    klist list;
    g->ListContainerGadgets(&list);
    for (gadget* c : kitems<gadget>(list))
      if (c->IsShown()) all.AddLast(c);
  }
};

// The shown children's sizes as `take` measures them (a child it measures nothing of is passed over):
// their sum (add), true when any was measured; or their largest, true when it is above 0.
template <typename Take>
bool fold_children(gadget* self, bool add, int32_t* out, Take take) {
  shown_children kids(self);
  int32_t total = 0;
  bool any = false;
  for (gadget* c : kitems<gadget>(kids.all)) {
    int32_t v = 0;
    if (!take(c, &v)) continue;
    any = true;
    total = add ? total + v : std::max(total, v);
  }
  *out = total;
  return add ? any : total > 0;
}

// A child that takes no room: its left one past its right.
void make_empty(gadget* child) {
  gfxrect r;
  child->GetRect(&r);
  r.left = r.right + 1;
  gfxpoint at;
  child->GetPosition(&at);
  // SetRect moves to the rectangle's corner; keep the position and change only the rectangle.
  child->SetRect(&r);
  child->SetPositionPoint(&at);
}

// A row whose children need `excess` more than its room: the children that can do with less (their
// least width below their width) give it up, each in proportion to what it can give, the rest (of
// the integer shares) by the first of them. The widths given up in all (at most excess); a row whose
// children can give less still runs past its room by the rest.
int32_t give_up_width(gui* g, klist& children, std::vector<int32_t>* widths, int32_t excess) {
  std::vector<int64_t> can(widths->size(), 0);
  int64_t total = 0;
  size_t i = 0;
  for (gadget* c : kitems<gadget>(children)) {
    const int32_t cw = (*widths)[i];
    int32_t least = 0;
    if (cw > 0 && c->GetLeastWidth(g, &least) && least < cw) can[i] = cw - std::max(least, 0);
    total += can[i++];
  }
  if (total == 0) return 0;
  const int64_t give = std::min<int64_t>(excess, total);
  int64_t given = 0;
  for (i = 0; i < can.size(); i++) {
    const int64_t share = can[i] * give / total;
    (*widths)[i] -= static_cast<int32_t>(share);
    can[i] -= share;
    given += share;
  }
  for (i = 0; i < can.size() && given < give; i++) {
    const int64_t more = std::min(can[i], give - given);
    (*widths)[i] -= static_cast<int32_t>(more);
    given += more;
  }
  return static_cast<int32_t>(given);
}

}  // namespace

// ---- needed sizes -------------------------------------------------------------------------------------

bool gadget::GetNeededHeight(gui* g, int32_t* out) {
  if (!out || !IsShown()) return false;
  if (fixed_size.y > 0) {
    *out = fixed_size.y;
    return true;
  }
  if (flag_word & FBIT_NONEEDHEIGHT) return false;
  if (flag_word & FBIT_NEEDLIKEPARENT) {
    if (gadget* p = GetParentGadget()) return p->GetNeededHeight(g, out);
  }
  if (flag_word & FBIT_NEEDHIGHESTCHILD) return GetHighestChildHeight(g, out);
  if (flag_word & FBIT_NEEDCHILDHEIGHTSADDED) return GetChildHeightsSum(g, out);
  gfxrect r;
  GetRect(&r);
  if (!r.IsValid()) return false;
  *out = r.Height();
  return true;
}

bool gadget::GetNeededWidth(gui* g, int32_t* out) {
  if (!out || !IsShown()) return false;
  if (fixed_size.x > 0) {
    *out = fixed_size.x;
    return true;
  }
  if (flag_word & FBIT_NONEEDWIDTH) return false;
  if (flag_word & FBIT_NEEDLIKEPARENT) {
    if (gadget* p = GetParentGadget()) return p->GetNeededWidth(g, out);
  }
  if (flag_word & FBIT_NEEDWIDESTCHILD) return GetWidestChildWidth(g, out);
  if (flag_word & FBIT_NEEDCHILDWIDTHSADDED) return GetChildWidthsSum(g, out);
  gfxrect r;
  GetRect(&r);
  if (!r.IsValid()) return false;
  *out = r.Width();
  return true;
}

bool gadget::GetHighestChildHeight(gui* g, int32_t* out) {
  int32_t best = 0;
  if (!out || !fold_children(this, false, &best, [g](gadget* c, int32_t* h) { return c->GetNeededHeight(g, h); }))
    return false;
  *out = best + across_y(LaidMargins(g));
  return true;
}

bool gadget::GetWidestChildWidth(gui* g, int32_t* out) {
  int32_t best = 0;
  if (!out || !fold_children(this, false, &best, [g](gadget* c, int32_t* w) { return c->GetNeededWidth(g, w); }))
    return false;
  *out = best + across_x(LaidMargins(g));
  return true;
}

bool gadget::GetChildHeightsSum(gui* g, int32_t* out) {
  int32_t sum = 0;
  if (!out || !fold_children(this, true, &sum, [g](gadget* c, int32_t* h) { return c->GetNeededHeight(g, h); }))
    return false;
  *out = sum + (HasBorder() ? kBorderAllowance : 0) + across_y(LaidMargins(g));
  return true;
}

bool gadget::GetChildWidthsSum(gui* g, int32_t* out) {
  int32_t sum = 0;
  if (!out || !fold_children(this, true, &sum, [g](gadget* c, int32_t* w) { return c->GetNeededWidth(g, w); }))
    return false;
  *out = sum + across_x(LaidMargins(g));
  return true;
}

bool gadget::GetChildrenBottom(gui* g, int32_t* out) {
  int32_t best = 0;
  const auto bottom = [](gadget* c, int32_t* v) {
    gfxrect r;
    c->GetRect(&r);
    *v = c->Y() + r.bottom;
    return true;
  };
  if (!out || !fold_children(this, false, &best, bottom)) return false;
  *out = best + (HasBorder() ? kBorderAllowance : 0) + across_y(LaidMargins(g));
  return true;
}

bool gadget::GetChildrenRight(gui* g, int32_t* out) {
  int32_t best = 0;
  const auto right = [](gadget* c, int32_t* v) {
    gfxrect r;
    c->GetRect(&r);
    *v = c->X() + r.right;
    return true;
  };
  if (!out || !fold_children(this, false, &best, right)) return false;
  *out = best + across_x(LaidMargins(g));
  return true;
}

bool gadget::GetLeastWidth(gui*, int32_t*) { return false; }

bool gadget::GetTextHeight(gui* g, int32_t* out) {
  font* f = GetFont();
  if (!out || !IsShown() || !f) return false;
  *out = f->GetHeight() + across_y(LaidMargins(g));
  return true;
}

bool gadget::GetTextWidth(gui* g, int32_t* out, const char* text) {
  font* f = GetFont();
  if (!out || !f || !text) return false;
  *out = f->TextWidth(text) + f->TextWidth(" ") + (HasBorder() ? kBorderAllowance : 0) + across_x(LaidMargins(g));
  return true;
}

bool gadget::GetStringsWidth(gui* g, int32_t* out, object* strings) {
  font* f = GetFont();
  auto* list = strings && strings->IsType("array") ? dynamic_cast<array*>(strings) : nullptr;
  if (!out || !IsShown() || !g || !f || !list) return false;
  int32_t best = 0;
  for (a_ref* r : kitems<a_ref>(list->Elements()))
    if (r->IsAttached() && r->member) best = std::max(best, f->TextWidth(r->member->GetText()));
  *out = best + across_x(LaidMargins(g));
  return true;
}

void gadget::SetSizeFlags(uint32_t bits) {
  flag_word = (flag_word & ~FBIT_SIZE_MASK) | (bits & FBIT_SIZE_MASK);
}

// ---- rows and columns ---------------------------------------------------------------------------------

namespace {
gadget* make_line(gadget* self, gui* g, const char* prefix, int32_t index, uint32_t shape) {
  kstring name(prefix);
  name.AppendInt(index);
  gadget* line = self->CreateChild(g, "gadget", name.GetText());
  if (!line) return nullptr;
  line->SetAlign(GALIGN_LEFT | GALIGN_TOP);
  line->SetBorderStyle(0);
  line->SetSizeFlags(shape);
  line->SetFlags(FBIT_READONLY, false);
  return line;
}
}  // namespace

gadget* gadget::AddRow(gui* g, int32_t index) { return make_line(this, g, "r", index, FBIT_ROW); }

gadget* gadget::AddColumn(gui* g, int32_t index) { return make_line(this, g, "c", index, FBIT_COLUMN); }

// ---- layout -------------------------------------------------------------------------------------------

kresult gadget::Layout(gui* g) {
  gfxrect inner;
  GetRect(&inner);
  if (!IsShown() || !inner.IsValid()) return K_OK;
  klist children;
  const int32_t n = ListChildGadgets(&children);
  ShrinkByMargins(&inner);
  if (n == 0) return K_OK;
  if (n == 1) {
    gadget* only = kitem<gadget>(children.Items()[0]);
    if (!only->IsShown()) {
      make_empty(only);
      return K_OK;
    }
    only->SetSize(inner.Width(), inner.Height());
    only->MoveTo(0, 0);
    return only->Layout(g);
  }
  int32_t h = 0, w = 0;
  if (!GetNeededHeight(g, &h) || !GetNeededWidth(g, &w)) return K_FAIL;
  const bool row = TestFlags(FBIT_ROW);
  if (row) {
    // A row wider than its room: each child's width first (its needed width; kNoWidth for a hidden
    // child or one asking for none), less what the children that can do with less give up.
    std::vector<int32_t> given_widths;
    if (w > inner.Width()) {
      for (gadget* c : kitems<gadget>(children)) {
        int32_t cw = 0;
        given_widths.push_back(c->IsShown() && c->GetNeededWidth(g, &cw) ? cw : kNoWidth);
      }
      w -= give_up_width(g, children, &given_widths, w - inner.Width());
    }
    const int32_t offset = align != 0 ? 0 : (inner.Width() - w) / 2;
    int32_t x = inner.left;
    size_t i = 0;
    for (gadget* c : kitems<gadget>(children)) {
      int32_t cw = 0;
      bool sized = false;
      if (given_widths.empty()) {
        sized = c->IsShown() && c->GetNeededWidth(g, &cw);
      } else {
        cw = given_widths[i];
        sized = cw != kNoWidth;
      }
      i++;
      if (!sized) {
        make_empty(c);
        continue;
      }
      c->SetSize(cw, h);
      c->MoveTo(x + offset, inner.top);
      x += cw;
      c->Layout(g);
    }
  } else {
    const int32_t offset = align != 0 ? 0 : (inner.Height() - h) / 2;
    int32_t y = inner.top;
    for (gadget* c : kitems<gadget>(children)) {
      int32_t ch = 0;
      if (!c->IsShown() || !c->GetNeededHeight(g, &ch)) {
        make_empty(c);
        continue;
      }
      c->SetSize(w, ch);
      c->MoveTo(inner.left, y + offset);
      y += ch;
      c->Layout(g);
    }
  }
  return K_OK;
}

kresult gadget::Resize(int32_t width, int32_t height) {
  const gfxrect r(0, 0, width, height);
  return SetRect(&r);
}

kresult gadget::ResizePoint(const gfxpoint* size) { return size ? Resize(size->x, size->y) : K_BADARG; }

gfxrect* gadget::GetBounds(gfxrect* out) { return GetRect(out); }

kresult gadget::ShrinkByMargins(gfxrect* r) {
  if (!r) return K_FAIL;
  const intrect m = LaidMargins();
  r->left += m.x1;
  r->top += m.y1;
  r->right -= m.x2;
  r->bottom -= m.y2;
  return r->IsValid() ? K_OK : K_FAIL;
}

intrect gadget::LaidMargins(gui* g) {
  if (!g) g = GetGui();
  intrect m = margins;
  const int32_t w = g ? g->Width() : 0, h = g ? g->Height() : 0;
  if (w > 0) {
    m.x1 = std::min(m.x1, w / 8);
    m.x2 = std::min(m.x2, w / 8);
  }
  if (h > 0) {
    m.y1 = std::min(m.y1, h / 8);
    m.y2 = std::min(m.y2, h / 8);
  }
  return m;
}

gfxrect* gadget::AlignRect(gfxrect* out, int32_t width, int32_t height) {
  if (!out) return out;
  gfxrect area;
  GetRect(&area);
  out->Set(0, 0, width, height);
  out->AlignWithin(area, static_cast<int32_t>(align), false);
  return out;
}

gfxpoint get_gui_position(surface* s) {
  gfxpoint p;
  for (; s && !dynamic_cast<gui*>(s); s = s->GetParent()) {
    p.x += s->X();
    p.y += s->Y();
  }
  return p;
}

kresult gadget::GetScreenRect(gfxrect* out) {
  if (!out) return K_BADARG;
  GetRect(out);
  out->Offset(get_gui_position(this));
  return K_OK;
}
