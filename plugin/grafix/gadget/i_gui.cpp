// gui: the screen's gadget-facing state: focus and text-input focus, the key-down table, the hover and
// redraw lists, the update-rectangle queue and the release step that ends a drag.
#include "plugin/grafix/gadget/i_gui.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/kname.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/ktext.h"

namespace {

// Set once "gui" has been registered; while it is null, gui_tooltip_delay answers the built-in
// default.
a_class* gui_record = nullptr;

// At most this many rectangles wait for reuse (a full redraw of a large tree queues one per gadget).
constexpr int32_t kSpareRects = 4096;

// Null for a detached reference and for a member that is not a gadget, so the focus and control
// getters never hand out a pointer whose reference is gone.
gadget* gadget_in(const a_ref& r) {
  return r.IsAttached() && r.member ? dynamic_cast<gadget*>(r.member) : nullptr;
}

// Whoever must hear of a screen going away.
struct close_listeners {
  mutex lock;
  std::vector<gui_close_listener*> listeners;
};
close_listeners& screen_close_listeners() {
  // The list is deliberately never destroyed, so a screen or listener torn down by a static
  // destructor at exit can still take the lock.
  static close_listeners& r = *new close_listeners();  // lives until exit
  return r;
}

}  // namespace

void subscribe_screen_close(gui_close_listener* listener) {
  if (!listener) return;
  close_listeners& r = screen_close_listeners();
  scopedlock hold(&r.lock);
  // A listener that subscribes twice is listed once, so it hears each notice once and a single
  // unsubscribe removes it.
  if (std::find(r.listeners.begin(), r.listeners.end(), listener) == r.listeners.end())
    r.listeners.push_back(listener);
}

// TellClosing holds the same lock through all its calls, so a notice in progress on another thread
// ends before this returns, and the listener can then be destroyed. An unknown listener changes
// nothing.
void unsubscribe_screen_close(gui_close_listener* listener) {
  close_listeners& r = screen_close_listeners();
  scopedlock hold(&r.lock);
  r.listeners.erase(std::remove(r.listeners.begin(), r.listeners.end(), listener), r.listeners.end());
}

gui::gui() {
  update_rects.EnableLocking();
  pending_events.EnableLocking();
  const char* check = std::getenv("QX7_PAINT_CHECK");
  // Any non-empty value except exactly "0" turns the check on; unset, empty and "0" leave it off.
  paint_check_ = check && *check && std::strcmp(check, "0") != 0;
}

void gui::TellClosing() {
  close_listeners& r = screen_close_listeners();
  scopedlock hold(&r.lock);
  for (gui_close_listener* l : r.listeners) l->OnScreenClosing(this);
}

// Runs while the object is still whole, derived parts included. The destructor tells the listeners
// again, so OnScreenClosing must bear being called twice for the same screen.
void gui::BeforeDelete() {
  TellClosing();
  base::BeforeDelete();
}

gui::~gui() {
  // Nothing may ask this screen anything any more (the slide maps' workers ask whether it has a window).
  // Told already when an owner list deletes it; this is for a screen deleted otherwise.
  TellClosing();
  // Without the gui lock: nobody dispatches on a screen being deleted, and the deletion may run under
  // the kernel's object-list lock, which a dispatch takes inside the gui lock.
  StopUnlocked();
  hover.Forget(forget_reference);
  redraw.Forget(forget_reference);
  drop_targets.Forget(forget_reference);
  sprite_list.Forget(forget_reference);
  for (a_ref* r : {&app_ref, &focus_ref, &input_focus_ref, &pressed_ref, &control_ref, &tool_ref}) forget_reference(r);
  // The plain pointers carry no reference of their own, so they are cleared together with the
  // references that kept their gadgets.
  app = nullptr;
  pressed = nullptr;
}

