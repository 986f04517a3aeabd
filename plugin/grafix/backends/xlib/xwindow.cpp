// xwin_window: the window, its message queue, its timers, key and pointer translation, XDND and
// XPutImage presentation.
#include "plugin/grafix/backends/xlib/xwindow.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "plugin/grafix/backends/dialogs/x11_identity.h"
#include "plugin/grafix/backends/xlib/xwindrop.h"
#include "sos/vekpix/platform/appicon.h"

namespace {

// Shared by the whole process, because Xlib keeps one protocol error handler for its connections.
// A later error overwrites an earlier one, and a success does not reset it to 0.
std::atomic<int> g_last_error{0};

// Protocol errors (a drag source that went away, a window gone before its reply) are expected; the
// default handler would end the process.
int record_error(Display*, XErrorEvent* e) {
  // Requests are buffered, so an error may surface several calls after the one that caused it. It
  // tells that something failed, not which call did.
  g_last_error.store(e->error_code);
  return 0;
}

// Xlib's own handler for a broken connection ends the process; this one only returns, and the exit
// handler below (per connection) records the loss instead of exiting.
int broken_connection(Display*) { return 0; }
// `user` is the address of the window object's lost_ flag, as Connect registers it. From then on
// the methods that check lost_ keep away from the connection.
void connection_lost(Display*, void* user) { static_cast<std::atomic<bool>*>(user)->store(true); }

// The steady clock keeps timers right when the wall clock is set forward or back. The values are
// good for differences within this run, not as dates.
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Property data that Xlib hands out, freed with XFree.
struct x_freer {
  // XFree belongs with memory that Xlib allocated; a plain delete or free would not match it.
  // unique_ptr skips the call for a null pointer.
  void operator()(unsigned char* p) const { XFree(p); }
};
using x_data = std::unique_ptr<unsigned char, x_freer>;

// Passed to XGetWindowProperty as a length in 32-bit units. One atom takes one unit, so at most 64
// offered types are looked at.
constexpr int kMaxTypes = 64;
// Announced in XdndAware by Create and handed to dnd_.OnMessage, so the advertised version and the
// one used in handling messages stay the same.
constexpr long kXdndVersion = 5;

}  // namespace

// The cases are generated from XWIN_MESSAGES, the list that also makes the enum, so a message
// added there gets its name without a change here. The result is a string literal and needs no
// freeing.
const char* xwin_message_name(int32_t message) {
  switch (message) {
#define XWIN_MESSAGE_NAME(name, code) \
  case code: return #name;
    XWIN_MESSAGES(XWIN_MESSAGE_NAME)
#undef XWIN_MESSAGE_NAME
    default: return "?";
  }
}

int xwin_window::LastXError() { return g_last_error.load(); }

void xwin_window::display_closer::operator()(Display* d) const { XCloseDisplay(d); }

// XDestroyImage frees the pixel memory along with the description. The pixels belong to PutRect's
// caller, so the pointer is cleared first and just the description goes.
void xwin_window::image_destroyer::operator()(XImage* image) const {
  image->data = nullptr;
  XDestroyImage(image);
}

xwin_window::~xwin_window() { Disconnect(); }

// The new connection stays in a local owner until the checks have passed, so a failing return
// closes it and leaves the object unconnected. When a connection exists already, the call succeeds
// at once and display_name is not looked at.
kresult xwin_window::Connect(std::string* error, const char* display_name) {
  if (display_) return K_OK;
  // Worked out for the checks and the error text; XOpenDisplay below still gets the caller's own
  // argument, where null means DISPLAY.
  const char* name = display_name ? display_name : XDisplayName(nullptr);
  if (!name || !*name) {
    if (error) *error = "no display: DISPLAY is not set";
    return K_FAIL;
  }
  // Both handlers are process-wide and go in before the connection is opened, so that early errors
  // reach them as well.
  XSetErrorHandler(record_error);
  XSetIOErrorHandler(broken_connection);
  std::unique_ptr<Display, display_closer> held(XOpenDisplay(display_name));
  Display* d = held.get();
  if (!d) {
    if (error) *error = std::string("cannot open display ") + name;
    return K_FAIL;
  }
  lost_.store(false);
  // Xlib keeps the address of lost_ for the life of the connection, so this object must stay where
  // it is in memory. Copying is deleted, which rules out moving too.
  XSetIOErrorExitHandler(d, connection_lost, &lost_);
  XVisualInfo vi;
  // PutRect hands argb words to the server without converting them, so the visual must place the
  // channels the same way: in 0x00FF8040 red is FF, green 80 and blue 40.
  if (!XMatchVisualInfo(d, DefaultScreen(d), 24, TrueColor, &vi) || vi.red_mask != 0xFF0000 ||
      vi.green_mask != 0xFF00 || vi.blue_mask != 0xFF) {
    if (error) *error = "the display has no 24-bit TrueColor visual with red, green, blue in bytes 2, 1, 0";
    return K_FAIL;
  }
  int count = 0;
  bool bpp32 = false;
  // Depth and storage size are separate in X: a server may pack 24-bit pixels into three bytes.
  // PutRect describes its rows as stride * 4 bytes, which fits 32-bit storage alone.
  if (XPixmapFormatValues* f = XListPixmapFormats(d, &count)) {
    for (int i = 0; i < count; ++i) {
      if (f[i].depth == 24 && f[i].bits_per_pixel == 32) bpp32 = true;
    }
    XFree(f);
  }
  if (!bpp32) {
    if (error) *error = "the display stores 24-bit pixels in other than 32 bits";
    return K_FAIL;
  }
  display_ = std::move(held);
  visual_ = vi.visual;
  InternAtoms();
  Bool supported = False;
  // With detectable auto-repeat a held key sends repeated presses and one release at the end.
  // Where the server lacks it, Translate filters out the releases in between.
  detectable_repeat_ = XkbSetDetectableAutoRepeat(d, True, &supported) && supported;
  return K_OK;
}

