// guifltk_window: event translation, the window's making and loop, the display and the swap buffer.
#include "plugin/grafix/backends/fltk/guifltk_window.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "plugin/grafix/backends/dialogs/x11_identity.h"
#include "plugin/grafix/core/guievent_record.h"
#include "sos/ktext/kdiag.h"
#include "sos/vekpix/platform/appicon.h"

int32_t guifltk_key_value(int key) {
  if (key >= FL_F + 1 && key <= FL_F + 12) return GE_KB_F1 + (key - FL_F - 1);
  if (key >= FL_KP + '0' && key <= FL_KP + '9') return GE_KB_KP0 + (key - FL_KP - '0');
  switch (key) {
    case FL_Escape: return GE_KB_ESC;
    case FL_Control_L:
    case FL_Control_R: return GE_KB_CONTROL;
    case FL_Shift_L:
    case FL_Shift_R: return GE_KB_SHIFT;
    case FL_Alt_L:
    case FL_Alt_R: return GE_KB_MENU;
    case FL_Enter: return GE_KB_RETURN;
    case FL_Print: return GE_KB_PRINT;
    case FL_Pause: return GE_KB_PAUSE;
    case FL_Delete: return GE_KB_DEL;
    case FL_BackSpace: return GE_KB_BACK;
    case FL_Up: return GE_KB_UP;
    case FL_Down: return GE_KB_DOWN;
    case FL_Left: return GE_KB_LEFT;
    case FL_Right: return GE_KB_RIGHT;
    case FL_Home: return GE_KB_HOME;
    case FL_End: return GE_KB_END;
    case FL_Page_Up: return GE_KB_PAGEUP;
    case FL_Page_Down: return GE_KB_PAGEDOWN;
    case FL_KP + '+': return GE_KB_KP_PLUS;
    case FL_KP + '-': return GE_KB_KP_MINUS;
    case FL_KP + '/': return GE_KB_KP_DIVIDE;
    case FL_KP + '*': return GE_KB_KP_MULTIPLY;
    case FL_KP + '.': return GE_KB_KP_DECIMAL;
    default: return 0;
  }
}

kresult guifltk_keys_down(bool* down, int32_t count, uint64_t* serial) {
  if (serial) *serial = 0;
  if (!down || count < 1) return K_BADARG;
  std::fill(down, down + count, false);
  guifltk_locked lock;
  if (!fl_display || guifltk_connection_lost()) return K_UNSUPPORTED;
  // The reading's own request: every event the server made before it carries a lower serial.
  if (serial) *serial = NextRequest(fl_display);
  // The server's keyboard read once, as Fl::get_key reads it for each key it is asked about. Every key
  // of the key table is one of FLTK's special keys, from 0xff00 to 0xffff, whose codes are X keysyms.
  char keys[32];
  XQueryKeymap(fl_display, keys);
  for (int key = 0xff00; key <= 0xffff; key++) {
    const int32_t value = guifltk_key_value(key);
    if (value <= 0 || value >= count) continue;
    const KeyCode code = XKeysymToKeycode(fl_display, static_cast<KeySym>(key));
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) down[value] = true;
  }
  return K_OK;
}

guifltk_window::guifltk_window(int x, int y, int w, int h, const char* label) : Fl_Window(x, y, w, h, label) {
  callback(CloseCallback, this);
}

guifltk_window::~guifltk_window() { gui_ = nullptr; }

void guifltk_window::CloseCallback(Fl_Widget*, void* data) {
  auto* self = static_cast<guifltk_window*>(data);
  if (self->gui_) {
    self->gui_->CloseRequested();
  } else {
    self->hide();
  }
}

void guifltk_window::Send(int32_t type, int32_t x, int32_t y, int32_t value) {
  guifltk_event e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.value = value;
  if ((type == GE_KEYBOARD_DOWN || type == GE_KEYBOARD) && fl_xevent &&
      (fl_xevent->type == KeyPress || fl_xevent->type == KeyRelease))
    e.serial = fl_xevent->xany.serial;
  if (type == GE_MOUSE_DOWN || type == GE_MOUSE_UP || type == GE_MOUSE_MOVE) {
    const int state = Fl::event_state();
    e.has_modifiers = true;
    e.shift = (state & FL_SHIFT) != 0;
    e.ctrl = (state & FL_CTRL) != 0;
    e.alt = (state & (FL_ALT | FL_META)) != 0;
  }
  gui_->Present(&e);
}

