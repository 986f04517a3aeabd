// gui: the window-independent screen. A bitmap of the window's client size that the application gadget
// and its tree draw into; it keeps the gadgets' shared input state (pointer, hover list, focus, text-input
// focus, capture, key-down table), the list of gadgets to redraw and the queue of changed rectangles that
// a window back-end copies to its window. Back-ends derive from it; gadget code only ever sees a gui.
//
// What a window back-end does (it derives from gui and overrides the window slots):
// - OpenWindow(): called by Run once the application is attached and skinned. Opens the window (or
//   posts its loop to the main thread, kernel::PostToMainThread) and answers at once: K_OK, or an error
//   (K_UNSUPPORTED: no window) that Run returns after Stop.
// - A loop that finds later, on its own thread, that its window cannot be opened calls
//   ReportWindowFailure(code): Run stops waiting for the first event and returns that code (after Stop).
// - Its loop hands every event to HandleWindowEvent (the first one ends Run's wait with K_OK), then takes
//   the queued rectangles with PopUpdateRect until it answers K_EMPTY and copies each, clipped to the screen,
//   from the screen's pixels to the window ("presenting"; a back-end's own operation, not a slot). It
//   runs while IsRunning(), then destroys its window and calls OnWindowClosed.
// - Its timer applies the maximize request (TakeMaximizeRequest) and records the window's real state
//   with NoteWindowState; the window questions go to the application (guiapp::GetDefaultMetric), the
//   title is GetWindowTitle().
// Run waits at most FirstEventWait() milliseconds (20 s) for the first event, then answers K_TIMEOUT.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kheldlist.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"

class dragtool;
class gui;
class gadget;
class sprite;

// What the screen asks of the application gadget in its member "GUIApp" beyond what every gadget
// answers. guiapp implements it: the screen sits below the application classes and knows them only
// through this.
class gui_application {
 public:
  // Loads the skin (the path, else the default) and applies it to the tree.
  [[nodiscard]] virtual kresult LoadSkin(const char* path) = 0;
  // The version text, which is the window's title.
  virtual const char* GetVersionText() = 0;
  // The window is asked to close. True when the application holds the close back (to ask its user
  // first) and settles it later through gui::EndHeldClose; false lets the close go ahead.
  virtual bool HoldClose(gui* g) {
    (void)g;
    return false;
  }
  // The display went away: nothing can be shown or asked any more, and the program ends. What the
  // user would lose is kept now, on the calling thread (the window loop's, under the gui lock), without
  // asking and without waiting for anything the window would show.
  virtual void OnDisplayLost(gui* g) { (void)g; }

 protected:
  ~gui_application() = default;
};

// Told when a screen goes away (from its destructor), so that nothing asks it anything afterwards; the
// slide maps' workers, for one, ask their host screen whether it has a window. Listeners subscribe and
// unsubscribe themselves, on any thread; the notice runs under the list's lock, so a listener that has
// unsubscribed is never told again.
class gui_close_listener {
 public:
  virtual void OnScreenClosing(gui* g) = 0;

 protected:
  ~gui_close_listener() = default;
};
void subscribe_screen_close(gui_close_listener* listener);
void unsubscribe_screen_close(gui_close_listener* listener);

// Key codes 0 to 46 have an entry in the key-down table.
constexpr int32_t kGuiKeyCount = 47;
// The program's status when the window could not be opened, and when it was closed from its frame
// (the back-ends' own ways out; the close event ends it with 0).
constexpr int32_t kGuiNoWindowExit = -3;
constexpr int32_t kGuiFrameClosedExit = -1;
// The program's status when its display went away while it ran: as when there was none at the start.
constexpr int32_t kGuiDisplayLostExit = kGuiNoWindowExit;
// The default of the static "tooltipdelay", in milliseconds.
constexpr int32_t kTooltipDelayDefault = 1000;

class gui : public bitmap {
 public:
  using base = bitmap;
  gui();
  ~gui() override;
  // The threads that ask this screen (slide maps asking for its window) forget it while it is whole.
  void BeforeDelete() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;

