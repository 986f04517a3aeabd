// xwin_window: the small window layer under guiwin. One top-level X window with a queue of messages in
// the manner guiwin's window procedure expects: paint, activate, size, close, keys and characters,
// timers, pointer moves, presses, wheel turns and dropped files; and copying of pixel rectangles to
// the window with XPutImage straight from 32-bit argb memory.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/grafix/backends/xlib/xwindrop.h"
#include "plugin/grafix/backends/xlib/xwinkeys.h"
#include "sos/ktext/kresult.h"

// Xlib's types, kept out of the header's users.
struct _XDisplay;
struct _XImage;
union _XEvent;

// Message codes.
#define XWIN_MESSAGES(X)                                                                   \
  X(XWM_NONE, 0)                                                                           \
  X(XWM_SIZE, 1)        /* the client size changed or the window came back: width, height */ \
  X(XWM_ACTIVATE, 2)    /* the window got the keyboard focus */                            \
  X(XWM_PAINT, 3)       /* part of the window must be drawn again */                       \
  X(XWM_CLOSE, 4)       /* the user asked to close the window */                           \
  X(XWM_KEYDOWN, 5)     /* key: a virtual key (also each auto-repeat) */                   \
  X(XWM_KEYUP, 6)       /* key: a virtual key */                                           \
  X(XWM_CHAR, 7)        /* value: one byte of a press (xwin_passes_char) */                \
  X(XWM_TIMER, 8)       /* value: the timer id */                                          \
  X(XWM_MOUSEMOVE, 9)                                                                      \
  X(XWM_BUTTONDOWN, 10) /* value: 1 left, 3 right */                                       \
  X(XWM_BUTTONUP, 11)   /* value: 1 left, 3 right */                                       \
  X(XWM_MOUSEWHEEL, 12) /* value: +120 a notch away from the user, -120 towards */         \
  X(XWM_DROPFILE, 13)   /* path: one dropped file */

enum : int32_t {
#define XWIN_MESSAGE_ENUM(name, code) name = code,
  XWIN_MESSAGES(XWIN_MESSAGE_ENUM)
#undef XWIN_MESSAGE_ENUM
};
// The message's name ("XWM_PAINT"), or "?" for an unknown code.
const char* xwin_message_name(int32_t message);

// Window styles, as guiwin derives them from the application's metrics.
enum : uint32_t {
  XWS_OVERLAPPED = 0,
  XWS_CAPTION = 0x00C00000,
  XWS_SYSMENU = 0x00080000,
  XWS_MINIMIZEBOX = 0x00020000,
  XWS_MAXIMIZEBOX = 0x00010000,
  XWS_THICKFRAME = 0x00040000,
  XWS_MAXIMIZE = 0x01000000,
  XWS_MINIMIZE = 0x20000000,
  XWS_NOCURSOR = 0x00000001,  // our own: no X cursor over the window (the program draws its pointer)
};

// Modifier keys held, as ModifierKeys reports them.
enum : uint32_t { XMOD_SHIFT = 1, XMOD_CONTROL = 2, XMOD_ALT = 4, XMOD_SUPER = 8 };
// The XMOD_ bits of an X event's state field (Shift, Control, Mod1 as Alt, Mod4 as Super).
int32_t xwin_modifier_bits(unsigned state);

struct xwin_message {
  int32_t message = XWM_NONE;
  int32_t x = 0;  // the pointer in client coordinates when the message was made
  int32_t y = 0;
  int32_t key = XVK_NONE;
  int32_t value = 0;
  // Pointer messages: the modifier keys held (XMOD_ bits) as the server reports them with the event,
  // seen by the window or not; -1 on the other messages.
  int32_t modifiers = -1;
  int32_t width = 0;  // XWM_SIZE: the client size
  int32_t height = 0;
  std::string path;  // XWM_DROPFILE
  // XWM_KEYDOWN, XWM_KEYUP: the X event's serial (the last request the server had handled when it
  // made the event).
  uint64_t serial = 0;
};

