// klauncher and kguilauncher: the program's start-up (argument list, kernel, gui object, main-thread loop).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kernel/kcounted.h"
#include "kernel/kfilestream.h"
#include "kernel/kfilesys.h"
#include "kernel/knamedlist.h"
#include "kernel/kobjlist.h"
#include "kernel/kstring.h"
#include "sos/ktext/kresult.h"

class object;

// The console launcher: keeps the options and the argument list.
class klauncher : public kcounted {
 public:
  static constexpr int kMaxArgs = 32;

  klauncher();
  ~klauncher() override;
  klauncher(const klauncher&) = delete;
  klauncher& operator=(const klauncher&) = delete;

  // Prints the arguments joined by one blank; 0.
  virtual int32_t Run(int argc, char** argv);
  // Prints the word-wrapped text, each line indented; the line count.
  virtual int32_t PrintWrapped(const char* text, int32_t indent, int32_t width);
  virtual bool HelpRequested();
  // Splits the command line and runs; the window-less variant of launcher_main.
  virtual int32_t Launch(void* instance, void* ignored, const char* command_line);
  virtual void PrintHelp(int32_t indent, int32_t width);

  // Builds argc/argv from the command line; returns argc.
  int32_t SplitCommandLine(const char* text, bool split);
  int GetArgc() const { return argc; }
  char** GetArgv() { return argv; }

 protected:
  kfilesys fs;
  knamedlist options;   // the launcher's own options, prefix "-"
  kobjlist words;       // kstring
  kstring command_line;
  kstring module_path;
  uint8_t mode = 0;     // 0 console, 1 graphical
  int argc = 0;
  char* argv[kMaxArgs] = {};
};

// The graphical launcher: creates the kernel, the gui object and the application object.
class kguilauncher : public klauncher {
 public:
  kguilauncher();
  ~kguilauncher() override;

  int32_t Run(int argc, char** argv) override;
  void PrintHelp(int32_t indent, int32_t width) override;
  virtual kresult SetAppName(const char* name);
  virtual kresult GetAppClass(kstring* out);
  virtual kresult GetGuiClass(kstring* out);
  virtual kresult WaitForStop(object* app);
  // Registers the program's own application classes, just before the application class is chosen.
  virtual void RegisterAppClasses() {}

  // >0 to go on (the length of the program folder), 0 to stop (help printed).
  int32_t Prepare(kstring* folder, int argc, char** argv);
  object* GetGuiObject() const { return gui; }
  object* GetAppObject() const { return app; }

 private:
  friend int32_t controller_job(void* launcher);
  // Waits until the controller job has returned: it runs on a pool thread and calls this launcher,
  // which may be destroyed as soon as Run returns.
  void WaitForController();
  std::mutex controller_lock;
  std::condition_variable controller_ended;
  bool controller_running = false;
  kfilestream std_in;
  kfilestream std_out;
  kstring app_name;
  object* gui = nullptr;
  object* app = nullptr;
};

// The pool job queued by kguilauncher::Run: waits for the stop flag while an application object exists.
int32_t controller_job(void* launcher);

// The process-wide handles the launcher keeps.
void* launcher_instance();
void* launcher_hidden_window();

// Keeps the instance, makes the hidden top-level window, splits the command line and runs the
// launcher; the program's exit code (-100 when the window cannot be made).
int32_t launcher_main(klauncher* launcher, void* instance, void* previous, const char* command_line, int show);