  // Slots after bitmap's, in order.
  virtual kresult GetStatusText(kstring* out);
  virtual kresult ClearStatusText();
  virtual gadget* GetGadgetUnderMouse();
  // The pointer position minus the capture rectangle's left and top; K_OK.
  virtual kresult GetMousePosition(gfxpoint* out);
  virtual kresult GetCaptureSize(gfxpoint* out);
  virtual bool IsCaptured(gadget* g);
  virtual void ShowMousePointer(bool on);
  // off: releases the input focus, K_OK; on: the gadget must be a "gadget" (K_BADARG), attached (K_BADARG on
  // failure).
  virtual kresult SetInputFocus(bool on, gadget* g);
  // With a gadget: that gadget when it holds the input focus, else null; without: the holder or null.
  virtual gadget* GetInputFocus(gadget* g);
  // Sets the gadget-owned-drag flag to the argument and runs the release step.
  virtual kresult EndDrag(guievent_record* event, bool gadget_owns);
  virtual kresult SetEventFlag();
  virtual kresult RelayoutApplication();
  virtual void SetSpareFlag();
  virtual bool IsShiftDown();
  virtual bool IsAltDown();
  virtual bool IsCtrlDown();
  virtual gadget* GetControlGadget();
  virtual kresult ClearFocus();
  virtual kresult SetFocus(gadget* g);
  virtual bool HasFocus(gadget* g);
  virtual gadget* GetFocus();
  virtual bool ShowToolTip();
  virtual kresult SetControlGadget(gadget* g);
  [[nodiscard]] virtual kresult OpenWindow();
  virtual void OnWindowClosed();
  virtual void SetMaximized(bool on);
  virtual bool IsMaximized();
  virtual void SetMinimized(bool on);
  virtual bool IsMinimized();
  virtual bool HasWindowTitle();
  virtual kresult SetTitle(const char* text);
  // Dialogs: K_OK when the user chose, K_FAIL when cancelled or when the screen has no such dialog (the
  // base).
  [[nodiscard]] virtual kresult ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                                   kstring* out);
  virtual bool HasOpenFileDialog();
  [[nodiscard]] virtual kresult ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                                   kstring* out);
  virtual bool HasSaveFileDialog();
  virtual bool HasColourChooser();
  // The colour goes in as 0xAARRGGBB and comes out as the bytes B, G, R, A, the alpha unchanged.
  virtual kresult ChooseColour(const char* title, argb colour, uint8_t out[4]);
  virtual bool SpareQuery1();
  virtual kresult SpareOp1();
  virtual kresult SpareOp2();
  virtual kresult SpareOp3();
  virtual bool SpareQuery2();
  virtual bool SpareQuery3();
  virtual bool SpareQuery4();
  // The keys of the key-down table that the window system has down now, whichever window saw them go
  // down (down[code] set for each, the others cleared): K_OK, or K_UNSUPPORTED when the screen cannot
  // ask (the base, which has no window system). *serial (when given) is the window system's number
  // of the moment of the reading, as key events carry it (guievent_record::window_serial), or 0.
  // The window's thread.
  [[nodiscard]] virtual kresult ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial = nullptr);

  // Not virtual.
  // Attaches the application of "GUIApp", skins it, opens the window and waits for the first event:
  // K_OK; K_FAIL when started before or a member is missing or of the wrong class, or the attach fails;
  // the window's error (after Stop); K_TIMEOUT when no event came in time.
  kresult Run();
  // The back-end's report that its window could not be opened (a failure code; K_OK is taken as K_FAIL).
  void ReportWindowFailure(kresult code) { window_failure.store(code != K_OK ? code : K_FAIL); }
  kresult WindowFailure() const { return window_failure.load(); }
  // How long Run waits for the first event, in milliseconds (tests shorten it).
  int32_t FirstEventWait() const { return first_event_wait_ms; }
  void SetFirstEventWait(int32_t ms) { first_event_wait_ms = ms > 0 ? ms : 1; }
  // The back-end's timer: the maximize request, cleared as it is taken; and the window's real state.
  bool TakeMaximizeRequest() { return maximize_request.exchange(false); }
  void NoteWindowState(bool is_maximized, bool is_minimized) {
    maximized = is_maximized;
    minimized = is_minimized;
  }
  // The application's version text, or "qx7grafish user interphase" without a "guiapp" in "GUIApp".
  const char* GetWindowTitle();
  // The class of the application in "GUIApp" (the window's class for the window manager), else the
  // screen's own class.
  const char* GetApplicationClass();
  const char* GetTitle() const { return title.GetText(); }
  // Attaches the sprite to "MousePointer": K_OK, or K_NOTFOUND when the member is missing, the argument null
  // or not a "sprite".
  kresult SetMousePointer(sprite* pointer);
  // The custom status text, with which GetStatusText ends the status line (sliders set it).
  void SetCustomStatusText(const char* text) { status_custom.SetText(text ? text : ""); }
  const char* GetCustomStatusText() const { return status_custom.GetText(); }
  // The application gadget (the "GUIApp" member once it holds one), or null.
  gadget* GetApplication() const { return app; }
  // Makes the gadget the application this screen's dispatch and hover list start from: K_OK, or K_BADARG.
  kresult SetApplication(gadget* g);

  // Update rectangles (taken by the back-end). QueueUpdateRect: K_BADARG for a null or empty
  // rectangle, K_NOMEM when memory runs out. QueueDirtyRect: the dirty rectangle, then reset (K_BADARG
  // when it is empty). PopUpdateRect: the first queued rectangle into out: K_OK, K_EMPTY when none,
  // K_BADARG for a null out.
  kresult QueueUpdateRect(const gfxrect* rect);
  kresult QueueDirtyRect();
  kresult PopUpdateRect(gfxrect* out);
  // True while rectangles wait in the update queue (any thread: looks under the queue's lock).
  bool HasQueuedUpdates() {
    klist::hold lock(&update_rects);
    return update_rects.GetCount() > 0;
  }
  // The dirty rectangle becomes the whole screen.
  void InvalidateAll();

  // ---- the paint path (i_gui_paint.cpp) ----
  // Events and setters only mark damage; the redraw pass at the end of each dispatch lays out the
  // gadgets on the redraw list, then paints every damaged rectangle from the application down (parents'
  // backgrounds first) into a scratch image and copies only those rectangles to the screen. Pixels
  // outside a damaged rectangle are never touched, so what the screen shows is always a full repaint.
  // An area of the screen (screen coordinates, clipped to it) to be painted in the next pass. Any
  // thread; areas asked for while the pass paints are painted in a further round of the same pass.
  void Damage(const gfxrect& area);
  void DamageAll();
  bool HasDamage();
  // True while the pass paints (gadgets then paint into the scratch image).
  bool InPaintPass() const { return painting_; }
  // True while the pass paints an area that holds all of r: a redraw asked for there is moot.
  bool PaintingCovers(const gfxrect& r) const {
    return painting_ && paint_area_.left <= r.left && paint_area_.top <= r.top && r.right <= paint_area_.right &&
           r.bottom <= paint_area_.bottom;
  }
  // Lays out the listed gadgets (their areas damaged), then paints the damage: K_OK.
  kresult RedrawPass();
  // A full repaint of the tree as the pass paints it, with the sprites now on the screen over it, into
  // out (the screen's size); the screen itself is not touched: K_OK, or K_NOMEM,
  // K_BADARG.
  kresult RepaintAllInto(pixelimage* out);
  // Passes that painted something (for tests that wait for the screen to settle).
  uint64_t PassCount() const { return passes_.load(); }
  // What a back-end calls once a Present has put everything queued into its window.
  void NotePresented() { presents_.fetch_add(1); }
  uint64_t PresentCount() const { return presents_.load(); }
  // Changed screen areas (sprites placed or removed, painted rectangles) go to the update queue at the
  // end of the dispatch, each cut to the pixels that differ from what was queued before: a screen that
  // did not change queues nothing.
  void NoteChanged(const gfxrect& area);
  void FlushChanged();
  // The debug check: with it on, a dispatch whose event handling changes the screen (anything painted
  // outside the redraw pass) is counted and reported. On when QX7_PAINT_CHECK is set in the
  // environment, and on every test screen.
  void SetPaintCheck(bool on) { paint_check_ = on; }
  bool PaintCheck() const { return paint_check_; }
  int32_t PaintViolations() const { return paint_violations_; }
  std::string FirstPaintViolation() const { return first_violation_; }

  // The redraw list: gadgets that asked to be redrawn, each held by a reference while listed, so a
  // gadget removed in the meantime is never drawn from a dangling pointer.
  const klist& RedrawList() const { return redraw.List(); }
  kresult AppendRedraw(gadget* g);
  kresult RemoveRedraw(gadget* g);
  void ClearRedrawList();
  // The redraw pass (RedrawPass).
  kresult DrawRedrawList();

  // Hover list: the gadgets under the point of the root, deepest first, each with a "stashed"
  // reference. Rebuilt together with its references.
  kresult RebuildHoverList(gadget* root, gfxpoint point);
  void ClearHoverList();
  // The hover list kept since a press loses the gadgets that are no longer under the point.
  void KeepHoveredAt(gfxpoint at);
  // The press of Home, End, Page Up or Page Down to the innermost pane under the pointer (other presses
  // are only noted).
  void DeliverPaneKey(guievent_record* event);
  const klist& HoverList() const { return hover.List(); }

  // Pointer and keys as the dispatcher records them.
  void SetPointerPosition(int32_t x, int32_t y) { mouse = gfxpoint(x, y); }
  const gfxpoint& PointerPosition() const { return mouse; }
  const gfxrect& CaptureRect() const { return capture; }
  void SetCaptureRect(const gfxrect& r) { capture = r; }
  // Codes outside 0 to 46 leave the table unchanged.
  void SetKeyDown(int32_t code, bool down);
  // The window system's modifier state, as a back-end reads it with a pointer event: the Shift, Ctrl
  // and Alt entries of the key-down table follow it. Takes the gui lock.
  void SetModifierKeys(bool shift, bool ctrl, bool alt);
  // Any thread: each entry is read and written on its own (a look never waits for the dispatch).
  bool IsKeyDown(int32_t code) const {
    return code >= 0 && code < kGuiKeyCount && keys_down[code].load(std::memory_order_relaxed) != 0;
  }
  // The presses the dispatcher has seen (a key-down of a key whose entry was up: a repeat, with the
  // key still down, is no new press) are numbered from 1: the number of the last press, and of the last
  // press of the code (0 when it has not been pressed). A release whose key's last press numbers no
  // more than a count taken earlier began before then, in this window or in another (a dialog's).
  // GUI thread (under the gui lock).
  uint64_t KeyPressCount() const { return key_presses; }
  uint64_t LastKeyPress(int32_t code) const {
    return code >= 0 && code < kGuiKeyCount ? last_key_press[code] : 0;
  }
  // The keys the window system has down now (ReadKeysDown) are held from before: a press of one
  // went down before now, perhaps in another window (a chooser's), so its repeats are no new press, and
  // under X, where a repeat may come as a release and a press, a release while the window system
  // still has the key down is no release (nothing is delivered). Their entries in the table follow
  // the window system. Nothing happens when the screen cannot ask. GUI thread (under the gui lock).
  void NoteKeysHeldNow();
  bool IsKeyHeldFromBefore(int32_t code) const { return code >= 0 && code < kGuiKeyCount && held_before[code]; }
  // While a key is held from before, each dispatch asks the window system again: a key it has up is
  // held no longer, and its entry is cleared (its release may have gone to another window, under
  // the pointer then). So the next press of it is a press.
  void LetGoKeysUpNow();
  // Pressed clear, key-down table emptied, input focus released.
  void ResetInputState();

  // The pressed (captured) gadget, and the drag state the release step reads.
  gadget* GetPressed() const { return pressed; }
  kresult SetPressed(gadget* g);
  bool IsDragging() const { return dragging; }
  void SetDragging(bool on) { dragging = on; }
  bool DragEnded() const { return drag_ended; }
  bool IsGadgetOwnedDrag() const { return gadget_owned_drag; }
  bool IsPressedFlag() const { return pressed_flag; }
  void SetPressedFlag(bool on) { pressed_flag = on; }
  bool ShowsPointer() const { return show_pointer; }
  // True when the pointer sprite at the pointer's place covers a pixel of the screen.
  bool PointerTouchesScreen();
  bool IsToolTipShown() const { return tooltip_shown; }
  // Tooltips held back while a question is up, so that none covers its answers: each hold (true) is
  // let go (false) once; ShowToolTip shows none while any is held.
  void HoldToolTips(bool on) { tooltip_holds = on ? tooltip_holds + 1 : (tooltip_holds > 0 ? tooltip_holds - 1 : 0); }
  bool AreToolTipsHeld() const { return tooltip_holds > 0; }
  mutex& GuiLock() { return gui_lock; }

  // The release step: ends a drag, sends the pressed gadget its button release and hands the dragged
  // peer to the drop target under the pointer.
  kresult ReleaseMouse();
  // The drag object: removed from the screen and emptied to 8 × 8 transparent pixels.
  kresult HideDragObject();
  // Ends a drag-tool drag: the tool's gadget receives the tool through its Input, then the tool lets
  // go of the gadget and its points become (-1, -1): K_OK, or K_BADARG without a tool.
  kresult EndToolDrag();
  // Makes the tool the drag tool in use (null lets it go): the attach result.
  kresult SetDragTool(dragtool* tool);

  // Dispatch (i_gui_dispatch.cpp). HandleWindowEvent is the back-ends' entry: one event through
  // DispatchEvent under the gui lock; always K_OK.
  kresult HandleWindowEvent(guievent_record* event);
  kresult DispatchEvent(guievent_record* event);
  // Appends a copy to the pending-event queue, which the dispatcher merges moves, ticks, size changes
  // and wheel runs with: K_OK, K_BADARG for null, K_NOMEM.
  kresult QueueEvent(const guievent_record* event);
  int32_t PendingEventCount() { return pending_events.GetCount(); }
  // Offers the event to the input-focus string box, then to each listed gadget deepest first: K_OK when
  // one took it, K_FAIL when none did.
  kresult DeliverEvent(klist* gadgets, guievent_record* event);
  // An untaken button press: takes the first draggable gadget under the pointer (or starts a tool
  // drag) and prepares its drag: K_OK when a drag started, K_FAIL or K_BADARG when not.
  kresult CaptureMouse(guievent_record* event);
  // An event while dragging: moves the tool, the gadget or the drag-and-drop pointer.
  kresult TrackDrag(guievent_record* event);
  kresult BeginToolDrag(guievent_record* event, gadget* g, dragtool* tool);
  // Clamps the event's position into the capture rectangle (written back) and keeps it as the pointer.
  void StoreMousePosition(guievent_record* event);
  // The focus goes to the outermost hovered gadget that is its own redraw root: K_OK, or K_NOTFOUND.
  kresult FocusHoveredGadget();
  // Writes "minimized" and "maximized" to the application's preferences when they changed: K_OK.
  kresult SyncWindowState();
  // Ends the screen: OnWindowClosed, the application let go, stopping set; K_OK.
  kresult Stop();
  bool IsRunning();
  // A window loop that could not make its window: the reason is printed, the failure reported (15,
  // no window) so that Run returns at once, and the screen and the kernel stop with the program's
  // status kGuiNoWindowExit: the program ends by its orderly path. Nothing here ends the process.
  void WindowFailed(const char* reason);
  // The close from the window frame (a back-end's own way out): the screen and the kernel stop as
  // after the close event, and the program's status becomes `exit_status`.
  void CloseFromFrame(int32_t exit_status);
  // A back-end's report that its display has gone away (the connection to the server broke): the
  // application keeps what its user would lose (gui_application::OnDisplayLost; a close held for a
  // question is dropped, as nobody can answer it), then the screen and the kernel stop with the
  // program's status kGuiDisplayLostExit, and the program ends by its orderly path. Nothing is done
  // once the screen has stopped (the program ends already) or after the first report.
  void DisplayLost();
  // A back-end's window is asked to close: the close event (from_frame false) or the frame's own way
  // out with its program status. The application may hold it (gui_application::HoldClose); what it
  // shows then is painted at once. True when the close is held: the screen goes on, and the
  // back-end carries on as without the request.
  bool HoldClose(bool from_frame, int32_t exit_status);
  // The close held last goes ahead now, as it would have gone without the application (go_ahead), or
  // is dropped (the window stays): K_OK, or K_EMPTY when no close is held.
  kresult EndHeldClose(bool go_ahead);
  bool IsStarted() const { return started.load(); }
  bool IsStopping() const { return stopping.load(); }

  // Sprites (i_gui_sprites.cpp). CollectSprites lists a sprite in "Sprites" (inactive, not drawn).
  kresult CollectSprites(sprite* s);
  // Draws the sprite with its hot spot at (x, y), keeping what it covers: K_OK, or K_FAIL.
  kresult PlaceSprite(int32_t x, int32_t y, sprite* s);
  // Writes back what the sprite covered: K_OK, or K_FAIL.
  kresult RemoveSprite(sprite* s);
  kresult MoveMousePointer(int32_t x, int32_t y);
  kresult MoveToolTip(int32_t x, int32_t y);
  kresult MoveDragObject(int32_t x, int32_t y);
  kresult RedrawDragObject();
  // Every sprite off the screen (before a dispatch), and on again (after it).
  void RemoveSprites();
  void PlaceSprites();
  // The print key: the screen with its sprites saved as "screenshot.jpg" in the user's documents
  // folder (through a temporary file beside it; a later one replaces it): K_OK, K_NOTFOUND without the
  // folder, or K_FAIL.
  [[nodiscard]] kresult SaveScreenshot();

 protected:
  // Stop's work, for a caller that holds the gui lock or needs none (the destructor).
  kresult StopUnlocked();
  // The first drop target under the pointer that accepts the dragged peer, or null.
  gadget* FindDropTarget(object* dragged, bool deliver);

  kstring status_pointer, status_path, status_position, status_custom;
  kstring fallback_title;
  kstring title;
  a_ref app_ref{A_REF_HERE};
  gadget* app = nullptr;
  a_ref focus_ref{A_REF_HERE};
  a_ref input_focus_ref{A_REF_HERE};
  a_ref pressed_ref{A_REF_HERE};
  gadget* pressed = nullptr;
  a_ref control_ref{A_REF_HERE};
  a_ref tool_ref{A_REF_HERE};
  kheldlist<gadget> hover;         // the gadgets under the pointer, deepest first
  kheldlist<gadget> drop_targets;  // the gadgets under a drop
  bool pressed_flag = false;
  bool dragging = false;
  bool drag_ended = false;
  bool gadget_owned_drag = false;
  std::atomic<bool> started{false};   // Run polls it from another thread
  std::atomic<bool> stopping{false};
  std::atomic<kresult> window_failure{K_OK};
  std::atomic<bool> display_lost{false};
  int32_t first_event_wait_ms = 20000;
  bool show_pointer = true;
  bool tooltip_shown = false;
  int32_t tooltip_holds = 0;
  bool maximized = false, minimized = false;
  // A close the application holds (gui lock): how it came, and the status a frame's close ends with.
  bool close_held = false, close_held_from_frame = false;
  int32_t close_held_status = 0;
  bool written_maximized = false, written_minimized = false;
  std::atomic<bool> maximize_request{false};
  std::atomic<uint8_t> keys_down[kGuiKeyCount] = {};  // the window thread writes, any thread reads
  uint64_t key_presses = 0;
  uint64_t last_key_press[kGuiKeyCount] = {};
  bool held_before[kGuiKeyCount] = {};
  // The window system's number of NoteKeysHeldNow's reading: a key press numbered below it was made
  // before, though it may come after (queued while the program was busy), and is no new press (gui lock).
  uint64_t keys_noted_at = 0;  // NoteKeysHeldNow's keys until the window system has them up (gui lock)
  mutex gui_lock;
  gfxrect capture;
  gfxpoint mouse;
  kheldlist<gadget> redraw;  // the gadgets to lay out and paint at the next pass
  kobjlist update_rects;  // gfxrect items, under their own lock
  // Rectangles taken off the queue, kept for the next ones queued (under update_rects' lock): once the
  // queue has reached its size, queuing asks the heap for nothing.
  kobjlist spare_rects_;
  kobjlist pending_events;  // guievent_record items, under their own lock
  kheldlist<sprite> sprite_list;  // the "Sprites" array's sprites as last listed, each held so that a
                                  // sprite leaving the array is still removed

 private:
  // Tells every close listener that this screen goes away.
  void TellClosing();
  struct area {
    int32_t left, top, right, bottom;
  };
  void AddArea(std::vector<area>* list, area a);
  void PaintArea(const area& a, pixelimage* into);
  void SnapshotForCheck();
  void CheckPainting(const char* when);
  void OverlaySprites();

  mutex damage_lock_;
  std::vector<area> damage_;  // under damage_lock_
  std::vector<area> changed_;
  bool painting_ = false;
  area paint_area_{0, 0, 0, 0};  // the area being painted
  pixelimage scratch_;      // the pass paints here
  pixelimage presented_;    // what has been queued for the window so far
  bool presented_valid_ = false;
  std::atomic<uint64_t> passes_{0};
  std::atomic<uint64_t> presents_{0};
  bool paint_check_ = false;
  int32_t paint_violations_ = 0;
  std::string first_violation_;
  std::vector<argb> check_copy_;
  int32_t check_event_type_ = -1;  // the event whose handling the check watches
};

// The static "tooltipdelay" of "gui" in milliseconds (1000 unless changed; 1000 before registration).
int64_t gui_tooltip_delay();

// The file types a caller hands a dialog: the texts of an array's items, or the one text of a value.
std::vector<std::string> gui_file_types(object* types);

object* create_gui();
// "tooltipdelay" from "int", then "gui" from "bitmap" with its members and the static "tooltipdelay";
// K_OK, or K_FAIL when "gui" cannot be registered.
kresult register_gui_class();
