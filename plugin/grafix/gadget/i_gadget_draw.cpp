// gadget: drawing (background colour and image, children), the redraw list, ticks and timers, and the
// pixel views through which gadgets paint the screen.
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The scratch of every scaled background blit; GUI thread only.
struct draw_scratch {
  pixelimage image;
  heapbuffer weights;
};

draw_scratch& scratch() {
  static draw_scratch* s = new draw_scratch();  // lives until exit
  return *s;
}

gui* gui_of(gadget* self, gui* given) { return given ? given : self->GetGui(); }

}  // namespace

// ---- pixel views --------------------------------------------------------------------------------------

bitmap* gadget::GetPixelRect(gfxrect* out) {
  gfxrect r;
  GetRect(&r);
  surface* target = nullptr;
  if (!FindPixelTarget(&target, &r, nullptr)) return nullptr;
  auto* b = dynamic_cast<bitmap*>(target);
  if (b && out) *out = r;
  return b;
}

kresult gadget::CopyPixels(pixelimage* image) {
  gfxrect r;
  bitmap* target = GetPixelRect(&r);
  if (!target || !image || !target->GetPixels()) return K_FAIL;
  gfxrect bounds;
  target->GetRect(&bounds);
  if (!r.Intersect(bounds)) return K_FAIL;
  image->ViewOf(target->GetImage());
  const intrect crop = to_intrect(r);
  if (image->Crop(&crop) != VX_OK) return K_FAIL;
  if (gui* g = dynamic_cast<gui*>(target) ? dynamic_cast<gui*>(target) : GetGui()) g->QueueUpdateRect(&r);
  return K_OK;
}

kresult gadget::CopyPixelsRect(pixelimage* image, const gfxrect* rect) {
  if (!rect || CopyPixels(image) != K_OK) return K_FAIL;
  // The view starts at the visible part of the gadget; rect is in the gadget's own coordinates.
  gfxrect shape;
  GetRect(&shape);
  gfxrect clip(shape);
  surface* target = nullptr;
  if (!FindPixelTarget(&target, &clip, &shape)) return K_FAIL;
  gfxrect want(*rect);
  want.OffsetXY(shape.left - rect_.left - clip.left, shape.top - rect_.top - clip.top);
  const intrect crop = to_intrect(want);
  return image->Crop(&crop) == VX_OK ? K_OK : K_FAIL;
}

argb* gadget::GetHighlightColorOut(argb* out) { return GetHighlightColor(out); }

argb* gadget::GetBackgroundHighlightColorOut(argb* out) { return GetBackgroundHighlightColor(out); }

// ---- drawing ------------------------------------------------------------------------------------------

bool gadget::IsNotDrawable(gui*) { return !IsShown() || !rect_.IsValid(); }

bool gadget::OutsidePaintClip() {
  // A subtree that does not reach the area being painted is left alone; a child that may paint
  // outside its parent keeps the subtree in.
  gfxrect r(rect_), whole(rect_);
  surface* target = nullptr;
  if (!FindPixelTarget(&target, &r, &whole)) return false;
  auto* b = dynamic_cast<bitmap*>(target);
  const gfxrect* clip = b ? b->PaintClip() : nullptr;
  if (!clip || whole.Intersect(*clip)) return false;
  array* children = ChildrenArrayIfMade();
  if (!children) return true;
  for (a_ref* c : kitems<a_ref>(children->Elements()))
    if (auto* child = c->IsAttached() ? dynamic_cast<gadget*>(c->member) : nullptr;
        child && (child->flag_word & FBIT_NOANDPARENTRECT))
      return false;
  return true;
}

kresult gadget::Draw(gui* g) {
  if (!IsShown() || !rect_.IsValid()) return K_OK;
  if (OutsidePaintClip()) return K_OK;
  DrawBackground(g);
  DrawChildren(g);
  return K_OK;
}

kresult gadget::DrawChildren(gui* g) {
  array* children = ChildrenArrayIfMade();
  if (!children) return K_OK;
  // A snapshot: drawing may change the tree.
  klist list;
  for (a_ref* r : kitems<a_ref>(children->Elements()))
    if (auto* c = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr) list.AddLast(c);
  const int32_t n = list.GetCount();
  void** items = list.Items();
  // Children that ignore the parent's area go last, so that they end up over their siblings.
  for (int32_t i = n - 1; i >= 0; i--) {
    gadget* c = kitem<gadget>(items[i]);
    if (c->IsShown() && !(c->flag_word & FBIT_NOANDPARENTRECT)) c->Draw(g);
  }
  for (int32_t i = n - 1; i >= 0; i--) {
    gadget* c = kitem<gadget>(items[i]);
    if (c->IsShown() && (c->flag_word & FBIT_NOANDPARENTRECT)) c->Draw(g);
  }
  return K_OK;
}

