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
  testgui() = default;
  ~testgui() override = default;

  // Counts the call; reports report_failure (when set) as a window that could not be opened, as a
  // window loop does from its own thread, and answers open_result.
  int32_t OpenWindow() override;
  void OnWindowClosed() override { closed++; }
  int32_t ChooseFileToOpen(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasOpenFileDialog() override { return true; }
  int32_t ChooseFileToSave(const char* type_name, const char* default_path, object* file_types,
                           kstring* out) override;
  bool HasSaveFileDialog() override { return true; }
  bool HasColourChooser() override { return true; }
  int32_t ChooseColour(const char* title, argb colour, uint8_t out[4]) override;

  // Each event through the window entry, each followed by Present.
  void Play(const std::vector<guievent_record>& script);
  void Play(const guievent_record& event) { Play(std::vector<guievent_record>{event}); }
  // Takes the pending events off the queue one by one, dispatching and presenting each: the count.
  int32_t Drain();
  // Copies every queued rectangle (clipped to the screen) from the screen into the shown image: the
  // number of rectangles taken.
  int32_t Present();

  // What the window would show, of the screen's size since the last Present.
  pixelimage& Shown() { return shown; }
  // True when the shown image holds exactly the screen's pixels.
  bool ShownEqualsScreen();
  // Writes the shown image as PNG under build/test-output/<suite>/: the path, or "" on failure.
  std::string WriteShownPng(const std::string& suite, const std::string& name);

  // Dialog answers, taken in order: a path ("" cancels), a colour as 0xAARRGGBB (cancel with none).
  std::deque<std::string> file_answers;
  std::deque<argb> colour_answers;
  int32_t presented_rects = 0;  // rectangles presented since construction
  std::atomic<int32_t> opened{0};  // calls of OpenWindow (Run calls it from its own thread)
  std::atomic<int32_t> closed{0};  // calls of OnWindowClosed
  int32_t open_result = 0;      // what OpenWindow answers
  int32_t report_failure = 0;   // non-zero: OpenWindow reports this window failure

 private:
  std::vector<argb> shown_pixels;
  pixelimage shown;
};

// "testgui" from "gui", once: 0 or 1.
int32_t register_testgui_class();
// The pixels of an image as one byte string (rows without padding), for byte-exact comparisons.
std::string image_bytes(const pixelimage* img);
