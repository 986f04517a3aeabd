// guifltk_window: the top-level FLTK window of the guifltk back-end, with its event and key tables,
// the kept swap buffer that rectangles go through to fl_draw_image, and the window loop. The FLTK lock
// and the display opening are in ../dialogs/guifltk_display.h.
#pragma once
#include <FL/Fl_Window.H>

#include <cstdint>
#include <string>

#include "plugin/grafix/backends/dialogs/guifltk_display.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"

// One translated event: a guievent_record's type, position and value.
struct guifltk_event {
  int32_t type = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t value = 0;
  // Pointer events: the modifier keys as the window system reports them with the event (seen by the
  // window or not); false on the others.
  bool has_modifiers = false;
  bool shift = false, ctrl = false, alt = false;
  // Key events: the serial of the X event (the last request the server had handled when it made the
  // event), 0 on the others.
  uint64_t serial = 0;
};

// What the window needs of its screen. guifltk implements it: Present dispatches the event (when
// given) and draws the queued rectangles; DrawAll draws the whole screen; CloseRequested is the
// close from the window frame, which takes the screen's orderly way out.
class guifltk_client {
 public:
  virtual ~guifltk_client() = default;
  virtual void Present(const guifltk_event* event) = 0;
  virtual void DrawAll() = 0;
  virtual void CloseRequested() = 0;
  // The window is made and about to be shown: events (its first size among them) may come from here
  // on, so a screen that presents into it keeps it now.
  virtual void WindowMade(class guifltk_window*) {}
  // True when the screen draws its own pointer (the X cursor is then hidden over the window).
  virtual bool DrawsPointer() const { return false; }
  // The application's class for WM_CLASS (null: "qx7").
  virtual const char* ApplicationClass() { return nullptr; }
};

// The key table: the event value of an FLTK key code, or 0 for a key outside it.
int32_t guifltk_key_value(int fl_key);
// The event values of the key table's keys that the X server has down now, whichever window saw them
// go down: down[value] set for each value below count, the others cleared, and *serial (when given)
// the request serial of the reading, as key events carry theirs (guifltk_event::serial). K_OK;
// K_UNSUPPORTED without FLTK's display (or after it broke), K_BADARG without an array. Takes the FLTK
// lock.
[[nodiscard]] kresult guifltk_keys_down(bool* down, int32_t count, uint64_t* serial = nullptr);

class guifltk_window : public Fl_Window {
 public:
  guifltk_window(int x, int y, int w, int h, const char* label);
  ~guifltk_window() override;

  // Null makes the window behave as a plain Fl_Window.
  void SetGui(guifltk_client* gui) { gui_ = gui; }
  guifltk_client* Gui() const { return gui_; }
  int PointerX() const { return pointer_x_; }
  int PointerY() const { return pointer_y_; }

  int handle(int event) override;
  void draw() override;

 private:
  static void CloseCallback(Fl_Widget* w, void* data);
  void Send(int32_t type, int32_t x, int32_t y, int32_t value);

  struct held_key {
    bool held = false;
    int32_t value = 0;  // from the key table
    char text = 0;      // the press's one-byte text, or 0
  };

  guifltk_client* gui_ = nullptr;
  held_key held_[256];  // by X key code
  int last_w_ = 0;
  int last_h_ = 0;
  // Where the pointer is while it is not over the window: no gadget is there.
  static constexpr int kPointerOutside = -32768;
  int pointer_x_ = kPointerOutside;
  int pointer_y_ = kPointerOutside;
};

// Makes and shows the window for a desktop of FLTK's work area W × H: at (W / 8, H / 8), 3W / 4 by
// 3H / 4, size range W / 4 by H / 4 up to 2W by 2H, titled `title` (copied). Its gui is `gui`; the
// frame's close button calls gui->CloseRequested(). Null (with *error) without a display or memory.
guifltk_window* guifltk_make_window(guifltk_client* gui, const char* title, std::string* error);

// The window loop: FLTK's wait (until the next tick, an event or guifltk_wake; at most kGuifltkWaitMs at
// a time when no wake-up could be made), and every kGuifltkTickMs a GE_TICK Present at the window's
// pointer position, for as long as keep_running() holds, the window is shown and the connection is
// whole. Returns K_OK when keep_running ended it, K_FAIL when the window went away or the connection
// broke.
constexpr int32_t kGuifltkTickMs = 500;
constexpr int32_t kGuifltkWaitMs = 100;
// Ends the loop's wait from any thread, so that keep_running is asked again at once: what it looks at
// (a title, the screen going away) has changed.
void guifltk_wake();
template <class KeepRunning>
kresult guifltk_run_loop(guifltk_window* window, KeepRunning keep_running);
kresult guifltk_loop_step(guifltk_window* window);

// The kept swap buffer: each rectangle is copied with red and blue exchanged into one buffer that
// lives as long as the presenter (it only grows), then drawn with fl_draw_image into the current
// window. Nothing is allocated once the largest rectangle has been seen.
class guifltk_presenter {
 public:
  // Draws the rectangle r of screen at the same place; r is clipped to the screen. K_OK, or K_FAIL when
  // nothing of r is on the screen or the buffer cannot grow.
  kresult DrawRect(const pixelimage& screen, const intrect& r);
  // Makes the window current and draws every rectangle pop() hands out (pop(&r) false when none is
  // left), stopping at the first that fails. The caller holds the FLTK lock and sets the flag.
  // *drawn counts the rectangles drawn.
  template <class Pop>
  kresult DrawQueued(guifltk_window* window, const pixelimage& screen, Pop pop, int32_t* drawn) {
    if (!window) return K_FAIL;
    intrect r;
    bool current = false;
    while (pop(&r)) {
      // Made current only when there is something to draw: a turn with nothing changed sends nothing.
      if (!current) window->make_current();
      current = true;
      if (DrawRect(screen, r) != K_OK) return K_FAIL;
      if (drawn) (*drawn)++;
    }
    return K_OK;
  }
  // The whole screen at (0, 0) (the window's draw()).
  kresult DrawAll(guifltk_window* window, const pixelimage& screen);
  const pixelimage& Buffer() const { return buffer_; }

 private:
  pixelimage buffer_;
};

template <class KeepRunning>
kresult guifltk_run_loop(guifltk_window* window, KeepRunning keep_running) {
  while (keep_running()) {
    if (guifltk_loop_step(window) != K_OK) return K_FAIL;
  }
  return K_OK;
}