// Picks the operation by the method's name: "Run" in any letter case, the others exactly.
// QueueEvent without a "guievent" input and GetUpdateRect without a "rect" output fall through to
// the base class, as unknown names do.
object* gui::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  const char* name = method->GetName();
  if (equal_nocase(name, "Run")) return SetResultOutput(output, Run());
  if (std::strcmp(name, "Stop") == 0) return SetResultOutput(output, Stop());
  if (std::strcmp(name, "QueueEvent") == 0 && input && input->IsType("guievent")) {
    object* at = input->GetMember("MousePosition");
    // Missing fields count as 0, so an event without a "MousePosition" is queued at (0, 0).
    const guievent_record e(input->GetMemberInt("EventType", 0), at ? at->GetMemberInt("X", 0) : 0,
                            at ? at->GetMemberInt("Y", 0) : 0, input->GetMemberInt("EventValue", 0));
    return SetResultOutput(output, QueueEvent(&e));
  }
  if (std::strcmp(name, "GetUpdateRect") == 0 && output && output->IsType("rect")) {
    gfxrect r;
    const kresult got = PopUpdateRect(&r);
    // The caller gets the rectangle object and not the result code, so an empty queue shows as a
    // rectangle of four zeros.
    if (got != K_OK) r = gfxrect(0, 0, 0, 0);
    output->SetMemberInt("Left", r.left);
    output->SetMemberInt("Top", r.top);
    output->SetMemberInt("Right", r.right);
    output->SetMemberInt("Bottom", r.bottom);
    return output;
  }
  return base::CallMethod(process, method, input, output);
}

// ---- status and pointer -------------------------------------------------------------------------------

kresult gui::GetStatusText(kstring* out) {
  // Builds the line from parts: the pointer, the named path of hovered gadgets, then either the
  // custom text or the drag position. With the pointer at 12, 34 it starts "M=(12/34) ". A null
  // out still refreshes status_pointer.
  if (out) out->Clear();
  status_pointer.Clear();
  status_pointer.AppendInt(mouse.x);
  status_pointer.Append("/");
  status_pointer.AppendInt(mouse.y);
  if (!out) return K_OK;
  out->Append("M=(");
  out->Append(status_pointer.GetText());
  out->Append(") ");
  if (hover.Count() > 0) {
    status_path.Clear();
    // The hover list runs deepest first, so walking it backwards writes the path from the outside
    // in: a list of "ok", an unnamed gadget and "dialog" gives "dialog.ok". Gadgets without text
    // are skipped before the dot is added, so no empty step appears.
    for (int32_t i = hover.Count() - 1; i >= 0; i--) {
      gadget* g = hover.At(i);
      if (!g->HasText()) continue;
      if (status_path.HasText()) status_path.Append(".");
      status_path.Append(g->GetText());
    }
    out->Append("G=(");
    out->Append(status_path.GetText());
    out->Append(") ");
  }
  // A custom text takes the place of the drag position; the two never appear together.
  if (status_custom.HasText()) {
    out->Append(status_custom.GetText());
    return K_OK;
  }
  status_position.Clear();
  if (dragging) {
    // Measured from the capture rectangle's corner: a pointer at x 120 with the capture's left at
    // 100 shows 20.
    status_position.AppendInt(mouse.x - capture.left);
    status_position.Append("/");
    status_position.AppendInt(mouse.y - capture.top);
    out->Append("(");
    out->Append(status_position.GetText());
    out->Append(")");
  }
  return K_OK;
}

kresult gui::ClearStatusText() {
  status_pointer.Clear();
  status_path.Clear();
  status_position.Clear();
  status_custom.Clear();
  return K_OK;
}

gadget* gui::GetGadgetUnderMouse() { return hover.At(0); }

kresult gui::GetMousePosition(gfxpoint* out) {
  if (!out) return K_BADARG;
  *out = gfxpoint(mouse.x - capture.left, mouse.y - capture.top);
  return K_OK;
}

kresult gui::GetCaptureSize(gfxpoint* out) {
  if (!out) return K_BADARG;
  *out = gfxpoint(capture.Width(), capture.Height());
  return K_OK;
}

// The null test matters: with nothing pressed, a null argument would otherwise compare equal.
bool gui::IsCaptured(gadget* g) { return g && g == pressed; }

void gui::ShowMousePointer(bool on) { show_pointer = on; }

// ---- focus --------------------------------------------------------------------------------------------

kresult gui::SetInputFocus(bool on, gadget* g) {
  // Switching off ignores the gadget argument and takes the input focus from whoever holds it.
  if (!on) {
    input_focus_ref.Release();
    return K_OK;
  }
  if (!g || !g->IsType("gadget")) return K_BADARG;
  return input_focus_ref.Attach(g, "inputfocus") == K_OK ? K_OK : K_BADARG;
}

