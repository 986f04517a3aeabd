// showimages: the picture browser of a folder. It lists the loadable pictures of one folder, shows one
// at a time with zoom, pan, crop and quarter turns, steps through them with a toolbar, and keeps digs:
// marked selections (a rectangle and a turn) saved beside each picture in its ".vekdig" document. A
// loader thread plays the digs of the folder as a slide show, on request or after five minutes without
// input. showcanvas is the page of the view selector over which the picture is shown: a hole whose
// target is the browser.
//
// Threads: the GUI thread (events, inputs, drawing, ticks) and the loader. picture_lock guards the
// shown picture, crop, turns, viewport, file list and dig document. Pictures are decoded and turned
// outside the lock and swapped in under it; the loader never touches a gadget: it raises a flag that
// the next tick turns into a redraw.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/knamedlist.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/imageviewport.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/mutex.h"

class canvas;
class dig_video;
class document_dig;
class exportdig;
class viewselect;

// Show states and commands (plain words read by both threads; a command wakes the loader).
enum : int32_t { SHOW_RUNNING = 0, SHOW_IDLE = 1 };
enum : int32_t { SHOW_CMD_NONE = 0, SHOW_CMD_START = 1, SHOW_CMD_STOP = 2 };

class showimages : public showdocument {
 public:
  using base = showdocument;
  // The clock of the deadlines: monotonic microseconds.
  using clock_fn = int64_t (*)();
  static constexpr int64_t kSlideMicros = 5'000'000;
  static constexpr int64_t kIdleMicros = 300'000'000;

  showimages();
  // Stops the loader and waits for it, then frees the parts.
  ~showimages() override;
  // The loader calls the browser: it is stopped while the browser is still whole.
  void StopOwnThreads() override;

  object* Input(object* input) override;
  // The gui's size.
  bool GetNeededHeight(gui* g, int32_t* out) override;
  bool GetNeededWidth(gui* g, int32_t* out) override;
  // The parts, then the loader is started: K_OK, or K_FAIL at the first part missing or not added.
  kresult OnAttach(gui* g) override;
  // The loader is stopped and joined (the next attach starts it again), then the parts detach: the
  // browser is never destroyed while its loader calls it.
  kresult OnDetach(gui* g) override;
  kresult Draw(gui* g) override;
  kresult Layout(gui* g) override;
  // The gadget's, under picture_lock.
  kresult Invalidate(gui* g) override;
  kresult OnEvent(gui* g, guievent_record* event) override;
  // Status texts, the play button's look, a redraw the loader asked for; then the view selector's tick.
  kresult OnTick(gui* g, guievent_record* event) override;
  kresult ApplyStyleSheet(const char* folder, kprofile* sheet, knamedlist* keys) override;
  // OpenPath of the document's path: K_OK.
  kresult BuildView(gui* g) override;

  // false when taken (an existing folder or file), true otherwise.
  bool OpenPath(const char* path);
  // A page of the view selector.
  gadget* CreateView(gui* g, const char* class_name, const char* name);
  kresult DrawParts(gui* g, bool background, bool buttons, bool picture);
  // Enables the tool buttons that the page and the picture allow: true when any of them changed.
  bool UpdateToolStates();
  // The folder's loadable pictures, sorted; the current name (or the first that loads) shown: K_OK,
  // K_FAIL when none loads, K_EMPTY for an empty folder.
  kresult ReloadFolder();
  // Loads and shows a name of the list: K_OK, or K_FAIL (the name is dropped from the list).
  kresult ShowFile(const char* name);
  kresult Step(int32_t delta);
  kresult SetCrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  kresult RotateClockwise();
  kresult RotateCounterClockwise();
  void UpdateInfo();

  // Digs.
  dig_video* MakeSelectionEntry();
  bool UpdateDigState();
  kresult ToggleDig();
  kresult Dig();
  kresult Undig();
  kresult NextDig();
  kresult SyncFromSlides();

  // The dig show.
  [[nodiscard]] kresult LoadFolderDigs();
  kresult PlayDigs();
  void StopShow();
  void ResumeShow();
  kresult RunLoader();

