// guifltk: the window loop, Present and DrawAll, the close from the frame, and the choosers.
#include "plugin/grafix/backends/fltk/i_guifltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/x.H>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/kernel.h"
#include "plugin/grafix/backends/dialogs/guifltk_dialogs.h"
#include "sos/ktext/kresult.h"
#include "sos/ktext/worker.h"

namespace {
a_class* guifltk_record = nullptr;
}  // namespace

guifltk::guifltk() = default;

guifltk::~guifltk() {
  {
    guifltk_locked lock;
    if (window) window->SetGui(nullptr);
    window = nullptr;
  }
  guifltk_wake();  // the loop ends at once
}

object* guifltk::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return base::CallMethod(process, method, input, output);
}

kresult guifltk::OpenWindow() {
  if (loop_active.exchange(true)) return K_ISOPEN;
  kernel* k = get_kernel();
  if (!k || k->PostToMainThread(WindowThread, this) != K_OK) {
    loop_active.store(false);
    return K_FAIL;
  }
  return K_OK;
}

kresult guifltk::SetTitle(const char* text) {
  if (!text) text = "";
  if (text == title.GetText() || std::strcmp(text, title.GetText()) == 0) return K_OK;
  const kresult r = base::SetTitle(text);
  // The label changes on the loop's next turn: Xlib is served by the loop's thread only.
  {
    guifltk_locked lock;
    title_changed = true;
  }
  guifltk_wake();
  return r;
}

void guifltk::ApplyTitle() {
  if (!title_changed || !window) return;
  title_changed = false;
  // The window keeps its own copy of the label.
  window->copy_label(title.GetText());
}

bool guifltk::HasWindow() {
  guifltk_locked lock;
  return window != nullptr;
}

unsigned long guifltk::WindowId() {
  guifltk_locked lock;
  return window && window->shown() ? fl_xid(window) : 0;
}

int32_t guifltk::WindowThread(void* screen) {
  auto* self = static_cast<guifltk*>(screen);
  std::string error;
  guifltk_window* w = nullptr;
  {
    guifltk_locked lock;
    w = guifltk_make_window(self, self->GetWindowTitle(), &error);
    self->window = w;
    self->title_changed = false;
  }
  if (!w) {
    self->loop_active.store(false);
    self->WindowFailed(error.c_str());
    return K_FAIL;
  }
  self->SetTitle(self->GetWindowTitle());
  // From here on the screen may be destroyed under the loop: only the window is touched, and the
  // screen only through the window's gui pointer under the FLTK lock.
  // The kernel's stop wakes the loop as well, which then sees it at once.
  const stop_waker waker(guifltk_wake);
  const kresult r = guifltk_run_loop(w, [w] {
    kernel* k = get_kernel();
    if (k && k->IsStopping()) return false;
    guifltk_locked lock;
    auto* owner = dynamic_cast<guifltk*>(w->Gui());
    if (owner) owner->ApplyTitle();
    return owner != nullptr;
  });
  {
    guifltk_locked lock;
    if (auto* owner = dynamic_cast<guifltk*>(w->Gui())) {
      owner->window = nullptr;
      w->SetGui(nullptr);
      // The display went away: nothing more can be shown or asked, and the screen reports it.
      if (guifltk_connection_lost()) owner->DisplayLost();
      owner->OnWindowClosed();
      owner->loop_active.store(false);
    }
    w->hide();
    delete w;
  }
  Fl::flush();
  return r;
}

void guifltk::Present(const guifltk_event* event) {
  guifltk_locked lock;
  if (!window) return;
  guifltk_shared& state = guifltk_state();
  const bool outer = !state.presenting.exchange(true);
  if (event) {
    // A key pressed or let go while another window had the focus never reached this one: the
    // window system's state at each pointer event is what holds.
    if (event->has_modifiers) SetModifierKeys(event->shift, event->ctrl, event->alt);
    guievent_record e(event->type, event->x, event->y, event->value);
    e.window_serial = event->serial;
    HandleWindowEvent(&e);
  }
  if (window) {
    scopedlock surface_lock;
    AttachLock(&surface_lock);
    const pixelimage* img = GetImage();
    int32_t drawn = 0;
    if (img->pixels && img->width > 0 && img->height > 0)
      presenter.DrawQueued(
          window, *img,
          [this](intrect* r) {
            gfxrect g;
            if (PopUpdateRect(&g) != K_OK) return false;
            *r = to_intrect(g);
            return true;
          },
          &drawn);
    // Once sent, the server has it (nothing is sent when nothing changed).
    if (drawn > 0) XSync(fl_display, False);
  }
  NotePresented();
  if (outer) state.presenting.store(false);
}

kresult guifltk::ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial) {
  guifltk_locked lock;
  if (serial) *serial = 0;
  if (!window) {
    std::fill(std::begin(down), std::end(down), false);
    return K_UNSUPPORTED;
  }
  return guifltk_keys_down(down, kGuiKeyCount, serial);
}

void guifltk::DrawAll() {
  if (!window) return;
  const pixelimage* img = GetImage();
  if (!img->pixels || img->width <= 0 || img->height <= 0) return;
  presenter.DrawAll(window, *img);
}

void guifltk::CloseRequested() {
  // The application may ask its user first: the window then shows the question and goes on.
  if (HoldClose(true, kGuiFrameClosedExit)) {
    Present(nullptr);
    return;
  }
  CloseFromFrame(kGuiFrameClosedExit);
}

kresult guifltk::ChooseFile(const char* message, const char* default_path, object* file_types, kstring* out) {
  if (!out) return K_FAIL;
  std::string chosen;
  if (guifltk_choose_file(message ? message : "", default_path ? default_path : "", gui_file_types(file_types),
                          &chosen) != 0 ||
      chosen.empty())
    return K_FAIL;
  return out->SetText(chosen.c_str());
}

kresult guifltk::ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                                  kstring* out) {
  return ChooseFile(type_name, default_path, file_types, out);
}

kresult guifltk::ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                                  kstring* out) {
  return ChooseFile(type_name, default_path, file_types, out);
}

kresult guifltk::ChooseColour(const char* title_text, argb colour, uint8_t out[4]) {
  if (!out) return K_FAIL;
  return guifltk_choose_colour(title_text ? title_text : "", colour, out) == K_OK ? K_OK : K_FAIL;
}

// ---- registration -------------------------------------------------------------------------------------

object* create_guifltk() { return new (std::nothrow) guifltk(); }

a_class* register_guifltk_class() {
  if (guifltk_record) return guifltk_record;
  if (!find_class("grafix") || !find_class("gui")) return nullptr;
  guifltk_record = register_class("guifltk", "gui", create_guifltk);
  if (guifltk_record) fl_register_images();
  return guifltk_record;
}

a_class* guifltk_module_entry(kclassloader*) { return register_guifltk_class(); }