gadget* gui::GetInputFocus(gadget* g) {
  gadget* holder = gadget_in(input_focus_ref);
  if (g) return g == holder ? g : nullptr;
  return holder;
}

kresult gui::ClearFocus() {
  gadget* had = gadget_in(focus_ref);
  if (!had) {
    // The reference may still hold something that is not a gadget, so it is released even though
    // there is no focus to report.
    focus_ref.Release();
    return K_FAIL;
  }
  a_ref hold(A_REF_HERE);  // the redraw below must not find it deleted
  hold.Attach(had, "unfocused");
  // Released before the redraw is asked for, so HasFocus already answers false if the gadget looks
  // while it is invalidated.
  focus_ref.Release();
  had->Invalidate(this);
  return K_OK;
}

kresult gui::SetFocus(gadget* g) {
  // Setting the focus where it already is must not release it and redraw the gadget twice.
  if (g && g == gadget_in(focus_ref)) return K_OK;
  // The old focus goes before the new gadget is checked. A null or non-highlightable gadget
  // therefore leaves the screen without a focus, and the answer is K_BADARG.
  ClearFocus();
  if (!g || !g->IsType("gadget") || !g->IsHighlightable()) return K_BADARG;
  if (focus_ref.Attach(g, "focus") != K_OK) return K_BADARG;
  return g->Invalidate(this);
}

bool gui::HasFocus(gadget* g) { return g && g == gadget_in(focus_ref); }

gadget* gui::GetFocus() { return gadget_in(focus_ref); }

gadget* gui::GetControlGadget() { return gadget_in(control_ref); }

kresult gui::SetControlGadget(gadget* g) {
  // Let go first, so a failed attach leaves no control gadget rather than the previous one.
  control_ref.Release();
  if (!g) return K_OK;
  return control_ref.Attach(g, "gui_ctrl");
}

// ---- keys ---------------------------------------------------------------------------------------------

void gui::SetKeyDown(int32_t code, bool down) {
  // Relaxed order is enough because each entry stands alone: readers draw no conclusion from one
  // key about another or about other data.
  if (code >= 0 && code < kGuiKeyCount) keys_down[code].store(down ? 1 : 0, std::memory_order_relaxed);
}

// Takes the window system's reading as the new truth for every code, both in held_before and in
// the key-down table.
void gui::NoteKeysHeldNow() {
  bool down[kGuiKeyCount] = {};
  uint64_t serial = 0;
  // When the screen cannot ask, the table, the held marks and keys_noted_at all stay as they were.
  if (ReadKeysDown(down, &serial) != K_OK) return;
  keys_noted_at = serial;
  for (int32_t code = 0; code < kGuiKeyCount; code++) {
    held_before[code] = down[code];
    // The table follows: a release that went to another window leaves no key down here.
    SetKeyDown(code, down[code]);
  }
}

void gui::SetModifierKeys(bool shift, bool ctrl, bool alt) {
  // Keeps the three entries from changing in the middle of a dispatch. Readers of IsKeyDown take
  // no lock and may still see one modifier updated before the next.
  scopedlock lock(&gui_lock);
  SetKeyDown(GE_KB_SHIFT, shift);
  SetKeyDown(GE_KB_CONTROL, ctrl);
  SetKeyDown(GE_KB_MENU, alt);
}

bool gui::IsShiftDown() { return IsKeyDown(GE_KB_SHIFT); }
bool gui::IsAltDown() { return IsKeyDown(GE_KB_MENU); }
bool gui::IsCtrlDown() { return IsKeyDown(GE_KB_CONTROL); }

// Clears the pressed flag but not the pressed gadget, which only SetPressed changes. The press
// counts and the held-before marks also survive.
void gui::ResetInputState() {
  pressed_flag = false;
  for (std::atomic<uint8_t>& k : keys_down) k.store(0, std::memory_order_relaxed);
  input_focus_ref.Release();
}

// ---- small operations ---------------------------------------------------------------------------------

kresult gui::SetEventFlag() { return K_OK; }
void gui::SetSpareFlag() {}

