// guiwin: the window loop, the window procedure, Present and the dialogs.
#include "plugin/grafix/backends/xlib/i_guiwin.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "plugin/grafix/backends/xlib/guiwin_messages.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"

namespace {

a_class* guiwin_record = nullptr;

int32_t window_thread(void* data) {
  return static_cast<guiwin*>(data)->WindowThread();
}

}  // namespace

guiwin::guiwin() : wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

guiwin::~guiwin() {
  if (wake_fd >= 0) close(wake_fd);
}

void guiwin::Wake() {
  if (wake_fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);  // a full counter is already a wake-up
}

void guiwin::OnWindowClosed() {
  base::OnWindowClosed();
  Wake();
}

object* guiwin::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult guiwin::OpenWindow() {
  if (loop_active.exchange(true)) return K_ISOPEN;
  kernel* k = get_kernel();
  if (!k || k->PostToMainThread(window_thread, this) != K_OK) {
    loop_active.store(false);
    return K_FAIL;
  }
  return K_OK;
}

kresult guiwin::SetTitle(const char* text) {
  if (!text) text = "";
  if (text == title.GetText() || std::strcmp(text, title.GetText()) == 0) return K_OK;
  if (*text) {
    std::lock_guard<std::mutex> lock(title_lock);
    pending_title = text;
    title_changed = true;
  }
  const kresult r = base::SetTitle(text);
  if (*text) Wake();
  return r;
}

void guiwin::ApplyTitle() {
  if (!title_changed.load()) return;  // the loop's every turn: no lock while no title waits
  std::string t;
  {
    std::lock_guard<std::mutex> lock(title_lock);
    if (!title_changed) return;
    title_changed = false;
    t = pending_title;
  }
  if (window && window->HasWindow()) window->SetTitle(t.c_str());
}

uint32_t guiwin::WindowStyle() {
  uint32_t style = XWS_OVERLAPPED;
  auto* application = dynamic_cast<guiapp*>(GetMember("GUIApp"));
  if (!application || !application->IsType("guiapp")) return style;
  struct metric {
    int32_t kind;
    uint32_t bits;
  };
  static const metric metrics[] = {
      {0, XWS_CAPTION},
      {1, XWS_CAPTION | XWS_SYSMENU},
      {2, XWS_CAPTION | XWS_MINIMIZEBOX},
      {3, XWS_CAPTION | XWS_MAXIMIZEBOX},
      {7, XWS_THICKFRAME},
      {5, XWS_MAXIMIZE},
      {6, XWS_MINIMIZE},
  };
  for (const metric& m : metrics)
    if (application->GetDefaultMetric(m.kind) != 0) style |= m.bits;
  return style;
}