void guifltk_window::draw() {
  // The lock only keeps the screen from being destroyed under the drawing (it is re-entrant, and the
  // drawing takes no other lock).
  guifltk_locked lock;
  if (gui_) {
    gui_->DrawAll();
  } else {
    Fl_Window::draw();
  }
}

int guifltk_window::handle(int event) {
  guifltk_locked lock;  // first: the screen may be destroyed on another thread
  if (!gui_) return Fl_Window::handle(event);
  if (visible() && (w() != last_w_ || h() != last_h_)) {
    last_w_ = w();
    last_h_ = h();
    Send(GE_UI_DIMS, last_w_, last_h_, 0);
    if (!gui_) return 1;
  }
  const bool presenting = guifltk_state().presenting.load();
  auto store = [this] {
    pointer_x_ = Fl::event_x();
    pointer_y_ = Fl::event_y();
  };
  switch (event) {
    case FL_PUSH:
      store();
      Send(GE_MOUSE_DOWN, pointer_x_, pointer_y_, 0);
      return 1;
    case FL_RELEASE:
      // A move dropped while the screen was presenting would leave the release at a point the
      // screen never saw the pointer reach (a dragged knob short of it): the move comes first.
      if (Fl::event_x() != pointer_x_ || Fl::event_y() != pointer_y_) {
        store();
        Send(GE_MOUSE_MOVE, pointer_x_, pointer_y_, 0);
        if (!gui_) return 1;
      }
      store();
      Send(GE_MOUSE_UP, pointer_x_, pointer_y_, 0);
      return 1;
    case FL_DRAG:
    case FL_MOVE:
      if (!presenting) {
        store();
        Send(GE_MOUSE_MOVE, pointer_x_, pointer_y_, 0);
      }
      return 1;
    case FL_MOUSEWHEEL:
      if (!presenting) {
        store();
        Send(GE_MOUSEWHEEL, pointer_x_, pointer_y_, Fl::event_dy() * -120);
      }
      return 1;
    case FL_ENTER:
      store();
      Send(GE_MOUSE_MOVE, pointer_x_, pointer_y_, 0);
      return 1;
    case FL_LEAVE:
      // Gone from the window: whatever followed the pointer (hover looks, the drawn pointer, a
      // tooltip) goes with it.
      pointer_x_ = kPointerOutside;
      pointer_y_ = kPointerOutside;
      Send(GE_MOUSE_MOVE, pointer_x_, pointer_y_, 0);
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN: {
      int32_t value = guifltk_key_value(Fl::event_key());
      // FLTK 1.3 reports a release with the key and text of no particular press (an upper-case
      // letter, the text of the key pressed before, keypad keys without NumLock), so each press is
      // remembered by its key code and its release reported as that press.
      if (fl_xevent && (fl_xevent->type == KeyPress)) {
        held_key& k = held_[fl_xevent->xkey.keycode & 0xFF];
        k.held = true;
        k.value = value;
        k.text = Fl::event_length() == 1 ? Fl::event_text()[0] : 0;
      }
      if (value != 0) {
        Send(GE_KEYBOARD_DOWN, pointer_x_, pointer_y_, value);
        return 1;
      }
      return Fl_Window::handle(event);
    }
    case FL_KEYUP: {
      held_key k;
      if (fl_xevent && fl_xevent->type == KeyRelease) {
        held_key& h = held_[fl_xevent->xkey.keycode & 0xFF];
        k = h;
        h = held_key();
      }
      if (!k.held) k.value = guifltk_key_value(Fl::event_key());  // a press this window never saw
      if (k.value != 0) {
        Send(GE_KEYBOARD, pointer_x_, pointer_y_, k.value);
        return 1;
      }
      if (k.text != 0) {
        Send(GE_ASCII_CHAR, pointer_x_, pointer_y_, static_cast<signed char>(k.text));
        return 1;
      }
      return Fl_Window::handle(event);
    }
    default:
      return Fl_Window::handle(event);
  }
}