// One call resolves the whole table, which saves a round trip per name. Names and slots are paired
// by index: names[0], WM_PROTOCOLS, fills a_wm_protocols_. A new atom must be added at the same
// position in both arrays.
bool xwin_window::InternAtoms() {
  const char* names[] = {"WM_PROTOCOLS",       "WM_DELETE_WINDOW",   "_NET_WM_NAME",       "UTF8_STRING",
                         "_NET_WM_STATE",      "_NET_WM_STATE_MAXIMIZED_VERT",            "_NET_WM_STATE_MAXIMIZED_HORZ",
                         "_MOTIF_WM_HINTS",    "XdndAware",          "XdndEnter",          "XdndPosition",
                         "XdndStatus",         "XdndLeave",          "XdndDrop",           "XdndFinished",
                         "XdndSelection",      "XdndTypeList",       "XdndActionCopy",     "text/uri-list",
                         "QX7_XDND_DATA"};
  unsigned long* slots[] = {&a_wm_protocols_, &a_wm_delete_, &a_net_wm_name_, &a_utf8_, &a_net_wm_state_,
                            &a_max_vert_, &a_max_horz_, &a_motif_hints_, &a_dnd_aware_, &a_dnd_enter_,
                            &a_dnd_position_, &a_dnd_status_, &a_dnd_leave_, &a_dnd_drop_, &a_dnd_finished_,
                            &a_dnd_selection_, &a_dnd_type_list_, &a_dnd_action_copy_, &a_uri_list_, &a_dnd_data_};
  constexpr int n = sizeof(names) / sizeof(names[0]);
  // Catches a missing entry in one of the arrays, but not two entries in a different order.
  static_assert(n == sizeof(slots) / sizeof(slots[0]));
  Atom atoms[n];
  // False for only_if_exists makes the server create names it does not know yet, so a successful
  // call yields no empty atoms.
  if (!XInternAtoms(dpy(), const_cast<char**>(names), n, False, atoms)) return false;
  for (int i = 0; i < n; ++i) *slots[i] = atoms[i];
  return true;
}

// The numbers come from the data Xlib received when connecting, so no request is made. Either
// pointer may be null.
bool xwin_window::DesktopSize(int* width, int* height) const {
  if (!dpy()) return false;
  int s = DefaultScreen(dpy());
  if (width) *width = DisplayWidth(dpy(), s);
  if (height) *height = DisplayHeight(dpy(), s);
  return true;
}

int xwin_window::ConnectionFd() const { return dpy() ? ConnectionNumber(dpy()) : -1; }

// Reads a counter that Xlib keeps on the client side; asking for it does not advance it.
unsigned long xwin_window::NextRequestSerial() const { return dpy() ? NextRequest(dpy()) : 0; }

