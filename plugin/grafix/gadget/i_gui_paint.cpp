// gui: the one paint path. Damage marks areas; the redraw pass paints each damaged area from the
// application down into a scratch image and copies only that area to the screen; changed areas reach
// the update queue only where their pixels differ from what was queued before. The debug check
// reports anything that paints the screen outside the pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kresult.h"

namespace {

// More damaged areas than this are painted as their union: each area walks the whole tree.
constexpr size_t kMaxAreas = 24;
// A damaged area is painted again in a further round when painting asked for more; painting that
// keeps asking stops after this many rounds.
constexpr int kMaxRounds = 3;
// Violations of the paint check that are printed (all are counted).
constexpr int32_t kReportedViolations = 5;

sprite* sprite_member(gui* g, const char* name) {
  object* m = g->GetMember(name);
  return m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

// The deepest shown gadget whose screen area holds the whole of r: whom a violation is blamed on.
gadget* deepest_holding(gadget* g, const gfxrect& r) {
  if (!g || !g->IsShown()) return nullptr;
  gfxrect own;
  if (g->GetScreenRect(&own) != K_OK || !(own.left <= r.left && own.top <= r.top && r.right <= own.right &&
                                          r.bottom <= own.bottom))
    return nullptr;
  klist children;
  g->ListChildGadgets(&children);
  for (gadget* c : kitems<gadget>(children))
    if (gadget* d = deepest_holding(c, r)) return d;
  return g;
}

}  // namespace

void gui::AddArea(std::vector<area>* list, area a) {
  for (const area& d : *list)
    if (d.left <= a.left && d.top <= a.top && a.right <= d.right && a.bottom <= d.bottom) return;
  list->erase(std::remove_if(list->begin(), list->end(),
                             [&](const area& d) {
                               return a.left <= d.left && a.top <= d.top && d.right <= a.right && d.bottom <= a.bottom;
                             }),
              list->end());
  list->push_back(a);
  if (list->size() <= kMaxAreas) return;
  area u = list->front();
  for (const area& d : *list) {
    u.left = std::min(u.left, d.left);
    u.top = std::min(u.top, d.top);
    u.right = std::max(u.right, d.right);
    u.bottom = std::max(u.bottom, d.bottom);
  }
  list->assign(1, u);
}

void gui::Damage(const gfxrect& r) {
  const area a{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, Width()), std::min(r.bottom, Height())};
  if (a.left >= a.right || a.top >= a.bottom) return;
  scopedlock lock(&damage_lock_);
  AddArea(&damage_, a);
}

void gui::DamageAll() { Damage(gfxrect(0, 0, Width(), Height())); }

bool gui::HasDamage() {
  scopedlock lock(&damage_lock_);
  return !damage_.empty();
}

void gui::NoteChanged(const gfxrect& r) {
  const area a{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, Width()), std::min(r.bottom, Height())};
  if (a.left >= a.right || a.top >= a.bottom) return;
  AddArea(&changed_, a);
}

void gui::PaintArea(const area& a, pixelimage* into) {
  const int32_t w = Width(), h = Height();
  if (!image.pixels || w <= 0 || h <= 0) return;
  if (scratch_.width != w || scratch_.height != h || !scratch_.pixels) {
    if (scratch_.Allocate(w, h) != VX_OK) return;
  }
  const size_t row_bytes = sizeof(argb) * static_cast<size_t>(a.right - a.left);
  for (int32_t y = a.top; y < a.bottom; y++) std::memset(scratch_.Row(y) + a.left, 0, row_bytes);
  // The gadgets find the screen as their pixel target: for the pass its pixels are the scratch image.
  argb* const own = image.pixels;
  const int32_t own_stride = image.stride;
  image.pixels = scratch_.pixels;
  image.stride = scratch_.stride;
  const bool was_painting = painting_;
  const area was_area = paint_area_;
  painting_ = true;
  paint_area_ = a;
  const gfxrect clip(a.left, a.top, a.right, a.bottom);
  SetPaintClip(&clip);
  if (app && app->IsShown()) app->Draw(this);
  if (into != &image) OverlaySprites();
  SetPaintClip(nullptr);
  painting_ = was_painting;
  paint_area_ = was_area;
  image.pixels = own;
  image.stride = own_stride;
  for (int32_t y = a.top; y < a.bottom; y++) std::memcpy(into->Row(y) + a.left, scratch_.Row(y) + a.left, row_bytes);
}

void gui::OverlaySprites() {
  // As PlaceSprites puts them on, for the sprites that are on the screen now.
  auto* tool = tool_ref.IsAttached() ? dynamic_cast<dragtool*>(tool_ref.member) : nullptr;
  if (tool && tool->IsActive() && dragging) tool->DrawPreview(this);
  for (const char* name : {"ToolTip", "DragObject", "MousePointer"}) {
    sprite* s = sprite_member(this, name);
    if (!s || !s->drawn || !s->HasPixels()) continue;
    const gfxrect at(s->drawn_at.x, s->drawn_at.y, s->drawn_at.x + s->Width(), s->drawn_at.y + s->Height());
    surface_mode_saver blend(this, DRAWMODE_BLEND);
    DrawBitmap(s, &at, nullptr);
  }
  for (sprite* s : sprite_list) {
    if (!s->drawn || !s->HasPixels()) continue;
    const gfxrect at(s->drawn_at.x, s->drawn_at.y, s->drawn_at.x + s->Width(), s->drawn_at.y + s->Height());
    surface_mode_saver blend(this, DRAWMODE_BLEND);
    DrawBitmap(s, &at, nullptr);
  }
}

