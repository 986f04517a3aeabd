// project_session: the editor as the floors below it see it. The project tree, the job engine and the
// views keep a pointer to the session rather than to the editor gadget: through it they read the
// editor's state (the current item and time, whether a job runs), reach the render lock and the job
// queue, mark the editor for drawing again, and ask for what only the floors above them can do (a page
// brought to the front, a strip made for a tree item, a strip's preview queued, an export's frame shown).
// The editor gadget implements it.
//
// Threads: as the editor's: the GUI thread, except BeginJob, EndJob, RequestRedraw, Jobs and RenderLock,
// which the job worker calls as well.
//
// Also here: the program-wide tables the editor's classes consult (the strip class of an item class,
// the lock of the job queues) and the product's web places.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/mutex.h"

class a_class;
class editor_jobs;
class editoritem;
class editorview;
class gadget;
class gui;
class knamedlist;
class mmprocess;
class mutex;
class object;
class pixelimage;
class timevanda;
class viewedititem;
class viewselect;
class VEES;

using ticks = int64_t;

// The product's web places. Names appended to them are percent-encoded.
constexpr const char* kQx7ProductName = "vek QX7 2010 Video Editor";
constexpr const char* kQx7ProductId = "qx7";
constexpr const char* kQx7ProductUrl = "https://qx7.example.org";
constexpr const char* kQx7HelpUrl = "https://qx7.example.org/help/";
constexpr const char* kQx7SearchUrl = "https://qx7.example.org/search?q=";
constexpr const char* kQx7DonateUrl = "https://qx7.example.org/donate/";

// The map from an item's class name to the class name of its time-line strip (filled by the strip
// registrations).
knamedlist& strip_class_table();
// The lock of every editor's job queue (how it meets the other locks: project_locks.h).
mutex& editor_job_lock();

// The kind of member an edit writes: a "long" (times, points in ticks) or an "int" (sizes, flags).
enum class member_kind : uint8_t { long_member, int_member };

// One member of an edit and its new value. An "int" member's value must fit in 32 bits.
struct member_value {
  const char* name;
  int64_t value;
  member_kind kind = member_kind::long_member;
};

// What a view changed of what the views show when that is no edit of the project. The session hears
// it through ViewChanged and decides what is drawn and rendered again: the preview renders again where
// the time it shows moved, a view zoomed by its command, a key was searched for or a dialog closed; the
// rest is only drawn again.
enum class view_change : uint8_t {
  time,        // the current time moved (a seek, a step, a selection's start, the slider let go)
  cursor,      // the current time placed at the pointer by a click: the cursor moves, the preview waits
  key_search,  // a search for a key, found or not
  selection,   // an end of the time selection marked, or the selection dropped
  zoom,        // a view of the project zoomed by its command (show all, zoom to the selection)
  current,     // the current tree item or the current variable
  settings,    // a page's own settings, which no frame shows (what an export takes)
  dialog,      // a page's dialog has closed over the views (or was not there to open)
};

// A question for the user: its lines, its answers (each a button's name and caption; the first letter of
// a caption, typed, gives that answer), the answers Return and Escape give, and what follows the answer
// given (its index among the answers). See mmeditor::Ask.
struct session_question {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> answers;
  size_t on_return = 0;
  size_t on_escape = 0;
  std::function<void(gui*, size_t)> then;
};

class project_session {
 public:
  virtual ~project_session() = default;

  // ---- edits
  // The notice every edit of the project sends once it has changed it, naming what changed: the editor
  // marks what shows the project for drawing again (and renders the preview again at the next layout
  // when it refreshes by itself).
  virtual void ProjectChanged(gui* g, object* what) = 0;

  // ---- what the views show
  // The notice of a view that changed what the views show without an edit (see view_change).
  virtual void ViewChanged(gui* g, view_change what) = 0;
  // The tree item becomes the project view's current item, and the views hear it (view_change::current).
  virtual void SetCurrentItem(gui* g, editoritem* item) = 0;

  // A file just written (an export, a still image): every folder page item listing its folder shows
  // it at once (GUI thread).
  virtual void ShowWrittenFile(const char* path) = 0;

  // ---- status line and texts (see mmeditor)
  virtual void SetStatus(const char* text) = 0;
  // The status line says text in place of `shown` when it still shows that line (also as repeated);
  // a line shown since stays.
  virtual void ReplaceStatus(const char* shown, const char* text) = 0;
  virtual void ShowNotice(const char* text) = 0;
  virtual void SetJobStatus(const char* text) = 0;
  // Why a job was refused or failed, in the status line in place of any report of its run still held
  // back.
  virtual void ShowJobFailure(const char* text) = 0;
  // The question put over the editor; its `then` runs once the user has answered: K_OK while it waits;
  // K_EXISTS while another question is up; K_FAIL when it cannot be put (nothing follows).
  virtual kresult Ask(gui* g, session_question question) = 0;
  virtual void ShowHelpFor(a_class* cls, const char* key) = 0;
  virtual const char* GetProductName() = 0;

