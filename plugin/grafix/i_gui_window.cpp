// gui: what the screen keeps of its window: stopping, the window state saved in the application's
// preferences, and the dialogs a back-end may offer (the screen itself has none).
#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kitem.h"
#include "kernel/kernel.h"
#include "kernel/kresult.h"
#include "plugin/grafix/i_gadget.h"
#include "plugin/grafix/i_gui.h"
#include "sos/ktext/kdiag.h"

// Shuts the screen down and keeps its minimized and maximized state in the application's
// preferences. WindowFailed and CloseFromFrame both run Stop under gui_lock, release the lock, and
// then give the kernel an exit status and stop it. Stop leaves the stopping flag set, which makes
// IsRunning answer false. The file and colour dialogs are defaults that report themselves absent
// and fail when called.
int32_t gui::Stop() {
  OnWindowClosed();
  // app is cleared together with its reference, so a second Stop skips the release.
  if (app_ref.IsAttached() && app) {
    (void)app_ref.Release();
    app = nullptr;
  }
  stopping = true;
  return K_OK;
}

void gui::WindowFailed(const char* reason) {
  const char* name = GetClass() ? GetClass()->GetName() : "gui";
  diag_eprintf("%s: the window could not be opened: %s\n", name, reason && *reason ? reason : "unknown reason");
  ReportWindowFailure(15);
  {
    scopedlock lock(&gui_lock);
    (void)Stop();
  }
  if (kernel* k = get_kernel()) {
    // Set before the kernel is stopped, so the status is in place when the shutdown begins.
    k->SetExitStatus(kGuiNoWindowExit);
    k->Stop();
  }
}

void gui::CloseFromFrame(int32_t exit_status) {
  {
    scopedlock lock(&gui_lock);
    (void)Stop();
  }
  if (kernel* k = get_kernel()) {
    k->SetExitStatus(exit_status);
    k->Stop();
  }
}

bool gui::IsRunning() {
  kernel* k = get_kernel();
  return GetClass() && !(k && k->IsStopping()) && !stopping;
}

int32_t gui::SyncWindowState() {
  if (minimized == written_minimized && maximized == written_maximized) return K_OK;
  if (app) {
    if (minimized) {
      (void)app->WritePreferenceInt("minimized", 1);
      (void)app->WritePreferenceInt("maximized", 0);
    } else {
      (void)app->WritePreferenceInt("minimized", 0);
    }
  }
  written_minimized = minimized;
  if (app) {
    // This block runs last and wins when both flags are set: the preferences then end as maximized
    // 1 and minimized 0. With minimized alone they end as minimized 1 and maximized 0.
    if (maximized) {
      (void)app->WritePreferenceInt("maximized", 1);
      (void)app->WritePreferenceInt("minimized", 0);
    } else {
      (void)app->WritePreferenceInt("maximized", 0);
    }
  }
  written_maximized = maximized;
  return K_OK;
}

int32_t gui::ChooseFileToOpen(const char*, const char*, object*, kstring*) { return K_FAIL; }
bool gui::HasOpenFileDialog() { return false; }
int32_t gui::ChooseFileToSave(const char*, const char*, object*, kstring*) { return K_FAIL; }
bool gui::HasSaveFileDialog() { return false; }
bool gui::HasColourChooser() { return false; }
int32_t gui::ChooseColour(const char*, argb, uint8_t*) { return K_FAIL; }
bool gui::SpareQuery1() { return false; }
int32_t gui::SpareOp1() { return K_FAIL; }
int32_t gui::SpareOp2() { return K_FAIL; }
int32_t gui::SpareOp3() { return K_FAIL; }
bool gui::SpareQuery2() { return false; }
bool gui::SpareQuery3() { return false; }
bool gui::SpareQuery4() { return false; }

std::vector<std::string> gui_file_types(object* types) {
  std::vector<std::string> out;
  if (!types) return out;
  if (auto* a = dynamic_cast<array*>(types)) {
    klist items;
    void** slots = nullptr;
    int32_t count = 0;
    // A listing that does not return K_OK gives an empty result, and objects without text are
    // passed over.
    if (a->ListObjects(&items, &slots, &count, nullptr) == K_OK)
      for (object* o : kitems<object>(items))
        if (o && o->HasText()) out.emplace_back(o->GetText());
    return out;
  }
  if (types->HasText()) out.emplace_back(types->GetText());
  return out;
}
