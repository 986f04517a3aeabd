// gui: the dispatcher. Every window event goes through DispatchEvent under the gui lock: the sprites come
// off the screen, the pointer, hover list, key-down table and capture are updated, the event is offered
// to the text-input focus and to the gadgets under the pointer (which only mark damage), the redraw
// pass paints what was damaged, the sprites go back on and the changed areas are queued.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

#include "kernel/a_class.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/mmstreamio.h"

namespace {

std::atomic<bool> first_tick_seen{false};

int32_t clamp_into(int32_t v, int32_t low, int32_t high_exclusive) {
  return std::max(low, std::min(v, high_exclusive - 1));
}

dragtool* tool_in(const a_ref& r) { return r.IsAttached() ? dynamic_cast<dragtool*>(r.member) : nullptr; }

}  // namespace

kresult gui::HandleWindowEvent(guievent_record* event) {
  if (event) DispatchEvent(event);
  return K_OK;
}

kresult gui::QueueEvent(const guievent_record* event) {
  if (!event) return K_BADARG;
  auto* copy = new (std::nothrow) guievent_record(*event);
  if (!copy) return K_NOMEM;
  return pending_events.Adopt(copy) == K_OK ? K_OK : K_NOMEM;
}

kresult gui::DispatchEvent(guievent_record* incoming) {
  if (!incoming) return K_BADARG;
  scopedlock lock(&gui_lock);
  started = true;
  guievent_record event(*incoming);

  if (event.type == GE_CLOSE) {
    // The application may ask its user first; the screen then goes on as before the request.
    if (HoldClose(false, 0)) return K_OK;
    // The program ends by its normal path once the kernel's stop flag is seen, not from in here.
    Stop();
    if (kernel* k = get_kernel()) k->Stop();
    return K_OK;
  }

  {
    scopedlock queue_lock;
    pending_events.Lock(&queue_lock);
    auto first_queued = [this]() -> guievent_record* {
      return pending_events.GetCount() > 0 ? kitem<guievent_record>(pending_events.Items()[0]) : nullptr;
    };
    if (event.type == GE_MOUSE_MOVE || event.type == GE_TICK || event.type == GE_UI_DIMS) {
      guievent_record* next = first_queued();
      if (next && next->type == event.type) return K_OK;  // the newer one stands for both
    } else if (event.type == GE_MOUSEWHEEL) {
      for (guievent_record* next = first_queued(); next && next->type == GE_MOUSEWHEEL; next = first_queued()) {
        event.value += next->value;
        delete static_cast<guievent_record*>(pending_events.RemoveFirst());
      }
    }
  }

  ClearRedrawList();
  RemoveSprites();
  check_event_type_ = event.type;
  SnapshotForCheck();

  kernel* k = get_kernel();
  if (GetClass() && !(k && k->IsStopping()) && !stopping) {
    LetGoKeysUpNow();
    if (event.type == GE_KEYBOARD_DOWN) {
      // A press made before the keys were last noted (queued while the program was busy: the repeats
      // of a key let go since) is none of the presses a question waits for.
      const bool made_before = event.window_serial != 0 && event.window_serial < keys_noted_at;
      if (event.value >= 0 && event.value < kGuiKeyCount && !IsKeyDown(event.value) && !held_before[event.value] &&
          !made_before)
        last_key_press[event.value] = ++key_presses;
      SetKeyDown(event.value, true);
      DeliverPaneKey(&event);
    } else if (event.type == GE_KEYBOARD && IsKeyHeldFromBefore(event.value)) {
      // The window system still has the key down: a repeat come as a release and a press.
    } else {
      if (event.type == GE_KEYBOARD) SetKeyDown(event.value, false);
      mouse = gfxpoint(event.mouse.x, event.mouse.y);
      ClearStatusText();
      if (event.type == GE_TICK) {
        SyncWindowState();
        if (app) app->OnTick(this, &event);
        if (!first_tick_seen.exchange(true)) notify_media_modules_thread_start();
      } else {
        if (dragging) {
          TrackDrag(&event);
        } else if (!pressed_flag && !GetInputFocus(nullptr)) {
          a_ref was_under(A_REF_HERE);
          if (gadget* under = GetGadgetUnderMouse()) was_under.Attach(under, "under");
          ClearHoverList();
          if (app) app->CollectAtPoint(gfxpoint(event.mouse.x, event.mouse.y), hover.Objects(), hover.References());
          // A highlightable gadget's look follows the pointer (IsUnderMouse): the one it left and the
          // one it came to are painted again.
          if (gadget* before = was_under.IsAttached() ? dynamic_cast<gadget*>(was_under.member) : nullptr;
              before != GetGadgetUnderMouse()) {
            if (before && before->IsHighlightable()) before->Invalidate(this);
            if (gadget* now = GetGadgetUnderMouse(); now && now->IsHighlightable()) now->Invalidate(this);
          }
          FocusHoveredGadget();
        } else if (pressed_flag && event.type == GE_MOUSE_UP && !GetInputFocus(nullptr)) {
          // The list is kept while the press is held; the release goes only to the gadgets it is still
          // over, so that a button released away from itself is not pressed, and one the pointer
          // came to is not pressed by a release it never saw begin.
          KeepHoveredAt(gfxpoint(event.mouse.x, event.mouse.y));
        }
        if (event.type == GE_UI_DIMS) {
          ResetInputState();
          // Without memory for the new size the screen marks itself invalid and draws nothing until the next.
          (void)AllocatePixels(event.mouse.x, event.mouse.y);
          ReleaseMouse();
          if (app) {
            app->Resize(event.mouse.x, event.mouse.y);
            app->MoveTo(0, 0);
            app->Layout(this);
          }
          // The new pixels are blank: the whole screen is painted in this dispatch's pass.
          SnapshotForCheck();
          DamageAll();
        } else if (DeliverEvent(hover.Objects(), &event) != K_OK) {
          if (event.type == GE_MOUSE_DOWN) {
            pressed_flag = true;
            SetInputFocus(false, nullptr);
            CaptureMouse(&event);
          } else if (event.type == GE_MOUSE_UP) {
            ReleaseMouse();
            pressed_flag = false;
          }
        } else {
          if (event.type == GE_MOUSE_UP) {
            pressed_flag = false;
            EndDrag(&event, false);
          }
        }
      }
    }
  }

  RedrawPass();
  PlaceSprites();
  FlushChanged();
  return K_OK;
}

