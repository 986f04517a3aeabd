// exportdig: the panel that exports one dig entry (a selection of a media file) to a file on a thread
// of its own: a title, a file-name row, a folder row, a size-limit row, the extra rows of a subclass,
// the export button, a status line and a progress bar. As a class of its own it saves the selected
// part of a picture (a dig_video) as an image file, scaled down to a maximum size when asked; a
// subclass replaces the export step (and the default extension, and may add rows).
//
// The export thread never touches a gadget: it works on a copy of the entry and on the settings taken
// when the export was started, and leaves its status text and progress under the panel's lock; the GUI
// thread shows them on its next tick. A counted output name is never one that exists already, and a
// typed file name that holds a separator or ".." is refused.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "sos/ktext/worker.h"
#include "sos/vekpix/mutex.h"

class digentry;
class stringbox;
class progbar;

// The modes of a panel: bit 0 set is a picture export.
enum : int32_t { EXPORTDIG_MODE_IMAGE = 1, EXPORTDIG_MODE_AUDIO = 6 };

class exportdig : public gadget {
 public:
  using base = gadget;
  // A column; idle, no entry, mode 0, extension ".jpg".
  exportdig();
  // A running export holds a reference to its panel, so a panel is never destroyed while it exports;
  // the destructor joins the finished thread.
  ~exportdig() override;
  // The same wait while the panel is still whole: the export thread calls the panel's slots, whose class
  // a derived panel's destructor changes under it.
  void StopOwnThreads() override;

  // The Export button starts an export; the UseSizeLimit toggle flips LimitSize; the rest goes to the
  // gadget.
  object* Input(object* input) override;
  // The parts (see the registration); built once per attachment: K_OK, or K_FAIL when a part is missing or
  // cannot be added.
  kresult OnAttach(gui* g) override;
  // Enables the size row by the mode and LimitSize, then the gadget's drawing.
  kresult Draw(gui* g) override;
  // The size row takes the row flags in picture mode and asks for no room otherwise, then the gadget's.
  kresult Layout(gui* g) override;
  // What the export thread left is shown (status box, progress bar, the members Status and Complete)
  // and the panel is invalidated once; then the gadget's ticking.
  kresult OnTick(gui* g, guievent_record* event) override;

  // New slots, in order.
  // Rows of a subclass, added after the size row: K_OK (none here).
  virtual kresult AddExtraRows(gui* g);
  // Runs on the export thread: the entry (ExportEntry) written to MakeFullPath's path; ReportResult
  // tells the outcome. K_OK, or K_FAIL.
  [[nodiscard]] virtual kresult DoExport();
  // The output folder, ending with '/': the typed folder (made with every missing level), else
  // <documents>/vek/export/<yyyy_mm_dd>/ (made likewise). K_OK, or K_FAIL.
  virtual kresult MakeDirName(kstring* out);
  // The output name: the typed name (with an image extension a saving filter knows for the class
  // itself, else the default extension unless it ends with it), or the date, "_", the counter one up
  // as eight hexadecimal digits and the default extension. A counted name that exists already in
  // folder is skipped (the counter goes on), and the name is claimed with an empty file so that no
  // other export takes it. K_OK; K_FAIL for a typed name holding '/', '\' or "..", or when no name is free.
  virtual kresult MakeFileName(kstring* out);
  // MakeDirName + MakeFileName, remembered as the full path: K_OK, K_FAIL, or K_NOMEM when the path
  // cannot be held whole. A failure at a file call (a folder that cannot be made, a name that cannot be
  // claimed) leaves its error number in PathError.
  virtual kresult MakeFullPath(kstring* out);
  // ".jpg" into out and the extension field.
  virtual kresult GetDefaultExtension(kstring* out);

  // Not virtual.
  // Needs the panel's gui and an entry of class digentry (attached under "dig"); then the mode and,
  // when title holds text, the Title box's text; the panel is invalidated: the invalidation's result.
  // Otherwise the reference is released and the result is K_OK.
  kresult SetEntry(digentry* entry, int32_t mode, const char* title);
  // K_EXISTS while an export runs; K_FAIL without an entry or when the thread cannot start; else K_OK. Busy
  // is tested and set under the lock, the settings and a copy of the entry are taken here, on the
  // calling (GUI) thread.
  [[nodiscard]] kresult StartExport(gui* g);
  // The thread's body: the export and its status. The export's result.
  [[nodiscard]] static kresult ExportThread(exportdig* panel);

  // Thread-safe status setters (shown on the next tick).
  // "exporting "<path>"" or "idle".
  void SetStatus(bool exporting);
  // "file "<path>" saved." and Complete 1, or "ERROR while saving: "<path>"." and Complete -9999.9999,
  // followed, when error (the system's error number of the file call that failed) is not 0, by a blank
  // and its reason ("… "/x/locked/a.jpg". permission denied").
  void ReportResult(bool ok, int32_t error = 0);
  void SetProgress(double fraction);

  // State, for the owner and the tests.
  bool IsBusy() const { return busy.load(); }
  // Waits until no export runs (up to milliseconds; below 0 without end): true when none runs.
  bool WaitForExport(int32_t milliseconds = -1);
  void GetStatusText(kstring* out);
  double GetComplete() const { return complete.load(); }
  void GetFullPath(kstring* out);
  int32_t GetMode() const { return mode; }
  digentry* GetEntry();

 protected:
  // The copy of the entry the running export works on (null outside an export).
  digentry* ExportEntry() { return job_entry; }
  // The settings taken by StartExport.
  struct export_settings {
    kstring file_name;  // typed, trimmed
    kstring dir_name;   // typed, trimmed
    bool limit = false;
    int32_t max_width = 0;
    int32_t max_height = 0;
    int32_t mode = 0;
  };
  const export_settings& Settings() const { return settings; }
  // The typed texts and limits, read from the panel's boxes and static members (GUI thread).
  void TakeSettings();
  // The counter of the panel's class one up: the new count.
  int32_t NextCount();
  // Claims path for a counted name: true when the file was made (it did not exist).
  static bool ClaimName(const char* path);
  // Why the last MakeFullPath failed at a file call (errno), else 0.
  int32_t PathError() const { return path_error; }

  int32_t mode = 0;
  mutex lock;                      // busy, the status text, the full path
  std::atomic<bool> busy{false};
  std::atomic<bool> redraw_pending{false};
  std::atomic<double> complete{0};
  kstring status_text;             // under lock
  kstring folder, file_name, full_path;  // full_path under lock (the thread writes it)
  kstring extension;
  export_settings settings;
  a_ref entry_ref{A_REF_HERE};     // "dig": the entry given by SetEntry
  a_ref job_ref{A_REF_HERE};       // the copy the export works on
  digentry* job_entry = nullptr;
  kstring claimed;                 // a claimed counted name not yet written (removed on failure)
  int32_t path_error = 0;          // the file call MakeFullPath failed at (export thread)
  worker runner;
  a_ref* export_hold = nullptr;    // the running export's reference to the panel
  // Parts while attached.
  gadget* title_box = nullptr;
  stringbox* file_box = nullptr;
  stringbox* dir_box = nullptr;
  gadget* size_row = nullptr;
  gadget* limit_toggle = nullptr;
  gadget* width_box = nullptr;
  gadget* by_box = nullptr;
  gadget* height_box = nullptr;
  gadget* export_button = nullptr;
  stringbox* status_box = nullptr;
  progbar* progress_bar = nullptr;
};

object* exportdig_factory();
// "exportdig" from "gadget" with its members, texts and the class-wide settings: K_OK, or K_FAIL when the
// class cannot be registered.
kresult register_exportdig_class();
