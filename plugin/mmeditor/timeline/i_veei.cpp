// VEEI: the strip grips.
#include "plugin/mmeditor/timeline/i_veei.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {

using timeline::kSecond;
using timeline::sat_add;
using timeline::sat_sub;

// The strip's time line's x of a point in gui coordinates.
int32_t timeline_x(VEES* line, int32_t gui_x) {
  // XToTime counts x from the time line's own left edge, so the line's gui position is taken off:
  // with the line at x 40, a pointer at 140 gives 100. Without a line the x stays as it is.
  return line ? gui_x - get_gui_position(line).x : gui_x;
}

}  // namespace

VEEI::VEEI() { flag_word |= FBIT_DRAGGABLE; }

bool VEEI::JobRunning() const { return editor && editor->IsJobRunning(); }

void VEEI::UpdatePointer(gui* g) {
  gui* screen = g ? g : GetGui();
  // The shape is chosen afresh at each call, so a change of Shift shows at the next move, draw or
  // layout. The null test of screen has to stay ahead of the questions to it. When the sprite
  // member is missing, the gadget keeps the pointer it has.
  const bool plain = JobRunning() || !screen || screen->IsDragging() || !screen->IsShiftDown() ||
                     screen->IsAltDown() || screen->IsCtrlDown();
  if (sprite* pointer = GetSpriteMember(plain ? "MousePointerNormal" : DragPointerName()))
    SetMousePointer(pointer);
}

object* VEEI::Input(object* sender) {
  if (JobRunning()) return sender;
  return gadget::Input(sender);
}

kresult VEEI::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  SetDraggable(true);
  UpdatePointer(g);
  return r;
}

kresult VEEI::Draw(gui* g) {
  // This comes before the job test, so that a running job still turns the pointer to the normal
  // shape.
  UpdatePointer(g);
  if (JobRunning()) return K_OK;
  return base::Draw(g);
}

kresult VEEI::Layout(gui* g) {
  UpdatePointer(g);
  return K_OK;
}

kresult VEEI::Invalidate(gui* g) {
  if (JobRunning()) return K_OK;
  // The editor is reached through the strip here, while the job test uses the grip's own editor
  // pointer. A strip that has no editor leaves the redraw to the gadget.
  if (strip && strip->GetEditor()) return strip->GetEditor()->Invalidate(g);
  return gadget::Invalidate(g);
}

kresult VEEI::OnEvent(gui* g, guievent_record* event) {
  if (JobRunning()) return K_OK;
  if (!event) return K_BADARG;
  gui* screen = g ? g : GetGui();
  if (event->type == GE_MOUSE_MOVE) {
    UpdatePointer(screen);
    return K_OK;
  }
  if (event->type == GE_ASCII_CHAR || event->type == GE_KEYBOARD) return K_FAIL;
  if (screen && screen->IsShiftDown()) return base::OnEvent(g, event);
  return K_FAIL;
}

kresult VEEI::BeginDrag(gfxrect* screen_rect, int32_t* gui_width) {
  // Disarming first means that a failure here or later in the caller leaves the grip unarmed, and
  // OnMouse then refuses it. Each GetDragBounds arms only as its last step, once the bounds are
  // filled.
  armed = false;
  gui* g = GetGui();
  if (!g || g->GetGadgetUnderMouse() != this) return K_FAIL;
  // Recorded before the Shift test, so DragStart also holds the place of a press that starts no
  // drag.
  drag_start = g->PointerPosition();
  if (!g->IsShiftDown() || g->IsCtrlDown() || g->IsAltDown()) return K_FAIL;
  if (GetScreenRect(screen_rect) != K_OK) return K_FAIL;
  *gui_width = g->Width();
  return K_OK;
}