void gui::LetGoKeysUpNow() {
  if (std::none_of(std::begin(held_before), std::end(held_before), [](bool held) { return held; })) return;
  bool down[kGuiKeyCount] = {};
  if (ReadKeysDown(down) != K_OK) return;
  for (int32_t code = 0; code < kGuiKeyCount; code++) {
    if (!held_before[code] || down[code]) continue;
    held_before[code] = false;
    SetKeyDown(code, false);
  }
}

void gui::DeliverPaneKey(guievent_record* event) {
  // Key presses are otherwise only noted, never delivered; a pane scrolls on the press of Home, End,
  // Page Up and Page Down (its release goes to the slider), so these four go to the innermost pane
  // under the pointer. Not while a box is being typed in: there the keys move the caret.
  const int32_t key = event->value;
  if (key != GE_KB_HOME && key != GE_KB_END && key != GE_KB_PAGEUP && key != GE_KB_PAGEDOWN) return;
  if (dragging || GetInputFocus(nullptr)) return;
  for (gadget* g : hover) {
    if (!g->IsType("pane")) continue;
    a_ref hold(A_REF_HERE);  // its handler may take the tree apart
    hold.Attach(g, "panekey");
    guievent_record copy(*event);
    if (g->FromPixelTargetPoint(&copy.mouse)) g->OnEvent(this, &copy);
    return;
  }
}

void gui::KeepHoveredAt(gfxpoint at) {
  if (!app || hover.Count() == 0) return;
  kheldlist<gadget> under;  // holds the gadgets still under the point while the list is remade
  app->CollectAtPoint(at, under.Objects(), under.References());
  klist kept;
  for (gadget* g : hover)
    if (under.Contains(g) && kept.AddLast(g) != K_OK) return;  // no memory: the list stays as it was
  ClearHoverList();
  for (gadget* g : kitems<gadget>(kept)) hover.Add(g, "stashed");
}

kresult gui::DeliverEvent(klist* gadgets, guievent_record* event) {
  if (!event) return K_BADARG;
  if (gadget* focus = GetInputFocus(nullptr); focus && focus->IsType("stringbox")) {
    a_ref hold(A_REF_HERE);
    hold.Attach(focus, "inputfocus");
    guievent_record copy(*event);
    if (focus->FromPixelTargetPoint(&copy.mouse) && focus->OnEvent(this, &copy) == K_OK) return K_OK;
  }
  if (!gadgets || gadgets->GetCount() == 0) return K_FAIL;
  // A handler may change the list (or the tree) under us: walk a copy whose gadgets are held alive.
  klist walk;
  kobjlist held;
  for (gadget* g : kitems<gadget>(*gadgets)) {
    if (walk.AddLast(g) != K_OK) return K_NOMEM;
    add_member_ref(&held, g, "delivering", A_REF_HERE);
  }
  if (!dragging && !GetInputFocus(nullptr)) {
    if (sprite* pointer = kitem<gadget>(walk.Items()[0])->GetMousePointer()) SetMousePointer(pointer);
  }
  if (event->type == GE_KEYBOARD && event->value == GE_KB_PRINT) {
    (void)SaveScreenshot();  // the key has no one to answer: the file is written whole or left as it was
    return K_OK;
  }
  for (gadget* g : kitems<gadget>(walk)) {
    guievent_record copy(*event);
    if (g->FromPixelTargetPoint(&copy.mouse) && g->OnEvent(this, &copy) == K_OK) return K_OK;
  }
  return K_FAIL;
}