kresult guiwin::WindowThread() {
  loop_thread.store(std::this_thread::get_id());
  closing = false;
  auto fail = [this](const std::string& reason) {
    window.reset();
    loop_thread.store(std::thread::id());
    loop_active.store(false);
    WindowFailed(reason.c_str());
    return K_FAIL;
  };
  window.reset(new (std::nothrow) xwin_window());
  if (!window) return fail("no memory for the window");
  std::string error;
  if (window->Connect(&error) != K_OK) return fail(error);
  int W = 0, H = 0;
  if (!window->DesktopSize(&W, &H)) return fail("the screen has no size");
  const int x = W / 8, y = H / 8, w = 7 * W / 8 - W / 8, h = 7 * H / 8 - H / 8;
  const uint32_t style = WindowStyle() | (ShowsPointer() ? XWS_NOCURSOR : 0u);
  {
    std::lock_guard<std::mutex> lock(title_lock);
    title_changed = false;
  }
  window->SetApplicationClass(GetApplicationClass());
  if (window->Create(GetWindowTitle(), x, y, w, h, style, &error) != K_OK) return fail(error);
  window_id.store(window->WindowId());
  window_open.store(true);
  window->SetTimer(kTimerId, kTimerPeriodMs);

  const int fd = window->ConnectionFd();
  bool readable = true;  // whether the connection may hold something Xlib has not read yet
  bool woken = false;    // another thread has just asked for something
  // The kernel's stop wakes the loop as well, which then sees it at once.
  std::optional<stop_waker> waker(std::in_place, [this] { Wake(); });
  while (IsRunning()) {
    ApplyTitle();
    xwin_message m;
    const bool got = window->PeekMessage(&m, readable);
    // Once the server has gone nothing can be shown or asked: no message is served any more (the close
    // the layer asks for would put up a question that nobody can answer), the screen reports it.
    if (window->ConnectionLost()) {
      DisplayLost();
      break;
    }
    if (got) {
      HandleMessage(m);
      readable = true;  // handling may have talked to the server
      continue;
    }
    // Nothing waits: sleep on the connection and the wake-up until the server sends something, the
    // timer is due or another thread asks for something (a title, a stop), which is then seen at once.
    // An idle window thus wakes only for its timer. After a wake-up, and without a wake-up at all, the
    // wait is at most 10 ms, so that what the waking thread sets just after it is seen within 10 ms (a
    // stop is flagged after the screen's close). PeekMessage has just emptied Xlib's own queue, so poll
    // misses nothing.
    int32_t bound = window->MsUntilTimer(kTimerPeriodMs);
    if (woken || wake_fd < 0) bound = std::min<int32_t>(bound, 10);
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = poll(p, wake_fd >= 0 ? 2 : 1, bound);
    readable = n < 0 || p[0].revents != 0;
    woken = n > 0 && wake_fd >= 0 && p[1].revents != 0;
    if (woken) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake_fd, &count, sizeof count);  // resets the counter
    }
  }

  waker.reset();
  window->KillTimer(kTimerId);
  window_open.store(false);
  window_id.store(0);
  window->Disconnect();
  window.reset();
  OnWindowClosed();
  loop_thread.store(std::thread::id());
  loop_active.store(false);
  return K_OK;
}

void guiwin::HandleMessage(const xwin_message& m) {
  if (closing || !window) return;
  const guiwin_step s = guiwin_translate(m);
  if (s.down_entry) {
    scopedlock lock(&gui_lock);
    SetKeyDown(s.down_entry, s.down);
  }
  if (s.modifiers >= 0) {
    // A key pressed or let go while another window had the focus never reached this one: the
    // server's state at each pointer event is what holds.
    const uint32_t mods = static_cast<uint32_t>(s.modifiers);
    SetModifierKeys((mods & XMOD_SHIFT) != 0, (mods & XMOD_CONTROL) != 0, (mods & (XMOD_ALT | XMOD_SUPER)) != 0);
  }
  if (s.read_modifiers) ReadModifierKeys(m.x, m.y, true);
  if (s.read_state) {
    const bool is_minimized = window->IsIconic();
    const bool is_maximized = window->IsZoomed();
    if (TakeMaximizeRequest() && !is_maximized) window->ShowMaximized();
    NoteWindowState(is_maximized, is_minimized);
  }
  if (s.queue_client) {
    int cw = 0, ch = 0;
    if (window->ClientSize(&cw, &ch)) {
      gfxrect all(0, 0, cw, ch);
      QueueUpdateRect(&all);
    }
  }
  if (!s.dispatch) return;
  guievent_record e = s.file_dropped ? guievent_record::FileDropped(s.x, s.y, m.path.c_str())
                                     : guievent_record(s.type, s.x, s.y, s.value);
  if (m.message == XWM_KEYDOWN || m.message == XWM_KEYUP) e.window_serial = m.serial;
  Present(&e);
  // A close the application holds back (it asks first) leaves the window taking messages.
  if (s.closing && !IsRunning()) closing = true;
}

kresult guiwin::Present(guievent_record* event) {
  if (event) HandleWindowEvent(event);
  if (!window || !window->HasWindow() || !OnWindowThread()) return K_OK;
  scopedlock lock;
  AttachLock(&lock);
  const pixelimage* img = GetImage();
  if (!img->pixels || img->width <= 0 || img->height <= 0) return K_OK;
  gfxrect r;
  int32_t put = 0;
  while (PopUpdateRect(&r) == K_OK) {
    window->PutRect(img->pixels, img->width, img->height, img->stride, r.left, r.top, r.right, r.bottom);
    put++;
  }
  // Only what changed is sent; once it is, the server has it (nothing is sent when nothing changed).
  if (put > 0) window->Sync();
  NotePresented();
  return K_OK;
}

