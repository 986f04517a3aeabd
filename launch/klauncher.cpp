// klauncher and kguilauncher: the program's start-up (argument list, kernel, gui object, main-thread loop).
#include "launch/klauncher.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_object.h"
#include "kernel/k_options.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "kernel/ktextutil.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/worker.h"

namespace {
void* instance_handle = nullptr;
void* hidden_window = nullptr;
// The hidden top-level window is a token only: nothing is shown on this platform.
char hidden_window_token = 0;

bool is_space(char c) { return c && std::strchr(" \a\b\f\n\r\t\v", c) != nullptr; }
}  // namespace

void* launcher_instance() { return instance_handle; }
void* launcher_hidden_window() { return hidden_window; }

klauncher::klauncher() {
  option_list()->Set("-kplain", "1");
  mode = 0;
}

klauncher::~klauncher() {
  if (mode == 0 && options.Find("-waitend")) std::getchar();
}

int32_t klauncher::Run(int n, char** args) {
  for (int i = 0; i < n; i++) diag_printf(i ? " %s" : "%s", args[i]);
  diag_printf("\n");
  return 0;
}

int32_t klauncher::PrintWrapped(const char* text, int32_t indent, int32_t width) {
  kobjlist lines;
  void** items = nullptr;
  int32_t count = 0;
  const int32_t n = wrap_words(text, &lines, &items, &count, indent, width);
  for (kstring* line : kitems<kstring>(lines)) diag_printf("%s\n", line->GetText());
  return n;
}

bool klauncher::HelpRequested() { return options.Find("-help") || options.Find("-h"); }

int32_t klauncher::Launch(void* instance, void*, const char* line) {
  instance_handle = instance;
  SplitCommandLine(line, true);
  return Run(argc, argv);
}

void klauncher::PrintHelp(int32_t indent, int32_t width) {
  diag_printf("[%s]\n", "-help");
  PrintWrapped(" make the program to print this very "
               " display. may also work if you type "
               " just \"-h\". ",
               indent, width);
  diag_printf("\n");
  if (mode == 0) {
    diag_printf("[%s]\n", "-waitend");
    PrintWrapped(" cause the program to wait just before it "
                 " returns from execution. the wait happens "
                 " in the command destructor and is bypassed "
                 " by calls to exit() ",
                 indent, width);
    diag_printf("\n");
  }
}

int32_t klauncher::SplitCommandLine(const char* text, bool split) {
  char path[1024];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  path[n > 0 ? n : 0] = 0;
  module_path.SetText(path);
  words.Clear();
  for (char*& a : argv) a = nullptr;
  argv[0] = const_cast<char*>(module_path.GetText());
  argc = 1;
  command_line.SetTrimmed(text ? text : "");
  const char* t = command_line.GetText();
  const int32_t len = command_line.GetLength();
  if (len >= 2 && (t[0] == '"' || t[0] == '\'') && t[len - 1] == t[0]) {
    kstring inner;
    inner.SetText(std::string(t + 1, size_t(len - 2)).c_str());
    command_line.SetText(inner.GetText());
  }
  if (command_line.HasText() && (fs.IsFile(command_line.GetText()) || fs.IsDirectory(command_line.GetText()))) {
    argv[1] = const_cast<char*>(command_line.GetText());
    argc = 2;
    return argc;
  }
  if (split) {
    for (const char* p = text ? text : ""; *p && argc < kMaxArgs;) {
      while (is_space(*p)) p++;
      if (!*p) break;
      const char* start = p;
      while (*p && !is_space(*p)) p++;
      kstring* word = add_string_to_list(&words, std::string(start, size_t(p - start)).c_str(), false);
      if (!word) break;
      argv[argc++] = const_cast<char*>(word->GetText());
    }
  } else if (text && command_line.HasText()) {
    argv[1] = const_cast<char*>(command_line.GetText());
    argc = 2;
  }
  return argc;
}

kguilauncher::kguilauncher() {
  option_list()->RemoveName("-kplain");
  mode = 1;
}

kguilauncher::~kguilauncher() {
  std_in.Close();  // always 0
  std_out.Close();  // always 0
}

kresult kguilauncher::SetAppName(const char* name) {
  if (!name || !*name) return K_FAIL;
  app_name.SetText(name);
  return K_OK;
}

