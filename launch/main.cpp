// Entry point of qx7: the command line goes to the graphical launcher; the kernel is stopped and
// its threads joined before main returns.
#include <string>

#include "kernel/kernel.h"
#include "launch/klauncher.h"
#include "launch/qx7_modules.h"
#include "plugin/mmeditor/app/i_qx7.h"
#include "plugin/shells/i_shells.h"

#if defined(QX7_SANITIZED)
// Sanitizer builds: fontconfig keeps its configuration and caches for the life of the process (only
// FcFini frees them); tests start this program with an emptied environment, so the suppression lives here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

// The program's launcher: the editor's application, and besides it the image viewer and the wave
// player. A class that cannot register is simply not offered; the launcher falls back as it decides.
class qx7_launcher : public kguilauncher {
 public:
  void RegisterAppClasses() override {
    register_qx7_class();
    register_kelvano_class();
    register_durmela_class();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // The window icon first: the back-ends read it when they open a window. Without it windows have none.
  load_application_icon();
  install_qx7_modules();  // before the kernel starts and calls the module list
  int32_t code;
  {
    qx7_launcher launcher;
    launcher.SetAppName("qx7");  // a fixed name: only no memory fails
    code = launcher_main(&launcher, &launcher, nullptr, line.c_str(), 1);
  }
  if (kernel* k = get_kernel()) {
    k->Stop();
    delete k;
  }
  return code < 0 ? 256 + code : code;
}