void gui::StoreMousePosition(guievent_record* event) {
  if (!event) return;
  event->mouse.x = clamp_into(event->mouse.x, capture.left, capture.right);
  event->mouse.y = clamp_into(event->mouse.y, capture.top, capture.bottom);
  mouse = gfxpoint(event->mouse.x, event->mouse.y);
}

kresult gui::CaptureMouse(guievent_record* event) {
  dragging = false;
  tool_ref.Release();
  SetPressed(nullptr);
  if (!event || hover.Count() == 0) return K_FAIL;
  gadget* taken = nullptr;
  for (gadget* g : hover) {
    if (dragtool* tool = g->GetActiveDragTool()) return BeginToolDrag(event, g, tool);
    gfxrect r;
    if (g->IsDraggable() && g->GetRect(&r) && r.IsValid()) {
      taken = g;
      break;
    }
  }
  if (!taken) return K_FAIL;
  if (SetPressed(taken) != K_OK) return K_FAIL;
  a_ref hold(A_REF_HERE);  // the gadget's own handlers below may remove it
  hold.Attach(taken, "capturing");

  surface* target = nullptr;
  gfxrect clipped, whole;
  taken->GetRect(&clipped);
  whole = clipped;
  if (!taken->FindPixelTarget(&target, &clipped, &whole) || !clipped.IsValid()) return K_FAIL;
  const gfxpoint grab(mouse.x - whole.left, mouse.y - whole.top);

  gadget_owned_drag = false;
  gfxrect bounds;
  if (taken->GetDragBounds(&bounds) != K_OK) bounds = gfxrect(0, 0, Width(), Height());
  bounds.Offset(grab);
  capture = bounds;
  StoreMousePosition(event);

  if (taken->OnMouse(this, event) == K_OK) {
    gadget_owned_drag = true;
    dragging = true;
    return K_OK;
  }
  object* m = GetMember("DragObject");
  auto* drag = m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
  if (!drag) return K_BADARG;
  if (taken->MakeDragImage(this, drag) == K_OK) {
    dragging = true;
    return K_OK;
  }
  const int32_t w = whole.Width(), h = whole.Height();
  if (drag->AllocatePixels(w, h) != K_OK || drag->save_under.AllocatePixels(w, h) != K_OK) return K_BADARG;
  drag->SetHotSpot(grab.x, grab.y);
  {
    surface_mode_saver copy(drag, DRAWMODE_COPY);
    const gfxpoint from(clipped.left, clipped.top);
    drag->DrawBitmap(this, nullptr, &from);
  }
  pixelimage* img = drag->GetImage();
  for (int32_t y = 0; y < h; y++) {
    argb* row = img->Row(y);
    for (int32_t x = 0; x < w; x++)
      if (row[x] & 0xFF000000u) row[x] |= 0xFF000000u;
  }
  dragging = true;
  return K_OK;
}

kresult gui::BeginToolDrag(guievent_record* event, gadget* g, dragtool* tool) {
  HideDragObject();
  tool_ref.Release();
  if (!event || !g || !tool || g->StartDragOverGui(tool) != K_OK) return K_BADARG;
  if (tool_ref.Attach(tool, "dragtool") != K_OK || tool->gadget_ref.Attach(g, "gadget") != K_OK) return K_BADARG;
  tool->drag_gadget = g;
  const gfxrect& b = tool->GetBounds();
  tool->start = gfxpoint(clamp_into(mouse.x, b.left, b.right), clamp_into(mouse.y, b.top, b.bottom));
  tool->current = tool->start;
  dragging = true;
  return K_OK;
}

kresult gui::TrackDrag(guievent_record* event) {
  if (!event) return K_BADARG;
  if (dragtool* tool = tool_in(tool_ref)) {
    SetPressed(nullptr);
    if (!tool->drag_gadget || tool->drag_gadget->StartDragOverGui(tool) != K_OK) return K_FAIL;
    const gfxrect& b = tool->GetBounds();
    tool->current = gfxpoint(clamp_into(mouse.x, b.left, b.right), clamp_into(mouse.y, b.top, b.bottom));
    return K_OK;
  }
  StoreMousePosition(event);
  if (gadget_owned_drag) return pressed ? pressed->OnMouse(this, event) : K_FAIL;
  if (!pressed) return K_FAIL;
  object* peer = pressed->GetMember("Peer");
  const bool can_drop = peer && FindDropTarget(peer, false);
  return set_pointer_by_name(this, can_drop ? "MousePointerCanDrop" : "MousePointerCannotDrop");
}

kresult gui::FocusHoveredGadget() {
  for (int32_t i = hover.Count() - 1; i >= 0; i--) {
    gadget* g = hover.At(i);
    if (g->GetRedrawRoot(this) == g) return SetFocus(g);
  }
  return K_NOTFOUND;
}