// One connection and one window. Everything runs on the thread that connected; nothing here is
// thread-safe. The layer never ends the process: X protocol errors are recorded, not fatal.
class xwin_window {
 public:
  xwin_window() = default;
  ~xwin_window();
  xwin_window(const xwin_window&) = delete;
  xwin_window& operator=(const xwin_window&) = delete;

  // Opens the connection to the display named by DISPLAY (or `display_name` when given). K_FAIL
  // with a message in *error when there is none or it offers no 24-bit TrueColor visual with the
  // argb channel layout.
  [[nodiscard]] kresult Connect(std::string* error, const char* display_name = nullptr);
  bool IsConnected() const { return display_ != nullptr; }
  // The size of the whole screen; false without a connection.
  bool DesktopSize(int* width, int* height) const;

  // Makes and maps the window. The client area is placed at (x, y) with the given size (a window
  // manager may move it). Styles: without XWS_THICKFRAME the size is fixed; without XWS_CAPTION
  // the frame has no title bar; XWS_MAXIMIZE and XWS_MINIMIZE ask for that state. The window takes
  // dropped files (XDND) and the close request. K_FAIL without a connection or when a window
  // exists already.
  [[nodiscard]] kresult Create(const char* title, int x, int y, int width, int height, uint32_t style,
                 std::string* error);
  // Destroys the window (the connection stays); timers and queued messages go with it.
  void Destroy();
  // Destroys the window and closes the connection.
  void Disconnect();
  // The application's class for WM_CLASS, set before Create ("qx7" when none is given).
  void SetApplicationClass(const char* name) { application_class_ = name ? name : ""; }
  bool HasWindow() const { return window_ != 0; }
  unsigned long WindowId() const { return window_; }
  int ConnectionFd() const;

  void SetTitle(const char* title);
  // Starts (or restarts) timer `id` with the period in milliseconds; XWM_TIMER messages come no
  // oftener than that, and never pile up.
  void SetTimer(int32_t id, int32_t period_ms);
  void KillTimer(int32_t id);
  // Milliseconds until the next timer is due (0 when one is due now), at most `longest`; `longest`
  // without timers. A loop that has nothing queued waits this long on the connection.
  int32_t MsUntilTimer(int32_t longest) const;

  // Takes the next message off the queue, reading what the server sent first; a due timer gives a
  // message only when nothing else waits. False when there is none. A loop that has just waited on the
  // connection and found nothing to read passes read_server false: only the events Xlib holds already
  // are taken, without asking the connection again (an idle window's loop makes no system call here).
  bool PeekMessage(xwin_message* out, bool read_server = true);

  // While set, only paints are queued and everything else the window receives is dropped: the mode
  // for a dialog's own loop, which serves this connection with ServeRepaints.
  void SetDialogMode(bool on);
  bool InDialogMode() const { return dialog_mode_; }
  // Reads what the server sent and calls paint() once when any part of the window must be drawn
  // again; only for dialog mode (any other message is dropped).
  void ServeRepaints(const std::function<void()>& paint);

  // State as guiwin's timer reads it, kept from the events the window receives: minimized from its
  // unmapping and mapping, maximized from _NET_WM_STATE, which is read again only after a change of it
  // was announced (a window left alone asks the server nothing).
  bool IsIconic() const { return iconic_; }
  bool IsZoomed();
  // The serial number the next request to the server gets (0 without a connection): how many requests
  // this connection has made, for tests and tools.
  unsigned long NextRequestSerial() const;
  void ShowMaximized();
  bool ClientSize(int* width, int* height) const;
  // The pointer now, in client coordinates; false without a window.
  bool CursorPos(int* x, int* y);
  // The modifier keys held now (XMOD_*), read from the keyboard.
  uint32_t ModifierKeys();
  // The virtual keys the server has down now, whichever window saw them go down, each once into *out,
  // and *serial (when given) the reading's request serial, as key messages carry theirs: true, or false
  // without a connection.
  bool VirtualKeysDown(std::vector<int32_t>* out, uint64_t* serial = nullptr);

