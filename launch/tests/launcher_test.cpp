// The graphical launcher's start-up when its screen ends before it ever started: the program ends with
// a message instead of waiting for a stop that nothing would give. Each case runs a whole launcher,
// with its own kernel, in a child process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/a_class.h"
#include "kernel/a_modules.h"
#include "kernel/kernel.h"
#include "sos/ktext/kresult.h"
#include "launch/klauncher.h"
#include "plugin/grafix/a_grafix.h"
#include "plugin/grafix/tests/support/testgui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "tests/support/leakcheck.h"
#include "tests/support/testsupport.h"

namespace {

// An application that never attaches to its screen.
class t_noattach : public guiapp {
 public:
  int32_t OnAttach(gui*) override { return K_FAIL; }
};

a_class* test_screen_module(kclassloader*) {
  if (register_testgui_class() != K_OK) return nullptr;
  return register_class("t_noattach", "guiapp", [] { return static_cast<object*>(new t_noattach()); });
}

const kmodule_entry test_modules[] = {grafix_plugin_entry, test_screen_module};

// The test screen opens its window with `open_result`.
class test_launcher : public kguilauncher {
 public:
  explicit test_launcher(int32_t open_result) : open_result(open_result) {}
  void RegisterAppClasses() override {
    if (auto* screen = dynamic_cast<testgui*>(GetGuiObject())) {
      screen->open_result = open_result;
      screen->SetFirstEventWait(60000);
    }
  }
  int32_t open_result;
};

// Runs a launcher as qx7 does and ends the process with the program's status; its printed lines go to
// the standard error, where the death test reads them.
[[noreturn]] void run_program(const char* app, int32_t open_result) {
  const std::string home = qx7test::output_dir("launcher") + "/" + app + std::to_string(open_result);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  dup2(2, 1);
  alarm(60);  // a launcher that waits for ever dies of the alarm instead of hanging the test
  set_module_list(test_modules);
  const std::string line = std::string("-gui testgui -app ") + app;
  int32_t code;
  {
    test_launcher launcher(open_result);
    code = launcher_main(&launcher, &launcher, nullptr, line.c_str(), 1);
  }
  if (kernel* k = get_kernel()) {
    k->Stop();
    delete k;
  }
  std::fflush(nullptr);
  qx7test::check_leaks_now();  // _Exit skips the check at exit
  std::_Exit(code < 0 ? 256 + code : code);
}

TEST(GuiLauncher, AScreenThatEndsBeforeItStartsEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    const char* what;
    const char* app;
    int32_t open_result;
  } const cases[] = {
      {"the application does not attach", "t_noattach", K_OK},
      {"the window cannot be made", "guiapp", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(run_program(c.app, c.open_result), testing::ExitedWithCode(255),
                "the screen stopped before its window opened\n(.|\n)*Kernel Stopped Running");
  }
}

}  // namespace
