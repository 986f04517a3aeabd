// guifltk: the screen shown in a top-level FLTK window (guifltk_window). Its window loop runs on the
// program's main thread in FLTK's wait with a tick per turn, until the kernel stops; each FLTK event
// becomes a GUI event for the dispatcher and the queued rectangles are drawn through one kept swap
// buffer. FLTK's file and colour choosers serve as its dialogs.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "plugin/grafix/backends/fltk/guifltk_window.h"
#include "plugin/grafix/gadget/i_gui.h"

class kclassloader;

class guifltk : public gui, public guifltk_client {
 public:
  using base = gui;
  guifltk();
  // Clears the window's gui pointer (the window then behaves as a plain window and its loop ends);
  // it does not close the window itself.
  ~guifltk() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  // Posts the window loop to the main thread: K_OK posted, K_FAIL when another posted function is pending
  // (or no kernel), K_ISOPEN while this screen's loop is posted or runs.
  [[nodiscard]] kresult OpenWindow() override;
  // Stores the title; the window's label follows on the loop's next turn.
  kresult SetTitle(const char* text) override;
  [[nodiscard]] kresult ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasOpenFileDialog() override { return true; }
  [[nodiscard]] kresult ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasSaveFileDialog() override { return true; }
  bool HasColourChooser() override { return true; }
  kresult ChooseColour(const char* title, argb colour, uint8_t out[4]) override;
  // The chooser for opening and saving alike: K_OK when a file was chosen (its path in out), K_FAIL
  // otherwise.
  [[nodiscard]] kresult ChooseFile(const char* message, const char* default_path, object* file_types, kstring* out);

  // guifltk_client: dispatch and draw the queued rectangles (under the FLTK lock, with the presenting
  // flag set); the whole screen; the close from the window frame, which ends the program in order with
  // the status kGuiFrameClosedExit.
  void Present(const guifltk_event* event) override;
  // The keys of the key-down table the X server has down now (guifltk_keys_down): K_OK, or
  // K_UNSUPPORTED without a window.
  [[nodiscard]] kresult ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial = nullptr) override;
  void DrawAll() override;
  void CloseRequested() override;
  void WindowMade(guifltk_window* made) override { window = made; }
  bool DrawsPointer() const override { return ShowsPointer(); }
  const char* ApplicationClass() override { return GetApplicationClass(); }

  // The window loop, posted to the main thread by OpenWindow: K_OK when the kernel's stop flag (or the
  // screen's destruction) ended it, K_FAIL when the window could not be made (reported through
  // WindowFailed) or went away.
  static int32_t WindowThread(void* screen);

  bool HasWindow();
  // The X window's id while the window is shown (0 otherwise), for tests and tools.
  unsigned long WindowId();
  const pixelimage& SwapBuffer() const { return presenter.Buffer(); }

 private:
  void ApplyTitle();

  guifltk_window* window = nullptr;  // under the FLTK lock
  guifltk_presenter presenter;
  std::atomic<bool> loop_active{false};
  bool title_changed = false;  // under the FLTK lock
};

object* create_guifltk();
// "guifltk" from "gui", once (later calls answer the first record); needs "grafix". Then FLTK's image
// formats are registered. Null when it cannot be registered.
a_class* register_guifltk_class();
// The module-list entry; forwards to register_guifltk_class.
a_class* guifltk_module_entry(kclassloader* loader);