kresult gui::RelayoutApplication() {
  if (!app) return K_FAIL;
  // Layout comes first and the whole screen is then damaged; the painting itself waits for the
  // next redraw pass.
  app->Layout(this);
  DamageAll();
  return K_OK;
}

kresult gui::OpenWindow() { return K_UNSUPPORTED; }
void gui::OnWindowClosed() {}
// Switching on only files a request, which the back-end collects with TakeMaximizeRequest;
// IsMaximized changes when the back-end reports the real state through NoteWindowState. Switching
// off changes the flag directly.
void gui::SetMaximized(bool on) {
  if (on)
    maximize_request = true;
  else
    maximized = false;
}
bool gui::IsMaximized() { return maximized; }
void gui::SetMinimized(bool on) { minimized = on; }
bool gui::IsMinimized() { return minimized; }
bool gui::HasWindowTitle() { return true; }
kresult gui::SetTitle(const char* text) { return title.SetText(text ? text : ""); }

kresult gui::SetMousePointer(sprite* pointer) {
  a_ref* r = FindMember("MousePointer");
  if (!r || !pointer || !pointer->IsType("sprite")) return K_NOTFOUND;
  return r->Attach(pointer, "MousePointer");
}

kresult gui::SetApplication(gadget* g) {
  if (!g) return K_BADARG;
  if (app_ref.Attach(g, "GUIApp") != K_OK) return K_BADARG;
  // Set only after the attach succeeded, so app never names a gadget that app_ref does not hold.
  app = g;
  // The application is the screen's child surface, so that its tree finds the screen as its gui and
  // its pixel target.
  array* children = ChildrenArray();
  // Setting the same application again must not list it as a child twice, hence the search first.
  if (children && !children->FindRef(g) && AppendChild(g) != K_OK) return K_FAIL;
  return K_OK;
}

// ---- update rectangles --------------------------------------------------------------------------------

kresult gui::QueueUpdateRect(const gfxrect* rect) {
  if (!rect || !rect->IsValid()) return K_BADARG;
  // What the pass paints reaches the queue as its damaged areas, not piece by piece.
  if (painting_) return K_OK;
  scopedlock lock;
  // One lock covers the spare list, the copy into presented_ and the queue, so a back-end taking
  // rectangles on its own thread never meets a half-made entry.
  update_rects.Lock(&lock);
  auto* copy = static_cast<gfxrect*>(spare_rects_.RemoveLast());
  if (copy)
    copy->AssignFrom(*rect);
  else
    copy = new (std::nothrow) gfxrect(*rect);
  if (!copy) return K_NOMEM;
  // What the window is given is kept, so that an area that did not change is never queued again.
  const int32_t w = Width(), h = Height();
  // The pixels are recorded only while presented_ has the screen's present size; otherwise the
  // rectangle is queued without touching it.
  if (presented_.pixels && presented_.width == w && presented_.height == h && image.pixels) {
    // Clipped to the screen so that no row is read or written outside its pixels: on a screen 800
    // wide, a rectangle from -10 to 50 copies columns 0 to 49.
    const int32_t x1 = std::max(rect->left, 0), x2 = std::min(rect->right, w);
    const int32_t y1 = std::max(rect->top, 0), y2 = std::min(rect->bottom, h);
    for (int32_t y = y1; y < y2 && x1 < x2; y++)
      std::memcpy(presented_.Row(y) + x1, image.Row(y) + x1, sizeof(argb) * static_cast<size_t>(x2 - x1));
    // Only a copy of the whole screen makes presented_ valid, since after a partial one the rest
    // of it may never have been filled.
    if (x1 == 0 && y1 == 0 && x2 == w && y2 == h) presented_valid_ = true;
  }
  return update_rects.Adopt(copy) == K_OK ? K_OK : K_NOMEM;
}

kresult gui::QueueDirtyRect() {
  // Copied first because ResetDirty wipes the member. The dirty area is reset even when nothing
  // can be queued.
  const gfxrect d = dirty;
  ResetDirty();
  if (!d.IsValid()) return K_BADARG;
  return QueueUpdateRect(&d);
}

