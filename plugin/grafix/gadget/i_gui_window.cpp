// gui: what the screen keeps of its window: running the application (Run, Stop), the window state saved
// in the application's preferences, the title, and the dialogs a back-end may offer (the screen itself
// has none).
#include <algorithm>
#include <chrono>
#include <iterator>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"

kresult gui::Run() {
  {
    scopedlock lock;
    AttachLock(&lock);
    if (started.load()) return K_FAIL;
    object* sprites = GetMember("Sprites");
    if (!sprites || !sprites->IsType("array")) return K_FAIL;
    object* member = GetMember("GUIApp");
    int32_t start_minimized = 0, start_maximized = 0;
    if (member) {
      if (member->ReadPreferenceInt("minimized", &start_minimized) != K_OK) start_minimized = 0;
      if (member->ReadPreferenceInt("maximized", &start_maximized) != K_OK) start_maximized = 0;
    }
    auto* application = member && member->IsType("guiapp") ? dynamic_cast<gadget*>(member) : nullptr;
    auto* app_skin = dynamic_cast<gui_application*>(member);
    if (!application || !app_skin) return K_FAIL;
    if (SetApplication(application) != K_OK || application->OnAttach(this) != K_OK) {
      // No window will open for an application that did not attach: the screen ends, as when its
      // window cannot be made.
      Stop();
      return K_FAIL;
    }
    if (sprite* pointer = application->GetMousePointer()) SetMousePointer(pointer);
    (void)app_skin->LoadSkin(nullptr);  // a skin that cannot be read leaves the built-in look
    window_failure.store(K_OK);
    const kresult opened = OpenWindow();
    if (opened != K_OK) {
      Stop();
      return opened;
    }
    // The window loop may dispatch already: the state is set under the gui lock.
    scopedlock state_lock(&gui_lock);
    if (start_minimized) {
      SetMinimized(true);
      written_minimized = true;
    } else if (start_maximized) {
      SetMaximized(true);
      written_maximized = true;
    }
  }
  // The wait holds no lock: the first event comes through the window loop's dispatch. A back-end that
  // finds it cannot open its window reports it, and the start ends at once instead of waiting.
  const bool came = poll_until([this] { return started.load() || window_failure.load() != K_OK; },
                               std::chrono::milliseconds(100), std::chrono::milliseconds(first_event_wait_ms));
  if (!started.load() && window_failure.load() != K_OK) {
    Stop();
    return window_failure.load();
  }
  return came && started.load() ? K_OK : K_TIMEOUT;
}

kresult gui::Stop() {
  scopedlock lock(&gui_lock);  // not in the middle of another thread's dispatch
  return StopUnlocked();
}

kresult gui::StopUnlocked() {
  OnWindowClosed();
  if (app_ref.IsAttached() && app) {
    // The application leaves the screen: its tree no longer finds this gui.
    a_ref hold(A_REF_HERE);
    hold.Attach(app, "stopping");
    gadget* was = app;
    app = nullptr;
    // Out of the Children array it has no parent any more (surface::GetParent).
    if (array* children = ChildrenArray(); children && children->FindRef(was)) children->Remove(was);
    app_ref.Release();
  }
  stopping = true;
  return K_OK;
}

void gui::WindowFailed(const char* reason) {
  const char* name = GetClass() ? GetClass()->GetName() : "gui";
  diag_eprintf("%s: the window could not be opened: %s\n", name, reason && *reason ? reason : "unknown reason");
  ReportWindowFailure(K_UNSUPPORTED);
  {
    scopedlock lock(&gui_lock);
    Stop();
  }
  if (kernel* k = get_kernel()) {
    k->SetExitStatus(kGuiNoWindowExit);
    k->Stop();
  }
}

void gui::CloseFromFrame(int32_t exit_status) {
  {
    scopedlock lock(&gui_lock);
    Stop();
  }
  if (kernel* k = get_kernel()) {
    k->SetExitStatus(exit_status);
    k->Stop();
  }
}

void gui::DisplayLost() {
  if (!IsRunning() || display_lost.exchange(true)) return;
  const char* name = GetClass() ? GetClass()->GetName() : "gui";
  diag_eprintf("%s: the connection to the display broke; the program ends\n", name);
  {
    scopedlock lock(&gui_lock);
    close_held = false;
    if (auto* application = dynamic_cast<gui_application*>(GetMember("GUIApp"))) application->OnDisplayLost(this);
    Stop();
  }
  if (kernel* k = get_kernel()) {
    k->SetExitStatus(kGuiDisplayLostExit);
    k->Stop();
  }
}