// The order matters: window first, then the hints and properties that describe it, and mapping
// last, so that a window manager finds them complete when it first sees the window. A refused call
// leaves an existing window untouched.
kresult xwin_window::Create(const char* title, int x, int y, int width, int height, uint32_t style,
                            std::string* error) {
  if (!dpy()) {
    if (error) *error = "not connected to a display";
    return K_FAIL;
  }
  if (window_) {
    if (error) *error = "the window exists already";
    return K_FAIL;
  }
  // X has no windows of zero width or height. Testing here also keeps negative values from
  // becoming huge in the unsigned casts below.
  if (width < 1 || height < 1) {
    if (error) *error = "bad window size";
    return K_BADARG;
  }
  Display* d = dpy();
  int s = DefaultScreen(d);
  Visual* visual = static_cast<Visual*>(visual_);
  // A window whose visual differs from its parent's needs a colormap made for that visual.
  // Otherwise the server refuses it with a match error.
  colormap_ = XCreateColormap(d, RootWindow(d, s), visual, AllocNone);
  XSetWindowAttributes wa{};
  wa.colormap = colormap_;
  wa.background_pixel = 0;  // black, as the black brush would paint it
  // Needed although the border is 0 wide: the default border is copied from the parent, which is
  // an error when the depths differ.
  wa.border_pixel = 0;
  // The server sends just what is selected here, so a new case in Translate may need its mask
  // added. PropertyChangeMask is what keeps IsZoomed's remembered answer current.
  wa.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                  ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                  PropertyChangeMask;
  window_ = XCreateWindow(d, RootWindow(d, s), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          24, InputOutput, visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &wa);
  if (!window_) {
    XFreeColormap(d, colormap_);
    colormap_ = 0;
    if (error) *error = "the window could not be made";
    return K_FAIL;
  }
  // The requested size serves until the first ConfigureNotify. No size message is queued here;
  // MapNotify posts the first one.
  client_w_ = width;
  client_h_ = height;
  zoomed_ = false;
  zoomed_known_ = false;

  XSizeHints* sh = XAllocSizeHints();
  if (sh) {
    sh->flags = USPosition | USSize | PPosition | PSize;
    sh->x = x;
    sh->y = y;
    sh->width = width;
    sh->height = height;
    // Equal minimum and maximum sizes are how a window manager is told that the user may not
    // resize the window.
    if (!(style & XWS_THICKFRAME)) {
      sh->flags |= PMinSize | PMaxSize;
      sh->min_width = sh->max_width = width;
      sh->min_height = sh->max_height = height;
    }
    XSetWMNormalHints(d, window_, sh);
    XFree(sh);
  }
  if (XWMHints* wh = XAllocWMHints()) {
    wh->flags = InputHint | StateHint;
    wh->input = True;
    wh->initial_state = (style & XWS_MINIMIZE) ? IconicState : NormalState;
    XSetWMHints(d, window_, wh);
    XFree(wh);
  }
  if (!(style & XWS_CAPTION)) {
    // Format 32 properties are passed to Xlib as an array of long, even where a long has 64 bits;
    // an int32_t array would be read wrongly there.
    long hints[5] = {2 /* decorations given */, 0, 0 /* none */, 0, 0};
    XChangeProperty(d, window_, a_motif_hints_, a_motif_hints_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
  }
  // Before mapping, the program may write the state itself. Once the window is mapped the state
  // belongs to the window manager and has to be requested, as ShowMaximized does.
  if (style & XWS_MAXIMIZE) {
    Atom states[2] = {a_max_vert_, a_max_horz_};
    XChangeProperty(d, window_, a_net_wm_state_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(states),
                    2);
  }
  x11_set_window_identity(d, window_, application_class_.c_str());
  Atom protocols[1] = {a_wm_delete_};
  // Opting in makes the close button arrive as a ClientMessage, which becomes XWM_CLOSE. Without
  // it a window manager would usually cut the connection.
  XSetWMProtocols(d, window_, protocols, 1);
  // The program's icon: width, height, then the pixels, one word each (format 32 means a long).
  std::vector<uint32_t> icon;
  int32_t icon_w = 0, icon_h = 0;
  if (get_application_icon(&icon, &icon_w, &icon_h)) {
    std::vector<unsigned long> words;
    words.reserve(icon.size() + 2);
    words.push_back(static_cast<unsigned long>(icon_w));
    words.push_back(static_cast<unsigned long>(icon_h));
    for (uint32_t p : icon) words.push_back(p);
    XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(words.data()), static_cast<int>(words.size()));
  }
  long version = kXdndVersion;
  XChangeProperty(d, window_, a_dnd_aware_, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
  SetTitle(title ? title : "");
  gc_ = XCreateGC(d, window_, 0, nullptr);
  if (style & XWS_NOCURSOR) {
    // The program draws its own pointer: the X cursor over the window would be a second one.
    static char blank_bits[1] = {0};
    Pixmap blank = XCreateBitmapFromData(d, window_, blank_bits, 1, 1);
    if (blank) {
      XColor black{};
      Cursor none = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
      if (none) {
        // The server keeps the cursor alive while the window uses it, so the handle and the pixmap
        // can be freed right away and need no member.
        XDefineCursor(d, window_, none);
        XFreeCursor(d, none);
      }
      XFreePixmap(d, blank);
    }
  }
  XMapWindow(d, window_);
  XFlush(d);
  return K_OK;
}

// May be called repeatedly, or with nothing created, since each handle is tested and then cleared.
// Messages not yet taken are discarded, so the caller receives nothing from the old window
// afterwards.
void xwin_window::Destroy() {
  if (!dpy()) return;
  if (lost_.load()) {
    // Nothing can be sent any more; the server has freed everything of this connection.
    image_.reset();
    image_pixels_ = nullptr;
    if (gc_) XFreeGC(dpy(), static_cast<GC>(gc_));  // sends nothing on a broken connection
    gc_ = nullptr;
    window_ = 0;
    colormap_ = 0;
    queue_.clear();
    timers_.clear();
    return;
  }
  // The kept image description points into the caller's pixels. Dropping it here means no pointer
  // to them outlives the window.
  image_.reset();
  image_pixels_ = nullptr;
  if (gc_) {
    XFreeGC(dpy(), static_cast<GC>(gc_));
    gc_ = nullptr;
  }
  if (window_) {
    XDestroyWindow(dpy(), window_);
    window_ = 0;
  }
  if (colormap_) {
    XFreeColormap(dpy(), colormap_);
    colormap_ = 0;
  }
  XFlush(dpy());
  queue_.clear();
  timers_.clear();
  paint_queued_ = false;
  mapped_ = false;
  iconic_ = false;
  zoomed_ = false;
  zoomed_known_ = false;
  dialog_mode_ = false;
  ResetDnd();
}

// The window goes before the connection, because freeing it and the graphics context needs the
// display. Afterwards Connect may be called again.
void xwin_window::Disconnect() {
  if (!dpy()) return;
  Destroy();
  // On a broken connection Xlib only frees its side.
  display_.reset();
}

// The title is stored twice: XStoreName serves older window managers, and _NET_WM_NAME states
// explicitly that the bytes are UTF-8.
void xwin_window::SetTitle(const char* title) {
  if (!window_ || !title) return;
  XStoreName(dpy(), window_, title);
  XChangeProperty(dpy(), window_, a_net_wm_name_, a_utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
  XFlush(dpy());
}

// Any timer with the same id is removed first, so an id occurs once in the list and its wait
// starts anew. The first message is due a full period from now.
void xwin_window::SetTimer(int32_t id, int32_t period_ms) {
  KillTimer(id);
  // Periods of 0 or less become 1 ms, that is 1000 µs, so a timer cannot be due without a pause.
  int64_t period = std::max<int64_t>(1, period_ms) * 1000;
  timers_.push_back({id, period, now_us() + period});
}

// Takes the smallest remaining time, with overdue timers counting as 0 and a negative `longest` as
// 0. A remainder of 1500 µs gives 2 ms, and 0 stays 0.
int32_t xwin_window::MsUntilTimer(int32_t longest) const {
  int64_t wait_us = static_cast<int64_t>(std::max<int32_t>(longest, 0)) * 1000;
  const int64_t now = now_us();
  for (const timer& t : timers_) wait_us = std::min(wait_us, std::max<int64_t>(t.due_us - now, 0));
  // Rounded up: waking a little early would only find the timer not yet due and wait again.
  return static_cast<int32_t>((wait_us + 999) / 1000);
}

// An unknown id is no error. An XWM_TIMER already in the queue stays there, so one may still
// arrive after this call.
void xwin_window::KillTimer(int32_t id) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const timer& t) { return t.id == id; }),
                timers_.end());
}