kresult gui::PopUpdateRect(gfxrect* out) {
  if (!out) return K_BADARG;
  scopedlock lock;
  update_rects.Lock(&lock);
  auto* first = static_cast<kcounted*>(update_rects.RemoveFirst());
  if (!first) return K_EMPTY;
  auto* r = static_cast<gfxrect*>(first);
  // Copied out before the rectangle joins the spares, where the next QueueUpdateRect may overwrite
  // it.
  out->AssignFrom(*r);
  // Caps the memory kept after a burst: with 4095 spares this one is still kept, with 4096 it is
  // deleted.
  if (spare_rects_.GetCount() < kSpareRects)
    spare_rects_.Adopt(r);  // deleted by Adopt when it cannot be kept
  else
    delete r;
  return K_OK;
}

// Only marks the area; nothing reaches the update queue until QueueDirtyRect is called.
void gui::InvalidateAll() { dirty = bounds; }

// ---- redraw and hover lists ---------------------------------------------------------------------------

kresult gui::AppendRedraw(gadget* g) {
  if (!g) return K_BADARG;
  // A gadget that asks several times before the pass is listed, and so laid out, once.
  if (redraw.Contains(g)) return K_OK;
  return redraw.Add(g, "redraw");
}

kresult gui::RemoveRedraw(gadget* g) {
  return g ? redraw.Remove(g) : K_NOTFOUND;
}

void gui::ClearRedrawList() {
  redraw.Clear();
}

kresult gui::RebuildHoverList(gadget* root, gfxpoint point) {
  // Cleared before the root is checked, so a null root leaves an empty list and not the gadgets of
  // an earlier point.
  ClearHoverList();
  if (!root) return K_BADARG;
  // The gadgets and their references are collected in one walk, which keeps the two lists matched
  // entry for entry.
  return root->CollectAtPoint(point, hover.Objects(), hover.References());
}

void gui::ClearHoverList() {
  hover.Clear();
}

// ---- pressing and releasing ---------------------------------------------------------------------------

kresult gui::SetPressed(gadget* g) {
  // The plain pointer is cleared before its reference goes and set only after a new one holds, so
  // pressed never outlives what keeps it alive. After a failed attach nothing is pressed.
  pressed = nullptr;
  pressed_ref.Release();
  if (!g) return K_OK;
  const kresult r = pressed_ref.Attach(g, "pressed");
  if (r == K_OK) pressed = g;
  return r;
}

kresult gui::EndDrag(guievent_record*, bool gadget_owns) {
  // ReleaseMouse reads this flag: when the gadget owns the drag, the search for a drop target is
  // skipped.
  gadget_owned_drag = gadget_owns;
  return ReleaseMouse();
}

gadget* gui::FindDropTarget(object* dragged, bool deliver) {
  drop_targets.Clear();
  if (!app || !dragged) return nullptr;
  app->CollectAtPoint(mouse, drop_targets.Objects(), drop_targets.References());
  // The first gadget that accepts wins. Read-only gadgets, those without a "Peer" and those whose
  // peer is the dragged object itself are passed over, so nothing is dropped onto itself.
  for (gadget* t : drop_targets) {
    if (t->TestFlags(FBIT_READONLY)) continue;
    object* peer = t->GetMember("Peer");
    if (!peer || peer == dragged) continue;
    // The peer is asked first and the gadget only when the peer refuses; whichever accepted then
    // receives the Input.
    object* taker = peer->QueryInput(dragged) == K_OK ? peer : t->QueryInput(dragged) == K_OK ? t : nullptr;
    if (!taker) continue;
    if (deliver) {
      a_ref held(A_REF_HERE);
      // The reference holds whatever Input returns and lets it go at the end of the block.
      if (object* got = taker->Input(dragged)) held.Attach(got, "i");
      t->Invalidate(this);
    }
    return t;
  }
  return nullptr;
}

kresult gui::EndToolDrag() {
  dragging = false;
  auto* tool = tool_ref.IsAttached() ? dynamic_cast<dragtool*>(tool_ref.member) : nullptr;
  if (!tool) return K_BADARG;
  a_ref hold(A_REF_HERE);  // the tool lives through its hand-over
  hold.Attach(tool, "tool");
  // Handed over before the reset below, so the gadget still sees the start and current points the
  // drag left behind.
  if (tool->drag_gadget && tool->gadget_ref.IsAttached()) tool->drag_gadget->Input(tool);
  tool->gadget_ref.Release();
  tool->drag_gadget = nullptr;
  tool->start = gfxpoint(-1, -1);
  tool->current = gfxpoint(-1, -1);
  tool_ref.Release();
  return K_OK;
}