kresult VEEI::OnMouse(gui* g, guievent_record* event) {
  if (JobRunning() || !event) return K_FAIL;
  gui* screen = g ? g : GetGui();
  gfxpoint at, capture;
  // The position and the capture size are not used further; the two calls only have to succeed.
  // The tests run from left to right, so screen is known not to be null when it is asked.
  if (!armed || !screen || screen->GetMousePosition(&at) != K_OK || screen->GetCaptureSize(&capture) != K_OK)
    return K_FAIL;
  Invalidate(screen);
  if (event->type == GE_MOUSE_UP) {
    // Cleared before the change is applied, so that a further release cannot apply the same drag
    // again. DragEnd is written only below; while the pointer moves it still holds the end of the
    // previous drag.
    armed = false;
    drag_end = screen->PointerPosition();
    VEES* line = strip ? strip->GetTimeline() : nullptr;
    if (screen->IsShiftDown()) {
      ApplyDrag(screen);
      if (line) line->Invalidate(screen);
    } else if (strip && strip->GetEditorItem() && line) {
      // Shift let go before the button: no drag, the current time goes to the pointer instead.
      line->SetTimeFromMouse(screen);
    }
  }
  return K_OK;
}

kresult VEEI::ReleasedInPlace(gui* g) {
  if (editor) editor->Refresh(g);  // a grip let go where it was pressed renders again as after a drag
  return K_OK;
}

ticks VEEI::TravelInTime() const {
  VEES* line = strip ? strip->GetTimeline() : nullptr;
  if (!line) return 0;
  // Both ends are converted with the view the time line has at the release. The result is negative
  // when the end's time lies before the start's.
  return sat_sub(line->XToTime(timeline_x(line, drag_end.x)), line->XToTime(timeline_x(line, drag_start.x)));
}

// ---- the three grips ----------------------------------------------------------------------------------

kresult VEEI_LEFT::GetDragBounds(gfxrect* out) {
  gfxrect own, other;
  int32_t width = 0;
  if (!out || BeginDrag(&own, &width) != K_OK) return K_FAIL;
  // The right grip's right edge limits the pointer, so the start cannot be dragged past the
  // strip's end. In a gui 1000 wide with that edge at 600, x runs from -1000 to 600. Without a
  // right grip there is no drag.
  VEEI* opposite = strip ? strip->GetRightGrip() : nullptr;
  if (!opposite || opposite->GetScreenRect(&other) != K_OK) return K_FAIL;
  *out = gfxrect(-width, own.top, other.right, own.bottom);
  armed = true;
  return K_OK;
}

kresult VEEI_MOVE::GetDragBounds(gfxrect* out) {
  gfxrect own;
  int32_t width = 0;
  // The move grip needs no opposite grip: in a gui 1000 wide x runs from -1000 to 2000, and the
  // grip's own top and bottom limit y.
  if (!out || BeginDrag(&own, &width) != K_OK) return K_FAIL;
  *out = gfxrect(-width, own.top, 2 * width, own.bottom);
  armed = true;
  return K_OK;
}

kresult VEEI_RITE::GetDragBounds(gfxrect* out) {
  gfxrect own, other;
  int32_t width = 0;
  if (!out || BeginDrag(&own, &width) != K_OK) return K_FAIL;
  VEEI* opposite = strip ? strip->GetLeftGrip() : nullptr;
  if (!opposite || opposite->GetScreenRect(&other) != K_OK) return K_FAIL;
  *out = gfxrect(other.left, own.top, 2 * width, own.bottom);
  armed = true;
  return K_OK;
}

kresult VEEI_MOVE::Draw(gui*) { return K_OK; }