// Messages queued before the switch stay in the queue; just newly received ones are dropped. A
// repaint noted for ServeRepaints is forgotten in either direction.
void xwin_window::SetDialogMode(bool on) {
  dialog_mode_ = on;
  dialog_paint_ = false;
}

// Bits for Caps Lock, NumLock and held buttons are ignored. Shift with Mod1 is 1 | 8 = 9 in the X
// state and gives XMOD_SHIFT | XMOD_ALT = 5.
int32_t xwin_modifier_bits(unsigned state) {
  int32_t m = 0;
  if (state & ShiftMask) m |= XMOD_SHIFT;
  if (state & ControlMask) m |= XMOD_CONTROL;
  if (state & Mod1Mask) m |= XMOD_ALT;
  if (state & Mod4Mask) m |= XMOD_SUPER;
  return m;
}

// Stamps the last known pointer position on any kind of message. Translate therefore updates
// pointer_x_ and pointer_y_ before it calls this for pointer and key events.
xwin_message xwin_window::At(int32_t message) const {
  xwin_message m;
  m.message = message;
  m.x = pointer_x_;
  m.y = pointer_y_;
  return m;
}

// The gate for dialog mode. PostPaint and the timer code in PeekMessage push to the queue directly
// and test the mode themselves.
void xwin_window::Post(const xwin_message& m) {
  if (dialog_mode_) return;
  queue_.push_back(m);
}

void xwin_window::PostPaint() {
  if (dialog_mode_) {
    dialog_paint_ = true;
    return;
  }
  // Like a window's update region, one paint covers every exposure not yet answered.
  if (paint_queued_) return;
  // PeekMessage clears this when it hands the paint out, not when drawing ends, so an exposure
  // read during the drawing queues another paint.
  paint_queued_ = true;
  queue_.push_back(At(XWM_PAINT));
}

// Reports the size last stored by Create or ConfigureNotify, without asking the server.
void xwin_window::PostSize() {
  xwin_message m = At(XWM_SIZE);
  m.width = client_w_;
  m.height = client_h_;
  Post(m);
}

// Moves events from Xlib's queue into this window's own. XPending also sends buffered output when
// it has to look for input; the QLength path sends nothing, so drawing then waits for Flush or
// another call that sends.
void xwin_window::ReadEvents(bool read_server) {
  if (!dpy()) return;
  if (lost_.load()) {
    // The server went away: ask once to close, as the user would.
    if (!lost_reported_ && window_) {
      // Set before posting, so that repeated polling of a dead connection does not queue one close
      // message after another.
      lost_reported_ = true;
      Post(At(XWM_CLOSE));
    }
    return;
  }
  // Without reading, only Xlib's own queue is looked at: its length is a field of the display (this
  // thread is the connection's only user), so an idle window's wake-up makes no call into Xlib.
  while ((read_server ? XPending(dpy()) : QLength(dpy())) > 0) {
    XEvent ev;
    // XNextEvent would block on an empty queue; the loop condition guarantees at least one event
    // here.
    XNextEvent(dpy(), &ev);
    Translate(&ev);
  }
}