bool gui::HoldClose(bool from_frame, int32_t exit_status) {
  scopedlock lock(&gui_lock);
  auto* application = dynamic_cast<gui_application*>(GetMember("GUIApp"));
  if (!application || !IsRunning() || !application->HoldClose(this)) return false;
  close_held = true;
  close_held_from_frame = from_frame;
  close_held_status = exit_status;
  // What the application shows instead is painted now, not at the next event.
  RemoveSprites();
  (void)RedrawPass();
  PlaceSprites();
  FlushChanged();
  return true;
}

kresult gui::EndHeldClose(bool go_ahead) {
  bool from_frame = false;
  int32_t status = 0;
  {
    scopedlock lock(&gui_lock);
    if (!close_held) return K_EMPTY;
    close_held = false;
    if (!go_ahead) return K_OK;
    from_frame = close_held_from_frame;
    status = close_held_status;
    if (!from_frame) (void)Stop();
  }
  if (from_frame) {
    CloseFromFrame(status);
  } else if (kernel* k = get_kernel()) {
    k->Stop();
  }
  return K_OK;
}

const char* gui::GetWindowTitle() {
  object* member = GetMember("GUIApp");
  if (auto* application = dynamic_cast<gui_application*>(member); application && member->IsType("guiapp"))
    return application->GetVersionText();
  fallback_title.SetText("qx7grafish user interphase");
  return fallback_title.GetText();
}

const char* gui::GetApplicationClass() {
  object* member = GetMember("GUIApp");
  if (member && member->GetClass()) return member->GetClass()->GetName();
  return GetClass() ? GetClass()->GetName() : "gui";
}

bool gui::IsRunning() {
  kernel* k = get_kernel();
  return GetClass() && !(k && k->IsStopping()) && !stopping;
}

kresult gui::SyncWindowState() {
  if (minimized == written_minimized && maximized == written_maximized) return K_OK;
  if (app) {
    if (minimized) {
      (void)app->WritePreferenceInt("minimized", 1);  // best-effort preference
      (void)app->WritePreferenceInt("maximized", 0);  // best-effort preference
    } else {
      (void)app->WritePreferenceInt("minimized", 0);  // best-effort preference
    }
  }
  written_minimized = minimized;
  if (app) {
    if (maximized) {
      (void)app->WritePreferenceInt("maximized", 1);  // best-effort preference
      (void)app->WritePreferenceInt("minimized", 0);  // best-effort preference
    } else {
      (void)app->WritePreferenceInt("maximized", 0);  // best-effort preference
    }
  }
  written_maximized = maximized;
  return K_OK;
}

kresult gui::ChooseFileToOpen(const char*, const char*, object*, kstring*) { return K_FAIL; }
bool gui::HasOpenFileDialog() { return false; }
kresult gui::ChooseFileToSave(const char*, const char*, object*, kstring*) { return K_FAIL; }
bool gui::HasSaveFileDialog() { return false; }
bool gui::HasColourChooser() { return false; }
kresult gui::ChooseColour(const char*, argb, uint8_t*) { return K_FAIL; }
bool gui::SpareQuery1() { return false; }
kresult gui::SpareOp1() { return K_FAIL; }
kresult gui::SpareOp2() { return K_FAIL; }
kresult gui::SpareOp3() { return K_FAIL; }
bool gui::SpareQuery2() { return false; }
bool gui::SpareQuery3() { return false; }
bool gui::SpareQuery4() { return false; }
kresult gui::ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial) {
  std::fill(std::begin(down), std::end(down), false);
  if (serial) *serial = 0;
  return K_UNSUPPORTED;
}

std::vector<std::string> gui_file_types(object* types) {
  std::vector<std::string> out;
  if (!types) return out;
  if (auto* a = dynamic_cast<array*>(types)) {
    klist items;
    void** slots = nullptr;
    int32_t count = 0;
    if (a->ListObjects(&items, &slots, &count, nullptr) == K_OK)
      for (object* o : kitems<object>(items))
        if (o && o->HasText()) out.emplace_back(o->GetText());
    return out;
  }
  if (types->HasText()) out.emplace_back(types->GetText());
  return out;
}
