// mmtrack and mmtratab: the editor's track pages and its arrange page, view selectors with style names
// of their own. The arrange page (the time line and the current clip) shows the frames being exported
// instead of its views while an editor job runs, and its views again at the first tick after the job.
//
// Threads: ShowExportFrame runs on the job worker; everything else on the GUI thread. The frame lock
// guards the exported frame and the new-frame flag between them (see project/project_locks.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "plugin/grafix/views/i_objectview.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelimage.h"

class project_session;

class mmtrack : public viewselect {
 public:
  using base = viewselect;
  mmtrack() = default;
  ~mmtrack() override = default;
  // The view selector's build; then "Tabs" is styled "mmtraxpanelz" and "Views" "mmtraxpanelviewz".
  kresult OnAttach(gui* g) override;

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }

 private:
  project_session* editor = nullptr;  // the editor owns the page
};

class mmtratab : public viewselect {
 public:
  using base = viewselect;
  mmtratab() = default;
  ~mmtratab() override = default;
  // The view selector's build; then "Tabs" is styled "arrangepanelz" and "Views" "arrangepanelviewz".
  kresult OnAttach(gui* g) override;
  // Nothing while a job runs; else the view selector's.
  kresult Layout(gui* g) override;
  // While a job runs: the last exported frame handed over, fitted (shrunk when larger) and centred on
  // the background colour, once one has come; otherwise the view selector's drawing.
  kresult Draw(gui* g) override;
  // During a job: the time line's cursor sprites hidden, and a new frame marked for the redraw pass
  // (nothing else on that tick). After it: the views come back (the editor is invalidated). Then the
  // gadget's tick.
  kresult OnTick(gui* g, guievent_record* event) override;

  // Job worker: a copy of the frame becomes the page's exported frame (its image is kept and
  // reallocated only when the size changes). Null, or a copy that cannot be allocated, leaves the page
  // as it is.
  void ShowExportFrame(const pixelimage* frame);

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }
  bool HasNewFrame() const { return new_frame.load(); }
  bool IsFrameShown() const { return frame_shown; }
  // The exported frame's buffer (tests check that it is reused); read under no lock: GUI thread tests only.
  const argb* FramePixels() const { return frame_image.pixels; }

 private:
  // True while the editor runs a job: the page shows the exported frames instead of its views, which
  // stand still until the job ends (see project/project_locks.h).
  bool JobRunning() const;

  project_session* editor = nullptr;  // the editor owns the page
  mutex frame_lock;            // guards frame_image and new_frame
  pixelimage frame_image;
  bool frame_ready = false;    // frame_image holds a frame (guarded by the frame lock)
  std::atomic<bool> new_frame{false};
  bool frame_shown = false;    // GUI thread only
};

object* mmtrack_factory();
object* mmtratab_factory();
// "mmtrack" and "mmtratab" from "viewselect": K_OK or K_FAIL.
kresult register_mmtrack_class();
kresult register_mmtratab_class();