// Server events come before timers, so input is not held up by a short timer period. `*out` is
// written just when the result is true.
bool xwin_window::PeekMessage(xwin_message* out, bool read_server) {
  if (!out) return false;
  ReadEvents(read_server);
  if (queue_.empty() && !dialog_mode_ && window_) {
    int64_t now = now_us();
    for (timer& t : timers_) {
      if (now >= t.due_us) {
        // Counted from now, not from the missed due time, so lost periods are not made up: a 100
        // ms timer looked at 350 ms late gives one message, and the next is due 100 ms from now.
        t.due_us = now + t.period_us;
        xwin_message m = At(XWM_TIMER);
        m.value = t.id;
        queue_.push_back(m);
        // One timer message per call; another timer that is due gets its turn in a later call,
        // once the queue is empty again.
        break;
      }
    }
  }
  if (queue_.empty()) return false;
  *out = std::move(queue_.front());
  queue_.pop_front();
  if (out->message == XWM_PAINT) paint_queued_ = false;
  return true;
}

void xwin_window::ServeRepaints(const std::function<void()>& paint) {
  ReadEvents();
  if (dialog_paint_) {
    // Cleared before the callback runs. If painting causes more events to be read, a new exposure
    // sets it again and the next call paints once more.
    dialog_paint_ = false;
    if (paint) paint();
  }
}

void xwin_window::Translate(XEvent* ev) {
  // Also drops events still on their way for a window that Destroy has removed, since window_ no
  // longer matches them.
  if (ev->xany.window != window_) {
    if (ev->type == SelectionNotify && ev->xselection.requestor == window_) HandleSelection(ev);
    return;
  }
  switch (ev->type) {
    case Expose:
      // The count says how many Expose events of the same series still follow. Waiting for the
      // last one avoids a paint for each exposed strip.
      if (ev->xexpose.count == 0) PostPaint();
      break;
    case FocusIn:
      // Focus changes that merely come from a keyboard grab starting or ending are not
      // activations, for example when a window manager's shortcut takes the keyboard briefly.
      if (ev->xfocus.mode == NotifyNormal || ev->xfocus.mode == NotifyWhileGrabbed) Post(At(XWM_ACTIVATE));
      break;
    case MapNotify:
      mapped_ = true;
      // A restored window is mapped again, which is how the minimized state ends.
      iconic_ = false;
      PostSize();  // the first size after mapping sizes the screen; a restore reports it again
      break;
    case UnmapNotify:
      // A window manager unmaps a window it minimizes.
      if (mapped_) iconic_ = true;
      // Cleared after the test above, because an unmap counts as minimizing just when the window
      // was mapped before.
      mapped_ = false;
      break;
    case ConfigureNotify: {
      int w = ev->xconfigure.width, h = ev->xconfigure.height;
      bool changed = w != client_w_ || h != client_h_;
      client_w_ = w;
      client_h_ = h;
      // Moving the window also sends ConfigureNotify, hence the comparison. A size that changes
      // while the window is unmapped is stored without a message and reported by the next
      // MapNotify.
      if (changed && mapped_ && !iconic_) PostSize();
      break;
    }
    case EnterNotify:
      pointer_x_ = ev->xcrossing.x;
      pointer_y_ = ev->xcrossing.y;
      Post(At(XWM_MOUSEMOVE));
      break;
    case LeaveNotify:
      // Gone from the window (a press held keeps it, as the pointer is grabbed): whatever followed
      // the pointer (hover looks, the drawn pointer, a tooltip) goes with it.
      if (ev->xcrossing.mode != NotifyNormal || (ev->xcrossing.state & (Button1Mask | Button3Mask))) break;
      // A move to a place outside the client area lets the program drop its hover state through
      // its usual pointer code, with no separate leave message.
      pointer_x_ = kPointerOutside;
      pointer_y_ = kPointerOutside;
      Post(At(XWM_MOUSEMOVE));
      break;
    case MotionNotify: {
      pointer_x_ = ev->xmotion.x;
      pointer_y_ = ev->xmotion.y;
      xwin_message m = At(XWM_MOUSEMOVE);
      m.modifiers = xwin_modifier_bits(ev->xmotion.state);
      Post(m);
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      pointer_x_ = ev->xbutton.x;
      pointer_y_ = ev->xbutton.y;
      unsigned b = ev->xbutton.button;
      bool press = ev->type == ButtonPress;
      // Button1 and Button3 have the values 1 and 3, so the X number can be passed on unchanged.
      // The middle button produces no message.
      if (b == Button1 || b == Button3) {
        xwin_message m = At(press ? XWM_BUTTONDOWN : XWM_BUTTONUP);
        m.value = static_cast<int32_t>(b);
        m.modifiers = xwin_modifier_bits(ev->xbutton.state);
        Post(m);
      } else if (press && (b == Button4 || b == Button5)) {
        xwin_message m = At(XWM_MOUSEWHEEL);
        // X reports a wheel notch as a press and a release of button 4 or 5. Counting the press
        // alone gives one message per notch.
        m.value = b == Button4 ? 120 : -120;
        Post(m);
      }
      break;
    }
    case KeyPress:
    case KeyRelease: {
      pointer_x_ = ev->xkey.x;
      pointer_y_ = ev->xkey.y;
      bool press = ev->type == KeyPress;
      if (!press && !detectable_repeat_ && XEventsQueued(dpy(), QueuedAfterReading) > 0) {
        // Without detectable auto-repeat, a repeat is a release followed at once by a press of the
        // same key at the same time: drop the release.
        XEvent next;
        // Looks at the event without removing it, so the press is still translated on its own
        // afterwards. It cannot block, as the test above found an event waiting.
        XPeekEvent(dpy(), &next);
        if (next.type == KeyPress && next.xkey.keycode == ev->xkey.keycode && next.xkey.time == ev->xkey.time) break;
      }
      char text[32];
      KeySym keysym = NoSymbol;
      // The text is not terminated by a zero, so `n` alone says how many bytes are valid. Shift
      // and Control from the event are already applied to it.
      int n = XLookupString(&ev->xkey, text, sizeof text, &keysym, nullptr);
      int32_t vk = xwin_virtual_key(keysym);
      // A release is the key that was pressed, even when NumLock or Shift changed in between.
      unsigned code = ev->xkey.keycode & 0xFF;
      if (press) {
        // Remembered by key code, which names the physical key. A keypad key pressed as a digit is
        // thus released as that digit, although NumLock has changed its meaning since.
        pressed_vk_[code] = vk;
      } else if (pressed_vk_[code] != XVK_NONE) {
        // A release with no recorded press, such as for a key that went down in another window,
        // keeps the meaning translated just now.
        vk = pressed_vk_[code];
        pressed_vk_[code] = XVK_NONE;
      }
      if (vk != XVK_NONE) {
        xwin_message m = At(press ? XWM_KEYDOWN : XWM_KEYUP);
        m.key = vk;
        m.serial = ev->xkey.serial;
        Post(m);
      }
      if (press) {
        for (int i = 0; i < n; ++i) {
          unsigned char c = static_cast<unsigned char>(text[i]);
          // Printable bytes, and the control characters that pages bind (Tab, Ctrl+H, Ctrl+J) when typed by a
          // key that has no key event of its own, as FLTK types them.
          if (!xwin_passes_char(c, vk != XVK_NONE)) continue;
          xwin_message m = At(XWM_CHAR);
          m.value = c;
          Post(m);
        }
      }
      break;
    }
    case PropertyNotify:
      // A window manager records maximizing in _NET_WM_STATE: the next look reads it again. A deleted
      // property holds no state at all.
      if (ev->xproperty.atom == a_net_wm_state_) {
        // A deletion is an answer in itself, not maximized, so IsZoomed needs no request. A new
        // value just marks the remembered answer as outdated.
        zoomed_known_ = ev->xproperty.state == PropertyDelete;
        if (zoomed_known_) zoomed_ = false;
      }
      break;
    case ClientMessage:
      HandleClientMessage(ev);
      break;
    case SelectionNotify:
      HandleSelection(ev);
      break;
    default:
      break;
  }
}

