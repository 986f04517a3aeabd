// gui: the sprites drawn over the screen between two dispatches (save-under: each keeps the pixels it
// covers and writes them back before the next dispatch) and the tool tip's placement.
#include <algorithm>
#include <cstring>

#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/ksysinfo.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"

namespace {

sprite* sprite_member(gui* g, const char* name) {
  object* m = g->GetMember(name);
  return m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

}  // namespace

kresult gui::CollectSprites(sprite* s) {
  object* m = GetMember("Sprites");
  auto* sprites = m ? dynamic_cast<array*>(m) : nullptr;
  if (!sprites || !s) return K_BADARG;
  const kresult r = sprites->AddObject(s);
  if (r != K_OK) return r;
  s->active = false;
  s->drawn = false;
  void** items = nullptr;
  int32_t count = 0;
  return sprites->ListObjects(sprite_list.Objects(), &items, &count, sprite_list.References());
}

kresult gui::PlaceSprite(int32_t x, int32_t y, sprite* s) {
  if (!s || !s->IsType("sprite") || !s->HasPixels() || !s->FindMember("HotSpot")) return K_FAIL;
  if (s->save_under.AllocatePixels(s->Width(), s->Height()) != K_OK) return K_FAIL;
  gfxpoint hot;
  if (s->GetHotSpot(&hot) != K_OK) hot = gfxpoint(0, 0);
  s->drawn_at = gfxpoint(x - hot.x, y - hot.y);
  {
    surface_mode_saver copy(&s->save_under, DRAWMODE_COPY);
    s->save_under.DrawBitmap(this, nullptr, &s->drawn_at);
  }
  const gfxrect at(s->drawn_at.x, s->drawn_at.y, s->drawn_at.x + s->Width(), s->drawn_at.y + s->Height());
  SetDrawMode(DRAWMODE_BLEND);
  DrawBitmap(s, &at, nullptr);
  SetDrawMode(DRAWMODE_COPY);
  s->drawn = true;
  NoteChanged(at);
  ResetDirty();
  return K_OK;
}

kresult gui::RemoveSprite(sprite* s) {
  if (!s) return K_FAIL;
  // Only a sprite that is on the screen gives its pixels back: the save-under of one that is not
  // holds pixels from an earlier time and would paint them over the screen.
  const bool was_drawn = s->drawn;
  s->drawn = false;
  if (!was_drawn || !s->IsType("sprite") || !s->HasPixels() || !s->save_under.HasPixels()) return K_FAIL;
  const gfxrect at(s->drawn_at.x, s->drawn_at.y, s->drawn_at.x + s->save_under.Width(),
                   s->drawn_at.y + s->save_under.Height());
  DrawBitmap(&s->save_under, &at, nullptr);
  NoteChanged(at);
  ResetDirty();
  return K_OK;
}

kresult gui::MoveMousePointer(int32_t x, int32_t y) {
  sprite* s = sprite_member(this, "MousePointer");
  return s ? PlaceSprite(x, y, s) : K_BADARG;
}

kresult gui::MoveToolTip(int32_t x, int32_t y) {
  sprite* s = sprite_member(this, "ToolTip");
  return s ? PlaceSprite(x, y, s) : K_BADARG;
}

kresult gui::MoveDragObject(int32_t x, int32_t y) {
  if (!dragging || gadget_owned_drag) return K_FAIL;
  sprite* s = sprite_member(this, "DragObject");
  return s ? PlaceSprite(x, y, s) : K_BADARG;
}

kresult gui::RedrawDragObject() {
  if (!dragging || gadget_owned_drag) return K_FAIL;
  sprite* s = sprite_member(this, "DragObject");
  return s ? RemoveSprite(s) : K_BADARG;
}

void gui::RemoveSprites() {
  for (int32_t i = sprite_list.Count() - 1; i >= 0; i--) {
    sprite* s = sprite_list.At(i);
    if (s->HasPixels() && s->drawn) RemoveSprite(s);
  }
  if (show_pointer)
    if (sprite* s = sprite_member(this, "MousePointer")) RemoveSprite(s);
  if (dragging && !gadget_owned_drag)
    if (sprite* s = sprite_member(this, "DragObject")) RemoveSprite(s);
  if (tooltip_shown) {
    if (sprite* s = sprite_member(this, "ToolTip")) RemoveSprite(s);
    tooltip_shown = false;
  }
  auto* tool = tool_ref.IsAttached() ? dynamic_cast<dragtool*>(tool_ref.member) : nullptr;
  if (tool && tool->IsActive() && dragging) {
    tool->DrawPreview(this);  // the outline inverts: drawn twice it is gone
    AddDirtyPoint(tool->start.x, tool->start.y);
    AddDirtyPoint(tool->current.x, tool->current.y);
    NoteChanged(Dirty());
    ResetDirty();
  }
}

void gui::PlaceSprites() {
  auto* tool = tool_ref.IsAttached() ? dynamic_cast<dragtool*>(tool_ref.member) : nullptr;
  if (tool && tool->IsActive() && dragging) {
    tool->DrawPreview(this);
    AddDirtyPoint(tool->start.x, tool->start.y);
    AddDirtyPoint(tool->current.x, tool->current.y);
    NoteChanged(Dirty());
    ResetDirty();
  }
  ShowToolTip();
  MoveDragObject(mouse.x, mouse.y);
  if (show_pointer && PointerTouchesScreen()) MoveMousePointer(mouse.x, mouse.y);
  for (sprite* s : sprite_list) {
    if (!s->active || !s->HasPixels()) continue;
    PlaceSprite(s->draw_point.x, s->draw_point.y, s);
    s->drawn = true;
  }
}

bool gui::PointerTouchesScreen() {
  // A pointer that has left the window (the back-ends put it far outside) is not drawn; one half off
  // an edge is.
  sprite* s = sprite_member(this, "MousePointer");
  if (!s) return false;
  gfxpoint hot;
  if (s->GetHotSpot(&hot) != K_OK) hot = gfxpoint(0, 0);
  const int64_t left = int64_t{mouse.x} - hot.x, top = int64_t{mouse.y} - hot.y;
  return left + s->Width() > 0 && top + s->Height() > 0 && left < Width() && top < Height();
}

bool gui::ShowToolTip() {
  tooltip_shown = false;
  if (tooltip_holds > 0) return false;
  gadget* under = GetGadgetUnderMouse();
  sprite* tip = sprite_member(this, "ToolTip");
  sprite* pointer = sprite_member(this, "MousePointer");
  if (!under || !tip || !pointer) return false;
  if (!under->UpdateTooltip(this, tip)) return false;
  gfxpoint hot;
  if (pointer->GetHotSpot(&hot) != K_OK) hot = gfxpoint(0, 0);
  gfxrect u(mouse.x - hot.x, mouse.y - hot.y, mouse.x - hot.x + pointer->Width(), mouse.y - hot.y + pointer->Height());
  gfxrect own;
  if (under->GetScreenRect(&own) == K_OK) u = gfxrect(std::min(u.left, own.left), std::min(u.top, own.top),
                                                      std::max(u.right, own.right), std::max(u.bottom, own.bottom));
  const int32_t W = Width(), T = tip->Width(), H = tip->Height();
  int32_t hot_x = 0, x = 0;
  if (u.right < T) {
    x = 0;
  } else if (u.left >= W - T) {
    x = W - T;
  } else {
    hot_x = T / 2;
    x = (u.left + u.right) / 2;
  }
  const int32_t y = u.top > H ? u.top - H : u.bottom;
  tip->SetHotSpot(hot_x, 0);
  MoveToolTip(x, y);
  tooltip_shown = true;
  return true;
}

kresult gui::SaveScreenshot() {
  // The path is made anew each time (the print key always writes the same file). A static kstring
  // here outlived the kernel and was released after it at exit.
  kstring path;
  kstring folder;
  if (system_info_text(13, &folder) != K_OK || !folder.HasText()) return K_NOTFOUND;
  path.SetText(folder.GetText());
  const char* text = path.GetText();
  if (text[std::strlen(text) - 1] != '/') path.Append("/");
  path.Append("screenshot.jpg");
  PlaceSprites();
  // bitmap::Save writes a temporary file beside the target and renames it over the target, so a link
  // planted at the path is replaced, never written through.
  const kresult r = Save(path.GetText(), nullptr);
  RemoveSprites();
  return r == K_OK ? K_OK : K_FAIL;
}