kresult VEEI_LEFT::ApplyDrag(gui* g) {
  timevanda* item = strip ? strip->GetItem() : nullptr;
  if (item && drag_start.x != drag_end.x) {
    const ticks o = item->GetMemberLong("ContentOffset", 0), l = item->GetMemberLong("ContentLength", 0);
    const ticks m = item->GetMemberLong("MixPoint", 0), s = item->GetMemberLong("SnapPoint", 0);
    // Offset and MixPoint grow by d while the length shrinks by d, which keeps the remaining
    // content in place. With offset 2 s, MixPoint 5 s and length 10 s, a travel of 3 s gives 5 s,
    // 8 s and 7 s.
    ticks d = TravelInTime();
    // At least one second of content stays; to the left the start extends without limit.
    const ticks most = sat_sub(l, kSecond);
    // A travel of 12 s on a length of 10 s is cut to 9 s. For content shorter than a second the
    // limit is negative, so a length of 0.5 s grows to 1 s.
    if (d > most) d = most;
    const ticks offset = sat_add(o, d);
    // The mark stays inside the content.
    const member_value trim[] = {
        {"ContentOffset", offset}, {"MixPoint", sat_add(m, d)}, {"ContentLength", sat_sub(l, d)}, {"SnapPoint", offset}};
    // SnapPoint stands last in the list so that the count can leave it out; it is written only
    // when the mark would lie before the new start.
    edit_members(editor, g, item, std::span(trim, s < offset ? 4 : 3));
    return K_OK;
  }
  return ReleasedInPlace(g);
}

kresult VEEI_RITE::ApplyDrag(gui* g) {
  timevanda* item = strip ? strip->GetItem() : nullptr;
  if (item && drag_start.x != drag_end.x) {
    const ticks o = item->GetMemberLong("ContentOffset", 0), l = item->GetMemberLong("ContentLength", 0);
    const ticks s = item->GetMemberLong("SnapPoint", 0);
    ticks length = sat_add(l, TravelInTime());
    // With offset 2 s and length 10 s, a travel of -9.5 s would leave 0.5 s, so the length becomes
    // 1 s and the end 3 s. A mark at 5 s then moves to 3 s, while one at 2.5 s is not written.
    if (length < kSecond) length = kSecond;
    const ticks end = sat_add(o, length);
    // The mark stays inside the content.
    const member_value trim[] = {{"ContentLength", length}, {"SnapPoint", end}};
    edit_members(editor, g, item, std::span(trim, s > end ? 2 : 1));
    return K_OK;
  }
  return ReleasedInPlace(g);
}

kresult VEEI_MOVE::ApplyDrag(gui* g) {
  timevanda* item = strip ? strip->GetItem() : nullptr;
  gfxrect r;
  if (strip) strip->GetRect(&r);
  // The width test also guards the division below; a strip without width falls through to
  // ReleasedInPlace.
  if (item && drag_start.x != drag_end.x && r.Width() > 0) {
    // The item moves by the pointer's travel at the strip's own scale.
    const __int128 d = static_cast<__int128>(item->GetMemberLong("ContentLength", 0)) * (drag_end.x - drag_start.x) /
                       r.Width();
    // The product is formed in 128 bits because a long length times the pixels can exceed a tick
    // value, and the quotient is then held to the range of ticks. A length of 10 s on a strip 500
    // wide, dragged 50 pixels, gives 1 s.
    const ticks step = d > INT64_MAX ? INT64_MAX : d < INT64_MIN ? INT64_MIN : static_cast<ticks>(d);
    const member_value move[] = {{"MixPoint", sat_add(item->GetMemberLong("MixPoint", 0), step)}};
    edit_members(editor, g, item, move);
    return K_OK;
  }
  return ReleasedInPlace(g);
}

// ---- registration -------------------------------------------------------------------------------------

object* veei_left_factory() { return new (std::nothrow) VEEI_LEFT(); }
object* veei_move_factory() { return new (std::nothrow) VEEI_MOVE(); }
object* veei_rite_factory() { return new (std::nothrow) VEEI_RITE(); }

kresult register_veei_classes() {
  // The base has to be registered first, since the three grips name it as their parent. It gets no
  // factory because ApplyDrag is pure virtual and a plain VEEI cannot be created.
  a_class* base = register_class("VEEI", "button", nullptr);
  if (!base) return K_FAIL;
  base->is_abstract = true;
  // A grip that cannot register leaves the strips without it; the others go on.
  register_class("VEEI_LEFT", "VEEI", veei_left_factory);
  register_class("VEEI_MOVE", "VEEI", veei_move_factory);
  register_class("VEEI_RITE", "VEEI", veei_rite_factory);
  return K_OK;
}