void xwin_window::HandleClientMessage(XEvent* ev) {
  XClientMessageEvent& cm = ev->xclient;
  // WM_PROTOCOLS carries several kinds of request, and the first data word tells which. Just the
  // delete request is turned into a message.
  if (cm.message_type == a_wm_protocols_ && cm.format == 32 &&
      static_cast<unsigned long>(cm.data.l[0]) == a_wm_delete_) {
    Post(At(XWM_CLOSE));
    return;
  }
  if (cm.format != 32) return;
  const xdnd_atoms atoms{a_dnd_enter_, a_dnd_position_, a_dnd_leave_, a_dnd_drop_, a_uri_list_};
  // dnd_ keeps the protocol state and decides the next step; the cases here carry out the X calls
  // for it. A usual drop runs through status replies and convert, and ends in HandleSelection.
  switch (dnd_.OnMessage(atoms, cm.message_type, cm.data.l, dialog_mode_, kXdndVersion)) {
    case xdnd_action::read_type_list: {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy(), dnd_.source, a_dnd_type_list_, 0, kMaxTypes, False, XA_ATOM, &type, &format,
                             &count, &after, &data) == Success &&
          data) {
        x_data hold(data);
        // Format 32 is long in memory.
        if (type == XA_ATOM && format == 32) dnd_.OnTypeList(atoms, reinterpret_cast<const long*>(data), count);
      }
      break;
    }
    case xdnd_action::status: {
      // The position is packed as x in the upper and y in the lower 16 bits, relative to the root
      // window: 0x012C0064 is x = 300, y = 100.
      const int rx = static_cast<int>((cm.data.l[2] >> 16) & 0xFFFF);
      const int ry = static_cast<int>(cm.data.l[2] & 0xFFFF);
      Window child = 0;
      int wx = 0, wy = 0;
      if (XTranslateCoordinates(dpy(), DefaultRootWindow(dpy()), window_, rx, ry, &wx, &wy, &child)) {
        dnd_x_ = wx;
        dnd_y_ = wy;
      }
      // Answered even when the coordinates could not be translated, since a drag source waits for
      // a status before it sends its next position.
      SendDndStatus(dnd_.Accepts(dialog_mode_));
      break;
    }
    case xdnd_action::refuse_drop:
      // The answer is addressed to dnd_.source, so it must go out before the state is reset.
      SendDndFinished(false);
      ResetDnd();
      break;
    case xdnd_action::convert:
      // Removes what an earlier transfer may have left, so that HandleSelection cannot mistake old
      // data for this drop. The reply comes later as a SelectionNotify.
      XDeleteProperty(dpy(), window_, a_dnd_data_);
      XConvertSelection(dpy(), a_dnd_selection_, a_uri_list_, a_dnd_data_, window_, dnd_.time);
      XFlush(dpy());
      break;
    case xdnd_action::none:
      break;
  }
}