  // State, for the image viewer and the tests.
  // A new clock; the idle deadline is armed again on it.
  void SetClock(clock_fn now);
  static int64_t monotonic_micros();
  int32_t GetShowState() const { return state.load(); }
  int32_t GetCommand() const { return command.load(); }
  void SetCommand(int32_t c);
  bool IsLoaderRunning() const { return loader.IsRunning(); }
  // Read under picture_lock: the loader swaps them while a show runs.
  int32_t GetRotation() {
    scopedlock hold(&picture_lock);
    return rotation;
  }
  intrect GetCrop() {
    scopedlock hold(&picture_lock);
    return crop;
  }
  int32_t GetIndex() {
    scopedlock hold(&picture_lock);
    return index;
  }
  int32_t GetFileCount() { return static_cast<int32_t>(files.size()); }
  std::string GetCurrentName() {
    scopedlock hold(&picture_lock);
    return current_name.GetText();
  }
  std::string GetCurrentPath() {
    scopedlock hold(&picture_lock);
    return current_path.GetText();
  }
  bool IsPictureShown() const { return picture_shown; }
  bool IsPicturePageShown() const { return picture_page_shown; }
  bool IsDug() const { return is_dug; }
  bool HasDigs() const { return has_digs; }
  int32_t GetFolderDigCount() { return static_cast<int32_t>(folder_digs.size()); }
  bitmap* GetShownBitmap() { return shown.get(); }
  imageviewport& Viewport() { return viewport; }
  mutex& PictureLock() { return picture_lock; }
  viewselect* GetViewSelect();
  canvas* GetCanvas();
  gadget* GetPicturePage() { return picture_page; }
  exportdig* GetExportPage();
  gadget* GetSlidesPage() { return slides_page; }
  // Called by the loader after it has decoded a picture, before it takes picture_lock (tests park it).
  void SetDecodedHook(void (*hook)(showimages*)) { decoded_hook.store(hook); }

 private:
  // Enters each toolbar part (and the exit button) with what its press does.
  void EnterCommands();
  bool PicturePageShownNow();
  bool SlidesPageShown();
  void ArmIdle();
  bool Expired(const std::atomic<int64_t>& deadline);
  // Decodes path into a spare bitmap outside the lock, within the pixel budget of a shown picture: the
  // bitmap, or null (and, when given, *too_large tells whether the budget refused it).
  std::unique_ptr<bitmap> Decode(const char* path, bool* too_large = nullptr);
  // Under picture_lock: the decoded picture becomes the shown one (turned clockwise turns times, crop
  // given or the whole picture).
  void SwapIn(std::unique_ptr<bitmap> picture, const char* name, int32_t turns, const intrect* crop_rect);
  kresult Turn(bool clockwise);
  kresult ApplyDigRect(dig_video* entry);
  bool DigReady();
  document_dig* DigDocument();
  void RemoveName(const char* name);
  int32_t IndexOf(const char* name);
  bool LoaderStopping() const;
  // The loader's sleep between looks: until the GUI wakes it or, with the monotonic clock, until the idle
  // deadline; a step of the show (or of a test's clock, which cannot wake it) otherwise.
  void LoaderPause();

  // Picture (under picture_lock).
  mutex picture_lock;
  std::unique_ptr<bitmap> shown;
  std::unique_ptr<bitmap> spare;
  imageviewport viewport;
  intrect crop;
  int32_t rotation = 0;
  kstring folder, current_name, current_path;
  kstring refused;  // why the last picture asked for could not be shown, until the next step
  bool picture_shown = false;
  std::vector<std::string> files;
  int32_t index = 0;
  // Digs.
  a_ref dig_ref{A_REF_HERE};       // "dig": the current picture's dig document
  document_dig* dig_doc = nullptr;
  a_ref selection_ref{A_REF_HERE};  // "selection"
  dig_video* selection = nullptr;
  a_ref export_ref{A_REF_HERE};     // the copy last handed to the export page
  bool is_dug = false;
  bool has_digs = false;
  std::vector<std::unique_ptr<a_ref>> folder_digs;  // the dig_video entries of the folder
  int32_t dig_index = 0;
  std::atomic<bool> digs_loaded{false};
  // Show control.
  std::atomic<int32_t> state{SHOW_IDLE};
  std::atomic<int32_t> remembered_state{SHOW_IDLE};
  std::atomic<int32_t> command{SHOW_CMD_NONE};
  std::atomic<bool> redraw_request{false};
  std::atomic<bool> page_shown_flag{false};
  std::atomic<clock_fn> clock{&monotonic_micros};
  std::atomic<int64_t> slide_deadline{0};
  std::atomic<int64_t> idle_deadline{0};
  std::atomic<void (*)(showimages*)> decoded_hook{nullptr};
  // Parts.
  gadget* picture_page = nullptr;
  gadget* slides_page = nullptr;
  gadget* export_page = nullptr;
  bool picture_page_shown = false;
  kfilesys listing;
  part_commands commands;  // the toolbar's parts and what their presses do
  // Last: stopped first in the destructor; it reads the members above.
  worker loader;
};

// The image viewer asks for the exit button before it makes the view.
void showimages_set_exit_button(bool on);
bool showimages_exit_button();
// Answers quarter_turns_of(Rotation): (integer part of degrees) / -90, masked to 0..3.
int32_t quarter_turns_of(double degrees);

object* showimages_factory();
// "showimages" from "showdocument" and "showcanvas" from "hole", the members and texts, the views of
// document_image and document_folder: K_OK, or K_FAIL when a class cannot be registered.
kresult register_showimages_class();
object* create_document_dig_object(a_ref* ref, const char* name);
object* create_dig_video_object(a_ref* ref, const char* name);