  // Copies the rectangle [left, right) × [top, bottom) of the image (argb words, stride in pixels) to
  // the same place in the window, clipped to the image. The image description is kept between
  // calls, so nothing is allocated while the image stays the same. K_UNSUPPORTED without a window,
  // K_BADARG for a null image, K_OK otherwise (also for an empty rectangle).
  kresult PutRect(const uint32_t* pixels, int width, int height, int stride, int left, int top,
                  int right, int bottom);
  // Sends what is buffered to the server.
  void Flush();
  // Sends what is buffered and waits until the server has done it (a grab made afterwards sees it).
  void Sync();

  // True once the connection to the server broke (a close message is then queued once).
  bool ConnectionLost() const { return lost_.load(); }
  // The last X protocol error code seen (0 when none); errors never end the process.
  static int LastXError();

 private:
  void ReadEvents(bool read_server = true);
  void Translate(_XEvent* ev);
  void Post(const xwin_message& m);
  void PostPaint();
  void PostSize();
  xwin_message At(int32_t message) const;
  void HandleClientMessage(_XEvent* ev);
  void HandleSelection(_XEvent* ev);
  void SendDndStatus(bool accept);
  void SendDndFinished(bool accepted);
  void ResetDnd();
  bool InternAtoms();

  // Xlib's handles, freed by their own functions.
  struct display_closer {
    void operator()(_XDisplay* d) const;
  };
  struct image_destroyer {
    void operator()(_XImage* image) const;  // the pixels stay the caller's
  };
  _XDisplay* dpy() const { return display_.get(); }

  std::unique_ptr<_XDisplay, display_closer> display_;
  unsigned long window_ = 0;
  std::string application_class_;
  void* visual_ = nullptr;  // Visual*
  unsigned long colormap_ = 0;
  void* gc_ = nullptr;  // GC
  std::unique_ptr<_XImage, image_destroyer> image_;
  const uint32_t* image_pixels_ = nullptr;
  int image_width_ = 0, image_height_ = 0, image_stride_ = 0;
  bool detectable_repeat_ = false;
  int32_t pressed_vk_[256] = {};  // the virtual key of each key code while it is held
  std::atomic<bool> lost_{false};  // set by Xlib when the connection broke
  bool lost_reported_ = false;

  std::deque<xwin_message> queue_;
  bool paint_queued_ = false;
  bool dialog_mode_ = false;
  bool dialog_paint_ = false;
  bool mapped_ = false;
  bool iconic_ = false;
  bool zoomed_ = false;
  bool zoomed_known_ = false;  // false until _NET_WM_STATE was read after its last change
  int client_w_ = 0, client_h_ = 0;
  // Where the pointer is while it is not over the window: no gadget is there.
  static constexpr int kPointerOutside = -32768;
  int pointer_x_ = kPointerOutside, pointer_y_ = kPointerOutside;

  struct timer {
    int32_t id;
    int64_t period_us;
    int64_t due_us;
  };
  std::vector<timer> timers_;

  // XDND target state.
  xdnd_target dnd_;
  int dnd_x_ = 0, dnd_y_ = 0;

  // Atoms.
  unsigned long a_wm_protocols_ = 0, a_wm_delete_ = 0, a_net_wm_name_ = 0, a_utf8_ = 0, a_net_wm_state_ = 0,
                a_max_vert_ = 0, a_max_horz_ = 0, a_motif_hints_ = 0, a_dnd_aware_ = 0, a_dnd_enter_ = 0,
                a_dnd_position_ = 0, a_dnd_status_ = 0, a_dnd_leave_ = 0, a_dnd_drop_ = 0, a_dnd_finished_ = 0,
                a_dnd_selection_ = 0, a_dnd_type_list_ = 0, a_dnd_action_copy_ = 0, a_uri_list_ = 0,
                a_dnd_data_ = 0;
};