void xwin_window::HandleSelection(XEvent* ev) {
  XSelectionEvent& se = ev->xselection;
  // A reply that was not asked for, or that belongs to another selection, must not end the current
  // drag or be read as files.
  if (!dnd_.converting || se.selection != a_dnd_selection_) return;
  dnd_.converting = false;
  bool accepted = false;
  // None means that the source could not deliver the list. The drop is then finished as refused.
  if (se.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A file list larger than this arrives incrementally, which this target does not take.
    constexpr long kMaxLongs = 1 << 20;
    // The length counts 32-bit units, so 1 << 20 of them are 4 MiB. True deletes the property once
    // it has been read to its end.
    if (XGetWindowProperty(dpy(), window_, a_dnd_data_, 0, kMaxLongs, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
          x_data hold(data);
      // A list that did not fit is rejected whole, so no cut-off path gets through. An incremental
      // transfer announces itself with format 32 and fails here too.
      if (format == 8 && after == 0) {
        std::vector<std::string> paths;
        xwin_parse_uri_list(reinterpret_cast<const char*>(data), count, &paths);
        for (std::string& p : paths) {
          xwin_message m = At(XWM_DROPFILE);
          m.x = dnd_x_;
          m.y = dnd_y_;
          m.path = std::move(p);
          Post(m);
        }
        // The strings have been moved out by now, but the vector keeps its length, so this still
        // tells whether any path was found.
        accepted = !paths.empty();
      }
    }
  }
  // Reached on success and on failure alike once a reply was expected, so the source is told the
  // outcome and can end its side of the drag.
  SendDndFinished(accepted);
  ResetDnd();
}

void xwin_window::SendDndStatus(bool accept) {
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.display = dpy();
  m.window = dnd_.source;
  m.message_type = a_dnd_status_;
  m.format = 32;
  m.data.l[0] = static_cast<long>(window_);
  m.data.l[1] = accept ? 3 : 0;  // accepts; keep sending positions
  m.data.l[2] = 0;
  m.data.l[3] = 0;
  m.data.l[4] = accept ? static_cast<long>(a_dnd_action_copy_) : 0;
  // With an empty event mask the server delivers the message to the client that created the source
  // window, which is what XDND relies on. Should that window be gone, the error is merely
  // recorded.
  XSendEvent(dpy(), dnd_.source, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
  XFlush(dpy());
}

void xwin_window::SendDndFinished(bool accepted) {
  // With no source window there is nobody to notify, and the drag state can still be reset by the
  // caller.
  if (!dnd_.source) return;
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.display = dpy();
  m.window = dnd_.source;
  m.message_type = a_dnd_finished_;
  m.format = 32;
  m.data.l[0] = static_cast<long>(window_);
  m.data.l[1] = accepted ? 1 : 0;
  m.data.l[2] = accepted ? static_cast<long>(a_dnd_action_copy_) : 0;
  XSendEvent(dpy(), dnd_.source, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
  XFlush(dpy());
}

void xwin_window::ResetDnd() { dnd_.Reset(); }

// Costs a round trip on the first call and after a change of the state, and nothing in between. A
// window maximized in one direction alone does not count.
bool xwin_window::IsZoomed() {
  if (!window_) return false;
  if (lost_.load()) return false;
  if (zoomed_known_) return zoomed_;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool vert = false, horz = false;
  if (XGetWindowProperty(dpy(), window_, a_net_wm_state_, 0, 32, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
        x_data hold(data);
    if (format == 32) {
      const long* atoms = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        if (static_cast<unsigned long>(atoms[i]) == a_max_vert_) vert = true;
        if (static_cast<unsigned long>(atoms[i]) == a_max_horz_) horz = true;
      }
    }
  }
  // What was read stands until the next PropertyNotify of the state (one that came in with the reply
  // only makes the next look read it once more).
  zoomed_ = vert && horz;
  // Set even when the read failed, which counts as not maximized. Otherwise each call would repeat
  // the request.
  zoomed_known_ = true;
  return zoomed_;
}

// A request, not a change: it goes to the root window, where the window manager picks it up.
// IsZoomed reports true after the manager has updated the property and that notice has been read.
void xwin_window::ShowMaximized() {
  if (!window_) return;
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = window_;
  m.message_type = a_net_wm_state_;
  m.format = 32;
  m.data.l[0] = 1;  // add
  m.data.l[1] = static_cast<long>(a_max_vert_);
  m.data.l[2] = static_cast<long>(a_max_horz_);
  m.data.l[3] = 1;
  XSendEvent(dpy(), DefaultRootWindow(dpy()), False, SubstructureRedirectMask | SubstructureNotifyMask,
             reinterpret_cast<XEvent*>(&m));
  XFlush(dpy());
}

// Answers from the stored size without a request, so it is as recent as the last event read.
bool xwin_window::ClientSize(int* width, int* height) const {
  if (!window_) return false;
  if (width) *width = client_w_;
  if (height) *height = client_h_;
  return true;
}

// Waits for the server's answer, unlike the position on messages, and updates that position too.
// Outside the window the values may be negative or beyond its size. When the pointer is on another
// screen the outputs stay unchanged.
bool xwin_window::CursorPos(int* x, int* y) {
  if (!window_) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(dpy(), window_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  pointer_x_ = wx;
  pointer_y_ = wy;
  if (x) *x = wx;
  if (y) *y = wy;
  return true;
}

// Reads the physical keys, so it also works when this window saw no key event. The left and right
// key of a pair give the same bit.
uint32_t xwin_window::ModifierKeys() {
  if (!dpy()) return 0;
  char keys[32];
  XQueryKeymap(dpy(), keys);
  auto down = [&](KeySym sym) {
    KeyCode code = XKeysymToKeycode(dpy(), sym);
    // The keymap has one bit per key code: code 50 is byte 50 / 8 = 6, bit 50 % 8 = 2. Code 0
    // means that no key has this symbol.
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  };
  uint32_t m = 0;
  if (down(XK_Shift_L) || down(XK_Shift_R)) m |= XMOD_SHIFT;
  if (down(XK_Control_L) || down(XK_Control_R)) m |= XMOD_CONTROL;
  if (down(XK_Alt_L) || down(XK_Alt_R)) m |= XMOD_ALT;
  if (down(XK_Super_L) || down(XK_Super_R)) m |= XMOD_SUPER;
  return m;
}

bool xwin_window::VirtualKeysDown(std::vector<int32_t>* out, uint64_t* serial) {
  if (!out || !dpy() || lost_.load()) return false;
  out->clear();
  // The reading's own request: every event the server made before it carries a lower serial.
  if (serial) *serial = NextRequest(dpy());
  char keys[32];
  XQueryKeymap(dpy(), keys);
  // X key codes start at 8, so the first byte of the map is skipped.
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    // Both of the key's first levels: a keypad key types a digit with NumLock and moves without it.
    for (int level = 0; level < 2; ++level) {
      const int32_t vk = xwin_virtual_key(XkbKeycodeToKeysym(dpy(), static_cast<KeyCode>(code), 0, level));
      // Two keys, or both levels of one key, may give the same virtual key; the search keeps the
      // list free of repeats.
      if (vk != XVK_NONE && std::find(out->begin(), out->end(), vk) == out->end()) out->push_back(vk);
    }
  }
  return true;
}

// The pixels are copied into the request before XPutImage returns, so the caller may draw over
// them at once. They reach the screen when the buffer is sent, for which Flush exists.
kresult xwin_window::PutRect(const uint32_t* pixels, int width, int height, int stride, int left, int top, int right,
                             int bottom) {
  if (!window_) return K_UNSUPPORTED;
  if (!pixels || width < 1 || height < 1 || stride < width) return K_BADARG;
  // Clipping keeps XPutImage inside the caller's memory. For a 640 pixel wide image, left = -10
  // and right = 700 become 0 and 640.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (left >= right || top >= bottom) return K_OK;
  // The description refers to the pixels by address, so new contents at the same place need no new
  // one. A changed address, size or stride does.
  if (!image_ || image_pixels_ != pixels || image_width_ != width || image_height_ != height ||
      image_stride_ != stride) {
    image_.reset(XCreateImage(dpy(), static_cast<Visual*>(visual_), 24, ZPixmap, 0,
                          reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 32, stride * 4));
    if (!image_) return K_FAIL;
    // argb words in memory are blue, green, red, alpha: least significant byte first.
    image_->byte_order = LSBFirst;
    image_pixels_ = pixels;
    image_width_ = width;
    image_height_ = height;
    image_stride_ = stride;
  }
  // Source and destination corners are the same, so image and client area share one coordinate
  // system.
  XPutImage(dpy(), window_, static_cast<GC>(gc_), image_.get(), left, top, left, top, static_cast<unsigned>(right - left),
            static_cast<unsigned>(bottom - top));
  return K_OK;
}

void xwin_window::Flush() {
  if (dpy() && !lost_.load()) XFlush(dpy());
}

void xwin_window::Sync() {
  // False keeps the events that arrive during the wait in Xlib's queue, where the next PeekMessage
  // finds them.
  if (dpy() && !lost_.load()) XSync(dpy(), False);
}