kresult gui::RedrawPass() {
  bool painted = false;
  for (int round = 0; round < kMaxRounds; round++) {
    // The listed gadgets are laid out (their areas before and after are damaged).
    kheldlist<gadget> list;
    redraw.MoveInto(&list);
    for (gadget* g : list) {
      gfxrect r;
      if (g->GetPixelRect(&r) == this) Damage(r);
      g->Layout(this);
      if (g->GetPixelRect(&r) == this) Damage(r);
    }
    if (round == 0) CheckPainting("while handling an event or laying out");
    std::vector<area> todo;
    {
      scopedlock lock(&damage_lock_);
      todo.swap(damage_);
    }
    if (todo.empty()) break;
    for (const area& a : todo) {
      PaintArea(a, &image);
      NoteChanged(gfxrect(a.left, a.top, a.right, a.bottom));
    }
    painted = true;
  }
  {
    // Painting that keeps asking for itself is not followed any further.
    scopedlock lock(&damage_lock_);
    damage_.clear();
  }
  ClearRedrawList();
  ResetDirty();
  if (painted) passes_.fetch_add(1);
  return K_OK;
}

kresult gui::DrawRedrawList() { return RedrawPass(); }

kresult gui::RepaintAllInto(pixelimage* out) {
  if (!out) return K_BADARG;
  const int32_t w = Width(), h = Height();
  if (!image.pixels || w <= 0 || h <= 0) return K_BADARG;
  if ((out->width != w || out->height != h || !out->pixels) && out->Allocate(w, h) != VX_OK) return K_NOMEM;
  PaintArea(area{0, 0, w, h}, out);
  ResetDirty();
  return K_OK;
}

void gui::FlushChanged() {
  const int32_t w = Width(), h = Height();
  std::vector<area> list;
  list.swap(changed_);
  if (!image.pixels || w <= 0 || h <= 0) return;
  if (presented_.width != w || presented_.height != h || !presented_.pixels) {
    scopedlock lock;
    update_rects.Lock(&lock);
    if (presented_.Allocate(w, h) != VX_OK) return;
    presented_valid_ = false;
  }
  for (const area& a : list) {
    if (!presented_valid_) {
      const gfxrect r(a.left, a.top, a.right, a.bottom);
      QueueUpdateRect(&r);
      continue;
    }
    // Only the pixels that differ from what the window was given.
    int32_t x1 = a.right, x2 = a.left, y1 = a.bottom, y2 = a.top;
    for (int32_t y = a.top; y < a.bottom; y++) {
      const argb* now = image.Row(y);
      const argb* was = presented_.Row(y);
      int32_t l = a.left, r = a.right;
      while (l < r && now[l] == was[l]) l++;
      if (l == r) continue;
      while (r > l && now[r - 1] == was[r - 1]) r--;
      x1 = std::min(x1, l);
      x2 = std::max(x2, r);
      y1 = std::min(y1, y);
      y2 = y + 1;
    }
    if (x1 < x2 && y1 < y2) {
      const gfxrect r(x1, y1, x2, y2);
      QueueUpdateRect(&r);
    }
  }
}

// ---- the debug check ----------------------------------------------------------------------------------

void gui::SnapshotForCheck() {
  if (!paint_check_ || !image.pixels) {
    check_copy_.clear();
    return;
  }
  const int32_t w = Width(), h = Height();
  check_copy_.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; y++)
    std::memcpy(check_copy_.data() + static_cast<size_t>(y) * w, image.Row(y), sizeof(argb) * static_cast<size_t>(w));
}

void gui::CheckPainting(const char* when) {
  if (!paint_check_ || check_copy_.empty() || !image.pixels) return;
  const int32_t w = Width(), h = Height();
  if (check_copy_.size() != static_cast<size_t>(w) * h) {
    check_copy_.clear();
    return;
  }
  int32_t x1 = w, x2 = 0, y1 = h, y2 = 0;
  for (int32_t y = 0; y < h; y++) {
    const argb* now = image.Row(y);
    const argb* was = check_copy_.data() + static_cast<size_t>(y) * w;
    if (std::memcmp(now, was, sizeof(argb) * static_cast<size_t>(w)) == 0) continue;
    for (int32_t x = 0; x < w; x++)
      if (now[x] != was[x]) {
        x1 = std::min(x1, x);
        x2 = std::max(x2, x + 1);
      }
    y1 = std::min(y1, y);
    y2 = y + 1;
  }
  check_copy_.clear();
  if (x1 >= x2) return;
  paint_violations_++;
  const gfxrect box(x1, y1, x2, y2);
  gadget* who = deepest_holding(app, box);
  std::string text = std::string("painted outside the redraw pass ") + when + " (event type " +
                     std::to_string(check_event_type_) + "): (" + std::to_string(x1) + "," +
                     std::to_string(y1) + ")-(" + std::to_string(x2) + "," + std::to_string(y2) + ")";
  if (who) text += std::string(" in ") + (who->GetClass() ? who->GetClass()->GetName() : "?") + " \"" +
                   (who->HasText() ? who->GetText() : "") + "\"";
  if (first_violation_.empty()) first_violation_ = text;
  if (paint_violations_ <= kReportedViolations) diag_eprintf("gui: %s\n", text.c_str());
}