kresult gadget::DrawBackground(gui* g) {
  if ((flag_word & FBIT_BG_NONE) || IsNotDrawable(g)) return K_OK;
  argb colour = bg_colour;
  draw_scratch& s = scratch();
  pixelimage area;
  bitmap* image = BackgroundBitmapIfMade();
  if (image && image->HasPixels() && CopyPixels(&area) == K_OK) {
    pixelimage source;
    source.ViewOf(image->GetImage());
    constexpr uint32_t placement = GALIGN_LEFT | GALIGN_RIGHT | GALIGN_TOP | GALIGN_BOTTOM;
    if (bg_align & placement) {
      intrect r(0, 0, source.width, source.height);
      const intrect bounds(0, 0, area.width, area.height);
      if (r.FitInto(bounds) && r.IsNotEmpty()) {
        const int32_t rw = r.x2 - r.x1, rh = r.y2 - r.y1;
        const int32_t x = (bg_align & GALIGN_LEFT)    ? 0
                          : (bg_align & GALIGN_RIGHT) ? area.width - rw
                                                      : area.width / 2 - rw / 2;
        const int32_t y = (bg_align & GALIGN_TOP)      ? 0
                          : (bg_align & GALIGN_BOTTOM) ? area.height - rh
                                                       : area.height / 2 - rh / 2;
        if (CopyPixels(&area) == K_OK) {
          area.BlendColour(&colour, static_cast<int>(colour >> 24));
          const intrect place(x, y, x + rw, y + rh);
          if (area.Crop(&place) == VX_OK) source.ScaleBlendTo(&area, &s.image, &s.weights);
        }
      }
    } else {
      // Stretch, tile (drawn as a stretch) or no placement: the image covers the whole area.
      source.ScaleBlendTo(&area, &s.image, &s.weights);
    }
    return K_OK;
  }
  gui* screen = gui_of(this, g);
  if (screen && screen->HasFocus(this) && GetRedrawRoot(g) == this) colour = bg_hl_colour;
  if (CopyPixels(&area) != K_OK) return K_OK;
  // One colour: only the part inside the area being painted needs it.
  gfxrect visible;
  bitmap* target = GetPixelRect(&visible);
  if (const gfxrect* clip = target ? target->PaintClip() : nullptr) {
    gfxrect part(visible);
    if (!part.Intersect(*clip)) return K_OK;
    const intrect crop(part.left - visible.left, part.top - visible.top, part.right - visible.left,
                       part.bottom - visible.top);
    if (area.Crop(&crop) != VX_OK) return K_OK;
  }
  area.BlendColour(&colour, static_cast<int>(colour >> 24));
  return K_OK;
}

kresult gadget::DrawBackgroundInverted(gui* g) {
  surface_bgcolor_saver saved(this, colour);
  return DrawBackground(g);
}

// ---- redraw -------------------------------------------------------------------------------------------

gadget* gadget::GetRedrawRoot(gui*) { return redraw_root ? redraw_root : this; }

kresult gadget::Invalidate(gui* g) {
  gui* screen = gui_of(this, g);
  if (!screen) return K_FAIL;
  gadget* root = GetRedrawRoot(g);
  if (!root) return K_FAIL;
  // The area it covers now is painted again in the pass, whatever its layout makes of it.
  gfxrect area;
  if (root->GetPixelRect(&area) == screen) {
    if (screen->PaintingCovers(area)) return K_OK;  // being painted now
    screen->Damage(area);
  }
  const klist& list = screen->RedrawList();
  // An entry that is the root or one of its ancestors already covers it.
  for (gadget* entry : kitems<gadget>(list))
    if (entry == root || root->IsDescendantOf(entry)) return K_OK;
  for (int32_t i = list.GetCount() - 1; i >= 0; i--) {
    gadget* entry = kitem<gadget>(list.Items()[i]);
    if (entry->IsDescendantOf(root)) screen->RemoveRedraw(entry);
  }
  return screen->AppendRedraw(root);
}

kresult gadget::OnTick(gui* g, guievent_record* event) {
  if (flag_word & FBIT_TIMED) Invalidate(g);
  klist children;
  ListChildGadgets(&children);
  for (gadget* c : kitems<gadget>(children)) c->OnTick(g, event);
  return K_OK;
}

kresult gadget::StartTimer(gui*) {
  SetFlags(FBIT_TIMED, true);
  return K_OK;
}

kresult gadget::StopTimer(gui*) {
  SetFlags(FBIT_TIMED, false);
  return K_OK;
}