kresult kguilauncher::GetAppClass(kstring* out) {
  if (!out) return K_BADARG;
  kstring value;
  if (options.Get("-app", &value) == K_OK && value.HasText()) {
    // "-app name file": the words after the name are the file argument of the application.
    const char* text = value.GetText();
    const char* gap = std::strchr(text, ' ');
    if (!gap) return out->SetText(text);
    return out->SetText(std::string(text, static_cast<size_t>(gap - text)).c_str());
  }
  value.SetTrimmed(app_name.GetText());
  // The entry point's application while its class is registered as an application; else the plain one.
  a_class* named = value.HasText() ? find_class(value.GetText()) : nullptr;
  if (named && named->DerivesFrom("guiapp")) return out->SetText(value.GetText());
  return out->SetText("guiapp");
}

kresult kguilauncher::GetGuiClass(kstring* out) {
  if (!out) return K_BADARG;
  kstring value;
  if (options.Get("-gui", &value) == K_OK && value.HasText()) return out->SetText(value.GetText());
  return out->SetText("guiwin");
}

kresult kguilauncher::WaitForStop(object*) {
  kernel* k = get_kernel();
  if (!k) return K_UNSUPPORTED;
  // A screen that stopped before it ever started (its application did not attach, or its window could
  // not be made) will show nothing: unless the kernel stops by itself as well (a window loop that
  // reports its failure stops it), the program ends here instead of waiting for a stop that nothing
  // would give.
  auto* screen = dynamic_cast<::gui*>(gui);
  auto start_failed = [screen] { return screen && screen->IsStopping() && !screen->IsStarted(); };
  // Once the screen has started it stays started and cannot fail to start: from then on only the
  // kernel's stop ends the wait, and a worker sleeps until the stop wakes it.
  poll_until([&] { return k->IsStopping() || start_failed() || (screen && screen->IsStarted()); },
                   std::chrono::milliseconds(100), no_deadline);  // always true
  if (!k->IsStopping() && !start_failed()) {
    std::mutex seen_lock;
    std::condition_variable seen_changed;
    bool seen = false;
    worker watch;
    const kresult started = watch.Start([&](std::stop_token stop) {
      while (!k->IsStopping() && !watch.Wait(stop, worker::kUntilWoken)) {
      }
      {
        std::lock_guard<std::mutex> hold(seen_lock);
        seen = true;
      }
      seen_changed.notify_all();
    });
    if (started == K_OK) {
      std::unique_lock<std::mutex> hold(seen_lock);
      seen_changed.wait(hold, [&] { return seen; });
    }
    watch.Stop();
    poll_until([k] { return k->IsStopping(); }, std::chrono::milliseconds(100), no_deadline);  // always true
  }
  if (!k->IsStopping() &&
      !poll_until([k] { return k->IsStopping(); }, std::chrono::milliseconds(20), std::chrono::seconds(1))) {
    diag_printf("the screen stopped before its window opened\n");
    if (k->ExitStatus() == 0) k->SetExitStatus(-1);
    k->Stop();
  }
  return K_UNSUPPORTED;
}

void kguilauncher::PrintHelp(int32_t indent, int32_t width) {
  diag_printf("%s\n", "-gui");
  PrintWrapped(" overrides the default gui class which "
               " is guiwin for this platform ("
               "linux"
               "). the specified object class must enherit "
               " from \""
               "gui"
               "\".",
               indent, width);
  diag_printf("\n");
  diag_printf("%s\n", "-app");
  // The default is what GetAppClass chooses: the program's own application (the class named as the
  // program, "qx7"), which the program registers before it chooses.
  const std::string app_text = std::string(" overrides the default guiapp class which  is \"") +
                               (app_name.HasText() ? app_name.GetText() : "guiapp") +
                               "\" for this program.  the specified object class must enherit  from \"guiapp\".";
  PrintWrapped(app_text.c_str(), indent, width);
  diag_printf("\n");
  klauncher::PrintHelp(indent, width);
}

int32_t kguilauncher::Prepare(kstring* folder, int n, char** args) {
  folder->Clear();
  if (n > 0 && args[0]) {
    const char* a0 = args[0];
    const char* cut = nullptr;
    for (const char* p = a0; *p; p++)
      if (*p == '/' || *p == '\\' || *p == ':') cut = p;
    if (cut) folder->SetText(std::string(a0, size_t(cut - a0 + 1)).c_str());
  }
  std_in.Close();  // always 0
  std_in.SetFile(stdin);
  std_out.Close();  // always 0
  std_out.SetFile(stdout);
  parse_command_line(&options, "-", n, args);
  if (HelpRequested()) {
    PrintHelp(4, 66);
    return 0;
  }
  return folder->GetLength();
}