  // ---- state the views read
  virtual bool IsJobRunning() const = 0;
  virtual bool IsMusicalTime() = 0;
  virtual bool IsSnapOn() const = 0;
  virtual void SetSnapOn(bool on) = 0;
  virtual ticks GetCurrentTime() = 0;
  virtual void SetCurrentTime(ticks t) = 0;
  virtual viewedititem* GetCurrentStrip() = 0;
  virtual object* GetCurrentValue() = 0;
  virtual editoritem* GetCurrentItem() = 0;
  virtual bool CurrentItemIsLeaf() = 0;
  virtual void SelectAllItems(bool on) = 0;
  // With auto-refresh on: invalidate and render at the next layout (K_OK); else only invalidate.
  virtual kresult Refresh(gui* g) = 0;
  virtual kresult Redraw(gui* g) = 0;
  // The whole editor is drawn again.
  virtual kresult Invalidate(gui* g) = 0;
  virtual kresult AddSelectionToProject(gui* g) = 0;
  virtual kresult ResolveMediaPath(const char* name, object* out) = 0;
  virtual const char* GetProjectFolder() const = 0;

  // ---- jobs and the render lock
  virtual kresult QueueJob(mmprocess* job, gadget* notify) = 0;
  virtual editor_jobs& Jobs() = 0;
  virtual void BeginJob() = 0;
  virtual void EndJob() = 0;
  virtual void RequestRedraw() = 0;
  // The render lock: the project tree's while it is rendered or changed (see project_locks.h).
  virtual mutex& RenderLock() = 0;
  virtual bool MayRemoveFromProject(timevanda* obj) = 0;

  // ---- the parts (null while not built or when their class is not registered)
  virtual editorview* GetProjectView() const = 0;
  virtual gadget* GetImportButton() const = 0;
  virtual VEES* GetSelectionStrip() const = 0;
  virtual gadget* GetTrackProps() const = 0;
  virtual gadget* GetTrackEdit() const = 0;
  virtual gadget* GetTrackVars() const = 0;
  virtual gadget* GetKeyVars() const = 0;
  virtual gadget* GetTrackExport() const = 0;
  virtual gadget* GetSrcEffDest() const = 0;
  virtual viewselect* GetMainPages() const = 0;
  virtual viewselect* GetTrackPages() const = 0;
  virtual viewselect* GetListPages() const = 0;
  virtual viewselect* GetOptionPages() const = 0;
  virtual viewselect* GetStripPages() const = 0;

  // ---- what only the floors above the caller can do
  // The tree item's strip on the time line for its object, made when the time line exists and the item
  // has none yet.
  virtual void MakeStrip(gui* g, editoritem* item, timevanda* obj) = 0;
  // The strips the time line holds (0 without a time line).
  virtual int32_t StripCount() const = 0;
  // A running export's frame shown on the arrange page in place of the time line (a copy is kept).
  virtual void ShowExportFrame(const pixelimage* frame) = 0;
  // The strip's small preview as a job, through the export page bound to it and marked a preview; the
  // strip hears when it has ended: queue_export's result, or K_FAIL without an export page.
  virtual kresult QueuePreview(viewedititem* strip) = 0;
};

// An edit of the object's "long" and "int" members, the one way the views change them: under the
// session's render lock (so a render in progress finishes its frame first) each member takes its value in
// order, written as the kind it names. When a write fails (no such member, a member of another kind, an
// "int" value beyond 32 bits: K_BADARG), the members written before it get their old values back and the
// result is that write's error: the project is as it was and no notice goes out. On success the session hears one
// ProjectChanged naming the object (the project's saved bytes are compared with its bytes, so the change
// shows as unsaved by itself). K_BADARG without an object; K_OK and no notice with no member to write.
// Without a session the writes are made as they are, with no lock to take and no one to tell.
kresult edit_members(project_session* session, gui* g, object* obj, std::span<const member_value> members);
// The edit of one member, as edit_members.
kresult edit_member(project_session* session, gui* g, object* obj, member_value member);

// Any other change of the project (keys, interpolators, the tree's order, mutes), made by `change`, which
// returns K_OK once it has changed the project and an error, having changed nothing, when it cannot:
// under the session's render lock, and on K_OK the session hears one ProjectChanged naming `what` (the
// item changed, or null for the project as a whole). Without a session the change is made as it is.
template <class Change>
kresult edit_project(project_session* session, gui* g, object* what, Change&& change) {
  kresult r = K_FAIL;
  {
    scopedlock lock(session ? &session->RenderLock() : nullptr);
    r = change();
  }
  // Told after the lock is let go, as edit_members tells.
  if (r == K_OK && session) session->ProjectChanged(g, what);
  return r;
}