kresult gui::ReleaseMouse() {
  // Must be read before dragging is cleared below; a plain click without a drag leaves drag_ended
  // alone.
  if (dragging) drag_ended = true;
  set_pointer_by_name(this, "MousePointerNormal");
  // A tool drag ends here: the pressed gadget gets no button release and no drop target is looked
  // for.
  if (tool_ref.IsAttached()) {
    EndToolDrag();
    dragging = false;
    HideDragObject();
    return K_OK;
  }
  // Cleared before OnMouse runs, so the gadget's handler finds the drag already over.
  dragging = false;
  a_ref hold(A_REF_HERE);  // the pressed gadget lives through its release
  if (pressed) {
    hold.Attach(pressed, "pressed");
    guievent_record up(GE_MOUSE_UP, mouse.x, mouse.y, 0);
    pressed->OnMouse(this, &up);
  }
  // Tests pressed again because the handler above may have changed it through SetPressed.
  if (!gadget_owned_drag && pressed) {
    if (object* dragged = pressed->GetMember("Peer")) FindDropTarget(dragged, true);
  }
  // The answer is that of hiding the drag object, so K_BADARG here can mean just that there is no
  // "DragObject" sprite, although the release was carried out.
  return HideDragObject();
}

kresult gui::SetDragTool(dragtool* tool) {
  if (!tool) {
    tool_ref.Release();
    return K_OK;
  }
  return tool_ref.Attach(tool, "dragtool");
}

kresult gui::HideDragObject() {
  object* m = GetMember("DragObject");
  auto* drag = m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
  if (!drag) return K_BADARG;
  if (drag->AllocatePixels(8, 8) != K_OK) return K_NOMEM;
  drag->Clear();
  drag->drawn = false;
  return K_OK;
}

// ---- registration -------------------------------------------------------------------------------------

int64_t gui_tooltip_delay() {
  object* m = gui_record ? gui_record->GetMember("tooltipdelay") : nullptr;
  // Without a value the default of 1000 applies. A text is read as a decimal number: "250" gives
  // 250, and one that does not start with a number gives 0.
  if (!m || !m->HasText()) return kTooltipDelayDefault;
  return std::strtoll(m->GetText(), nullptr, 10);
}

// Answers null when memory runs out instead of throwing.
object* create_gui() { return new (std::nothrow) gui(); }

kresult register_gui_class() {
  a_class* app_class = find_class("guiapp");
  if (!app_class) return K_FAIL;  // the screen's application must be registered first
  if (!find_class("tooltipdelay")) register_class("tooltipdelay", "int", nullptr);
  a_class* c = register_class("gui", "bitmap", create_gui);
  if (!c) return K_FAIL;
  gui_record = c;
  c->AddProperty("guiapp", "GUIApp", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "MousePointer", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "DragObject", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "ToolTip", 0, nullptr, false, false, false);
  c->AddProperty("sprite", "Sprites", 1, nullptr, false, false, false);
  a_ref* delay = nullptr;
  // AddProperty hands back the static member's reference through delay, and the default is written
  // only when that member really exists.
  if (c->AddProperty("tooltipdelay", "tooltipdelay", 0, &delay, true, false, false) && delay && delay->member)
    delay->member->SetInt(kTooltipDelayDefault);
  // "Run" waits for the window's first event: it runs on a thread of its own, not the kernel's.
  c->AddHelperThread("Run", true);
  if (a_classmember* m = c->AddMethod("object", "Run", "object", "input", false)) m->parallel.SetText("Run");
  c->AddMethod("object", "Stop", "object", "input", false);
  c->AddMethod("object", "QueueEvent", "guievent", "event", false);
  c->AddMethod("rect", "GetUpdateRect", "object", "input", false);
  // "guiapp" gets a "Run" taking a "gui" only if it has none yet, so an existing one is not
  // doubled.
  if (app_class->FindMethodByTypes("Run", "object", "gui", true) == nullptr) {
    app_class->AddHelperThread("Run", true);
    if (a_classmember* m = app_class->AddMethod("object", "Run", "gui", "gui", false)) m->parallel.SetText("Run");
  }
  return K_OK;
}