int32_t controller_job(void* p) {
  auto* launcher = static_cast<kguilauncher*>(p);
  int32_t result = 1;
  {
    a_ref app(A_REF_HERE);
    if (launcher->app && launcher->app->IsType("guiapp") && app.Attach(launcher->app, "guiapp") == K_OK)
      result = launcher->WaitForStop(launcher->app);
  }
  // The last touch of the launcher: once told, Run may return and its owner destroy it.
  std::lock_guard<std::mutex> hold(launcher->controller_lock);
  launcher->controller_running = false;
  launcher->controller_ended.notify_all();
  return result;
}

void kguilauncher::WaitForController() {
  std::unique_lock<std::mutex> hold(controller_lock);
  controller_ended.wait(hold, [this] { return !controller_running; });
}

int32_t kguilauncher::Run(int n, char** args) {
  kstring folder;
  if (Prepare(&folder, n, args) <= 0) return 0;
  std::fflush(stdout);
  auto* k = new (std::nothrow) kernel(folder.GetText(), n, args, &std_in, &std_out, default_kernel_password());
  if (!k || k->StartFailed()) {
    diag_printf("new kernel() failure\n");
    return -99;
  }
  kstring gui_class;
  if (kernel_option("-gui", &gui_class) == K_OK) gui_class.Trim();
  if (!gui_class.HasText()) gui_class.SetText("guiwin");
  // The references let go of the screen and the application when the start returns, before the kernel
  // is deleted.
  auto ref_gui_holder = std::make_unique<a_ref>(A_REF_HERE);
  a_ref* ref_gui = ref_gui_holder.get();
  std::unique_ptr<a_ref> ref_app_holder;
  if (ref_gui->Construct(gui_class.GetText(), "vekgui", 0, A_REF_HERE) != K_OK) {
    klist subclasses;
    void** items = nullptr;
    int32_t count = 0;
    list_subclasses(&subclasses, "gui", &items, &count, false);
    if (count == 0) {
      diag_printf("ref_gui.Construct(%s) failure\n", gui_class.GetText());
      return -1;
    }
    bool made = false;
    for (a_class* c : kitems<a_class>(subclasses)) {
      if (made) break;
      if (ref_gui->Construct(c->GetName(), "vekgui", 0, A_REF_HERE) == K_OK) made = true;
      else diag_printf("ref_gui.Construct(%s) failure\n", c->GetName());
    }
    if (!made) return -1;
  }
  gui = ref_gui->member;
  RegisterAppClasses();
  kstring app_class;
  GetAppClass(&app_class);
  a_class* ac = app_class.HasText() ? find_class(app_class.GetText()) : nullptr;
  if (ac && ac->DerivesFrom("guiapp")) {
    ref_app_holder = std::make_unique<a_ref>(A_REF_HERE);
    a_ref* ref_app = ref_app_holder.get();
    if (ref_app->Construct(app_class.GetText(), app_class.GetText(), 0, A_REF_HERE) == K_OK &&
        ref_app->member->IsType("guiapp")) {
      app = ref_app->member;
      gui->SetMember("GUIApp", app);
    }
  }
  if (!app) {
    // Without an application the screen has nothing to run and no window would ever open: the start
    // ends here instead of waiting for a stop that nothing would give.
    diag_printf("no application: class \"%s\" is missing or is no guiapp\n", app_class.GetText());
    return -1;
  }
  if (k->RunObject(gui, nullptr, nullptr, nullptr, nullptr) != K_OK) {
    diag_printf("Kernel->RunObject(ref_gui.member,0) failure\n");
    return -2;
  }
  {
    std::lock_guard<std::mutex> hold(controller_lock);
    controller_running = true;
  }
  if (k->SubmitParallel(controller_job, this) != K_OK) {
    {
      std::lock_guard<std::mutex> hold(controller_lock);
      controller_running = false;
    }
    diag_printf("unable to launch controller thread\n");
    k->Stop();
    std_out.Close();  // always 0
    return -1;
  }
  k->RunMainThread();
  k->Stop();  // which ends the controller's wait
  WaitForController();
  std_out.Close();  // always 0
  // 0 after the close event; what the gui named when its window failed or was closed from its frame.
  return k->ExitStatus();
}

int32_t launcher_main(klauncher* launcher, void* instance, void*, const char* command_line, int) {
  instance_handle = instance;
  hidden_window = &hidden_window_token;
  if (!launcher) return -100;
  launcher->SplitCommandLine(command_line, true);
  return launcher->Run(launcher->GetArgc(), launcher->GetArgv());
}