bool guiwin::ReadModifierKeys(int32_t, int32_t, bool reset) {
  if (!window || !OnWindowThread()) return false;
  const uint32_t mods = window->ModifierKeys();
  const bool alt = (mods & (XMOD_ALT | XMOD_SUPER)) != 0;
  const bool ctrl = (mods & XMOD_CONTROL) != 0;
  scopedlock lock(&gui_lock);
  if (alt) SetKeyDown(GE_KB_MENU, true);
  if (ctrl) SetKeyDown(GE_KB_CONTROL, true);
  if (reset) {
    if (!alt) SetKeyDown(GE_KB_MENU, false);
    if (!ctrl) SetKeyDown(GE_KB_CONTROL, false);
  }
  return alt || ctrl;
}

kresult guiwin::ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial) {
  std::fill(std::begin(down), std::end(down), false);
  if (serial) *serial = 0;
  std::vector<int32_t> keys;
  if (!window || !OnWindowThread() || !window->VirtualKeysDown(&keys, serial)) return K_UNSUPPORTED;
  for (int32_t vk : keys) {
    const xwin_key_action a = guiwin_key_action(vk);
    const int32_t code = a.event_value ? a.event_value : a.down_entry;
    if (code > 0 && code < kGuiKeyCount) down[code] = true;
  }
  return K_OK;
}

// ---- dialogs ------------------------------------------------------------------------------------------

void guiwin::PaintAll() {
  if (!window || !window->HasWindow()) return;
  const pixelimage* img = GetImage();
  if (!img->pixels) return;
  window->PutRect(img->pixels, img->width, img->height, img->stride, 0, 0, img->width, img->height);
  window->Flush();
}

bool guiwin::BeginDialog() {
  dialog_open.store(true);
  if (!window || !window->HasWindow() || !OnWindowThread()) return false;
  window->SetDialogMode(true);
  return true;
}

void guiwin::EndDialog(bool began) {
  if (began && window) window->SetDialogMode(false);
  dialog_open.store(false);
}

kresult guiwin::FileDialog(bool, const char* type_name, const char* default_path, object* file_types,
                           kstring* out) {
  if (!out) return K_FAIL;
  const std::string start = default_path ? default_path : "";
  out->SetText(start.c_str());
  const bool began = BeginDialog();
  std::string chosen;
  int32_t r;
  {
    // The dialog's loop serves this window's connection: repaints only.
    std::unique_ptr<guifltk_fd_server> serve;
    if (began)
      serve.reset(new (std::nothrow) guifltk_fd_server(window->ConnectionFd(), [this] {
        if (window) window->ServeRepaints([this] { PaintAll(); });
      }));
    r = guifltk_choose_file(type_name ? type_name : "", start, gui_file_types(file_types), &chosen);
  }
  EndDialog(began);
  if (r != K_OK || chosen.empty()) return K_FAIL;
  return out->SetText(chosen.c_str()) == K_OK ? K_OK : K_FAIL;
}

kresult guiwin::ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                                 kstring* out) {
  return FileDialog(false, type_name, default_path, file_types, out);
}

kresult guiwin::ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                                 kstring* out) {
  return FileDialog(true, type_name, default_path, file_types, out);
}

kresult guiwin::ChooseColour(const char* title_text, argb colour, uint8_t out[4]) {
  if (!out) return K_FAIL;
  const bool began = BeginDialog();
  int32_t r;
  {
    std::unique_ptr<guifltk_fd_server> serve;
    if (began)
      serve.reset(new (std::nothrow) guifltk_fd_server(window->ConnectionFd(), [this] {
        if (window) window->ServeRepaints([this] { PaintAll(); });
      }));
    r = guifltk_choose_colour(title_text ? title_text : "", colour, out);
  }
  EndDialog(began);
  return r == 0 ? K_OK : K_FAIL;
}

// ---- registration -------------------------------------------------------------------------------------

object* create_guiwin() { return new (std::nothrow) guiwin(); }

a_class* register_guiwin_class(kclassloader*) {
  if (guiwin_record) return guiwin_record;
  if (!find_class("gui")) return nullptr;
  guiwin_record = register_class("guiwin", "gui", create_guiwin);
  return guiwin_record;
}
