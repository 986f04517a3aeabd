// testgui: the screen back-end of the tests. It has no window: a test plays a script of events into it
// (or fills the pending-event queue and lets it drain), and after each dispatch the back-end "presents"
// by taking every queued update rectangle off the screen's queue and copying that area into the image
// it shows, which a test compares with the screen or writes as a PNG. File and colour dialogs are
// answered from a list the test fills beforehand.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/vekpix/pixelimage.h"

class testgui : public gui {
 public:
  using base = gui;
  // Every test screen runs the paint check.
  testgui() { SetPaintCheck(true); }
  ~testgui() override = default;

  // Counts the call; reports report_failure (when set) as a window that could not be opened, as a
  // window loop does from its own thread, and answers open_result.
  kresult OpenWindow() override;
  void OnWindowClosed() override { closed++; }
  kresult ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasOpenFileDialog() override { return true; }
  kresult ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasSaveFileDialog() override { return true; }
  bool HasColourChooser() override { return true; }
  kresult ChooseColour(const char* title, argb colour, uint8_t out[4]) override;
  // The window system's keys down now, as the test sets them in keys_down_now: K_UNSUPPORTED (no
  // window system to ask) until a test sets window_keys.
  kresult ReadKeysDown(bool (&down)[kGuiKeyCount], uint64_t* serial = nullptr) override;

  // Each event through the window entry, each followed by Present.
  void Play(const std::vector<guievent_record>& script);
  void Play(const guievent_record& event) { Play(std::vector<guievent_record>{event}); }
  // Takes the pending events off the queue one by one, dispatching and presenting each: the count.
  int32_t Drain();
  // Copies every queued rectangle (clipped to the screen) from the screen into the shown image: the
  // number of rectangles taken.
  int32_t Present();
  // What a dispatch does after its event, for a test that changed the tree directly: the redraw pass
  // under the gui lock, the changed areas queued, then Present. The number of rectangles presented.
  int32_t PaintPass();

  // What the window would show, of the screen's size since the last Present.
  pixelimage& Shown() { return shown; }
  // True when the shown image holds exactly the screen's pixels.
  bool ShownEqualsScreen();
  // The paint path's promise: the shown image equals a full repaint of the tree with the sprites that
  // are on the screen. Takes the gui lock. On a difference, detail (when given) says how many pixels
  // differ and where, and with a suite the shown image and the repaint are written as
  // <name>_shown.png and <name>_repaint.png under build/test-output/<suite>/.
  bool ShownEqualsFullRepaint(std::string* detail = nullptr, const std::string& suite = "",
                              const std::string& name = "");
  // Plays the script step by step and checks ShownEqualsFullRepaint after each: "" when every step
  // held, else the first step that did not (with its event and the difference; the two pictures of that
  // step are written as <name>_step<N>_shown.png and _repaint.png under build/test-output/<suite>/).
  std::string PlayChecking(const std::vector<guievent_record>& script, const std::string& suite,
                           const std::string& name);
  // Rounds of user_session over the tree as each round leaves it (the pages a round opens are touched
  // by the next), each played with PlayChecking: "" or the first failure. *steps (when given) counts
  // the steps played.
  std::string PlaySessions(gadget* root, const std::vector<std::string>& avoid, int32_t rounds,
                           const std::string& suite, const std::string& name, size_t* steps = nullptr);
  // Writes the shown image as a window shows it (every pixel opaque) as PNG under
  // build/test-output/<suite>/: the path, or "" on failure.
  std::string WriteShownPng(const std::string& suite, const std::string& name);

  // Dialog answers, taken in order: a path ("" cancels), a colour as 0xAARRGGBB (cancel with none).
  std::deque<std::string> file_answers;
  std::deque<argb> colour_answers;
  int32_t presented_rects = 0;  // rectangles presented since construction
  std::atomic<int32_t> opened{0};  // calls of OpenWindow (Run calls it from its own thread)
  std::atomic<int32_t> closed{0};  // calls of OnWindowClosed
  kresult open_result = K_OK;     // what OpenWindow answers
  kresult report_failure = K_OK;  // a failure: OpenWindow reports this window failure
  bool window_keys = false;               // ReadKeysDown answers keys_down_now
  uint64_t window_serial_now = 0;         // and this as the moment of its reading
  bool keys_down_now[kGuiKeyCount] = {};  // by key code

 private:
  std::vector<argb> shown_pixels;
  pixelimage shown;
};

// A session as a user gives it, over the gadgets of a tree as they are laid out now: for each shown
// gadget (outermost first, at most max_gadgets), the pointer moves to its middle, presses and
// releases; then the navigation keys, F1, F5, a letter, Escape and the wheel over each of a few of them,
// with a tick every few steps. Gadgets whose name or caption holds one of the words in `avoid` (and
// their subtrees) are left alone: buttons that end the program or reach the network.
std::vector<guievent_record> user_session(gadget* root, const std::vector<std::string>& avoid,
                                          int32_t max_gadgets = 200);

// "testgui" from "gui", once: K_OK or K_FAIL.
kresult register_testgui_class();
// The pixels of an image as one byte string (rows without padding), for byte-exact comparisons.
std::string image_bytes(const pixelimage* img);
// Writes an image as PNG under build/test-output/<suite>/<name>: the path, or "" on failure.
std::string write_png(pixelimage* img, const std::string& suite, const std::string& name);