guifltk_window* guifltk_make_window(guifltk_client* gui, const char* title, std::string* error) {
  if (guifltk_open_display(error) != K_OK) return nullptr;
  const int W = Fl::w();
  const int H = Fl::h();
  Fl::visual(0);
  auto* win = new (std::nothrow) guifltk_window(W / 8, H / 8, 3 * W / 4, 3 * H / 4, "guifltk");
  if (!win) {
    if (error) *error = "no memory for the window";
    return nullptr;
  }
  win->SetGui(gui);
  if (gui) gui->WindowMade(win);
  win->size_range(W / 4, H / 4, 2 * W, 2 * H, 0, 0, 0);
  win->end();
  // The program's icon, before the window is shown (the window copies the picture).
  std::vector<uint32_t> icon;
  int32_t icon_w = 0, icon_h = 0;
  if (get_application_icon(&icon, &icon_w, &icon_h)) {
    std::vector<uchar> rgba(icon.size() * 4);
    for (size_t i = 0; i < icon.size(); i++) {
      rgba[4 * i] = static_cast<uchar>(icon[i] >> 16);
      rgba[4 * i + 1] = static_cast<uchar>(icon[i] >> 8);
      rgba[4 * i + 2] = static_cast<uchar>(icon[i]);
      rgba[4 * i + 3] = static_cast<uchar>(icon[i] >> 24);
    }
    Fl_RGB_Image picture(rgba.data(), icon_w, icon_h, 4);
    win->icon(&picture);
  }
  char arg0[256];
  std::snprintf(arg0, sizeof arg0, "%s", title ? title : "");
  char* argv[2] = {arg0, nullptr};
  win->show(1, argv);
  // FLTK names the class after the program; ours is "qx7" and the application's class.
  x11_set_window_identity(fl_display, fl_xid(win), gui ? gui->ApplicationClass() : nullptr);
  // The program draws its own pointer: the X cursor over the window would be a second one.
  if (gui && gui->DrawsPointer()) win->cursor(FL_CURSOR_NONE);
  win->copy_label(title ? title : "");
  // Keys reach a window only through FLTK's focus; without a window manager nobody else gives it.
  Fl::focus(win);
  return win;
}

namespace {

// The loop's wake-up: an eventfd that FLTK's wait watches (one for the process, as FLTK's display is);
// -1 when none could be made.
int wake_fd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void drain_wake(FL_SOCKET fd, void*) {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);  // resets the counter
}

}  // namespace

void guifltk_wake() {
  const int fd = wake_fd();
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);  // a full counter is already a wake-up
}

kresult guifltk_loop_step(guifltk_window* window) {
  if (!window || guifltk_connection_lost()) return VX_FAIL;
  // The screen's timer: a tick every kGuifltkTickMs, as the other back-end's timer gives it. Between
  // ticks the loop sleeps in FLTK's wait, which wakes for every event and for guifltk_wake (another
  // thread's title, or the screen going away), so that an idle window wakes only for its ticks.
  static const bool watching = [] {
    if (wake_fd() < 0) return false;
    Fl::add_fd(wake_fd(), FL_READ, drain_wake);
    return true;
  }();
  using clock = std::chrono::steady_clock;
  static thread_local clock::time_point next_tick = clock::now();
  const clock::time_point now = clock::now();
  const auto until_tick = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - now).count();
  if (until_tick > 0) {
    Fl::wait(static_cast<double>(watching ? until_tick : std::min<int64_t>(until_tick, kGuifltkWaitMs)) / 1000.0);
    return guifltk_connection_lost() || !window->shown() ? VX_FAIL : VX_OK;
  }
  next_tick = now + std::chrono::milliseconds(kGuifltkTickMs);
  Fl::check();
  if (guifltk_connection_lost() || !window->shown()) return VX_FAIL;
  guifltk_locked lock;
  if (guifltk_client* gui = window->Gui()) {
    guifltk_event tick;
    tick.type = GE_TICK;
    tick.x = window->PointerX();
    tick.y = window->PointerY();
    gui->Present(&tick);
  }
  return VX_OK;
}

kresult guifltk_presenter::DrawRect(const pixelimage& screen, const intrect& r) {
  intrect c(std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, screen.width), std::min(r.y2, screen.height));
  if (c.x1 >= c.x2 || c.y1 >= c.y2) return VX_FAIL;
  if (screen.CopyRegionSwapRB(&buffer_, &c) != VX_OK) return VX_FAIL;
  fl_draw_image(reinterpret_cast<const uchar*>(buffer_.pixels), c.x1, c.y1, buffer_.width, buffer_.height, 4,
                0);
  return VX_OK;
}

kresult guifltk_presenter::DrawAll(guifltk_window* window, const pixelimage& screen) {
  if (!window) return VX_FAIL;
  window->make_current();
  return DrawRect(screen, intrect(0, 0, screen.width, screen.height));
}
