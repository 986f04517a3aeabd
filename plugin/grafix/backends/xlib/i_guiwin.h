// guiwin: the screen shown in a window of our own window layer over X (xwin_window). Its window loop
// runs on the program's main thread: each message of the layer becomes a GUI event for the dispatcher,
// and the rectangles the dispatch queued are then put into the window straight from the screen pixels.
// File and colour dialogs are FLTK's; while one runs, the window only repaints.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "plugin/grafix/backends/xlib/xwindow.h"
#include "plugin/grafix/gadget/i_gui.h"

class kclassloader;

class guiwin : public gui {
 public:
  using base = gui;
  // The window timer and its period.
  static constexpr int32_t kTimerId = 275;
  static constexpr int32_t kTimerPeriodMs = 500;

  guiwin();
  ~guiwin() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // K_ISOPEN when a window exists (or its loop is posted already); else the window loop is posted to the main
  // thread: K_OK posted, K_FAIL when another posted function is still pending (or no kernel).
  [[nodiscard]] kresult OpenWindow() override;
  // Stores the title and wakes the window loop, whose next turn sets the caption.
  kresult SetTitle(const char* text) override;
  // As the screen's, then wakes the window loop, which sees the stop at once.
  void OnWindowClosed() override;
  [[nodiscard]] kresult ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasOpenFileDialog() override { return true; }
  [[nodiscard]] kresult ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasSaveFileDialog() override { return true; }
  bool HasColourChooser() override { return true; }
  kresult ChooseColour(const char* title, argb colour, uint8_t out[4]) override;

  // Dispatches the event (when given), then copies every queued rectangle to the window. Without a
  // window the rectangles stay queued.
  kresult Present(guievent_record* event);
  // Reads the modifier keys: ALT or a Super key sets key-down entry 4, CTRL entry 2; with `reset`
  // each is cleared while its keys are up. True when any of them is down.
  bool ReadModifierKeys(int32_t x, int32_t y, bool reset);
  // The keys of the key-down table the server has down now, through the window's key tables: K_OK, or
  // K_UNSUPPORTED without a window or off the window's thread.
  [[nodiscard]] kresult ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial = nullptr) override;

  // The window loop (the main thread's posted function): makes the window over the middle three
  // quarters of the screen, starts timer 275 and serves messages while the screen runs. K_OK when the
  // loop ended, K_FAIL when no window could be made (reported through WindowFailed).
  kresult WindowThread();
  // What the window procedure does with one message of the layer.
  void HandleMessage(const xwin_message& m);

  bool HasWindow() const { return window_open.load(); }
  // The X window's id while it exists (0 otherwise), for tests and tools.
  unsigned long WindowId() const { return window_id.load(); }
  bool IsDialogOpen() const { return dialog_open.load(); }
  bool IsClosing() const { return closing; }
  // The window style the loop makes the window with, from the application's answers to
  // GetDefaultMetric (none without a "guiapp").
  uint32_t WindowStyle();

 private:
  [[nodiscard]] kresult FileDialog(bool save, const char* type_name, const char* default_path, object* file_types,
                     kstring* out);
  // Dialog mode: the window only repaints, served from the dialog's own loop. Only on the window's
  // thread; elsewhere the dialog runs on its own.
  bool BeginDialog();
  void EndDialog(bool began);
  void PaintAll();
  void ApplyTitle();
  // Ends the window loop's wait from any thread: something that does not come from the server (a
  // title, a stop) is waiting for the loop.
  void Wake();
  bool OnWindowThread() const { return loop_thread.load() == std::this_thread::get_id(); }

  std::unique_ptr<xwin_window> window;  // touched on the window loop's thread only
  std::atomic<bool> window_open{false};
  std::atomic<bool> loop_active{false};  // posted, or running
  std::atomic<unsigned long> window_id{0};
  std::atomic<std::thread::id> loop_thread{};
  std::atomic<bool> dialog_open{false};
  bool closing = false;
  // The title for the caption, handed from any thread to the loop.
  std::mutex title_lock;
  std::string pending_title;
  std::atomic<bool> title_changed{false};  // set under title_lock; read without it to skip the lock
  // The loop's wake-up (an eventfd, for the object's whole life so that no thread writes a closed
  // one); -1 when none could be made, and the loop then looks every 10 ms.
  int wake_fd = -1;
};

object* create_guiwin();
// The module's entry: "guiwin" from "gui", once (later calls answer the first record); null when it
// cannot be registered.
a_class* register_guiwin_class(kclassloader* loader = nullptr);
