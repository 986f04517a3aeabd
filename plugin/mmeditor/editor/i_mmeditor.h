// mmeditor: the video editor on screen. The gadget builds the editor's pages and panels (the folder and
// import pages, the project bar, the track pages, the options, the about page, the project tree with
// the effect and font lists, the time line), keeps the status line and the global tool buttons, renders
// the project's preview frame when it lays out, and answers the commands of its buttons and pages
// through one table from part to handler. Every page keeps a pointer to the editor as its session
// (project_session, which the editor implements) and reaches the rest of it through that.
//
// Threads: everything here runs on the GUI thread, except BeginJob, which an editor job calls from the
// job worker. The render lock orders the two: the preview render holds it from the choice of the
// preview item to the end of the frame, and a job announces itself under it, so no preview is rendered
// once a job has begun.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/a_ref.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/part_commands.h"
#include "plugin/mmeditor/editor/editor_question.h"
#include "plugin/mmeditor/editor/question_overlay.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/filefinder.h"
#include "sos/vekpix/mutex.h"

class a_class;
class editor_jobs;
class editoritem;
class editorview;
class MediaMixer;
class MMImport;
class mmprocess;
class MMProject;
class mmoptions;
class stringbox;
class statusbar;
class timevanda;
class toggle;
class vekout;
class viewselect;
class viewedititem;
class VEES;

class mmeditor : public gadget, public project_session {
 public:
  using base = gadget;
  // A command handler: true when it took the part (false lets the base gadget have it).
  using command_handler = part_commands::handler;

  // Aligned left and top, not draggable, as large as its parent.
  mmeditor();
  ~mmeditor() override;
  // The job worker stopped and joined: before the editor is deleted, and when the kernel stops, so that
  // no job renders the project while the kernel's end deletes the objects. The next attach starts it
  // again.
  void StopOwnThreads() override;

  // The command dispatcher: a part found in the command table goes to its handler; a folder entry or a
  // file object naming a file is opened; anything else goes to the gadget.
  object* Input(object* sender) override;
  // The GUI build (see the class comment): K_OK, or K_FAIL at the first part that cannot be made. Pages whose
  // classes are not registered are left out.
  kresult OnAttach(gui* g) override;
  // Renders the preview when due, then the status bar, the tool strip and the panes: K_OK.
  kresult Layout(gui* g) override;
  // F1: the online search for the gadget under the mouse; F5: render again. K_OK for those two.
  kresult OnEvent(gui* g, guievent_record* event) override;
  // The import button follows the import page's media; a redraw asked for by the job worker is done.
  kresult OnTick(gui* g, guievent_record* event) override;
  // The gadget's drawing, then the question over it while one is up.
  kresult Draw(gui* g) override;
  // While a question is up, only its parts and the editor are under the pointer.
  kresult CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) override;
  // The gadget's style, then the logo beside the main page tabs.
  kresult ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) override;

  // ---- commands
  // Enters the part's handler in the command table; a second entry for the same part replaces the first.
  void AddCommand(object* part, command_handler handler);
  void RemoveCommand(object* part);

  // ---- status line and texts
  // Shows the text in the status line; an empty text shows "done"'s; a text equal to the one shown gets
  // " (Again!)".
  void SetStatus(const char* text) override;
  // The text in place of `shown`, when the status line shows that text, trimmed, plain or with
  // " (Again!)"; otherwise nothing changes.
  void ReplaceStatus(const char* shown, const char* text) override;
  // A line the user must read (a change refused): shown at once and kept for a few seconds against a
  // running job's reports, the last of which shows after it.
  void ShowNotice(const char* text) override;
  // A running job's report for the status line: shown, or kept back while a notice is shown.
  void SetJobStatus(const char* text) override;
  // The reason a job ended badly: shown at once; a report kept back is dropped.
  void ShowJobFailure(const char* text) override;
  // Shows the class's text for the key (translation, else source), else the key.
  void ShowHelpFor(a_class* cls, const char* key) override;
  const char* GetProductName() override;

  // ---- questions
  // The question over the editor (question_overlay, named "question"): while it is up the editor takes
  // nothing else; the answer given takes it down, then its `then` runs.
  kresult Ask(gui* g, session_question question) override;
  // The question while it is up (else null), and its answer of the name (else null).
  prompt* GetQuestion() const { return question.GetPrompt(); }
  gadget* GetAnswer(const char* name) const { return question.GetAnswer(name); }

  // ---- state the pages read
  bool IsJobRunning() const override { return job_running.load(); }
  bool IsMusicalTime() override;
  // Whether dragging snaps to the musical unit (the musical time bar's switch).
  bool IsSnapOn() const override { return snap_on; }
  void SetSnapOn(bool on) override { snap_on = on; }
  bool IsAutoRefresh() const { return auto_refresh; }
  bool NeedsRender() const { return needs_render; }
  void SetNeedsRender() { needs_render = true; }
  // The selection strip's current time; without the strip the editor keeps it.
  ticks GetCurrentTime() override;
  void SetCurrentTime(ticks t) override;
  // The strip of the current tree item when it is a "viewedititem"; else null.
  viewedititem* GetCurrentStrip() override;
  // The current strip's selected value when it is a "primitive"; else null.
  object* GetCurrentValue() override;
  // The project view's current item when it is an editor item of the tree, else the project item.
  editoritem* GetCurrentItem() override;
  bool CurrentItemIsLeaf() override;
  // Every editor item of the project view into the item list: K_OK, or K_EMPTY when there is none.
  kresult CollectTreeItems();
  int32_t TreeItemCount() const { return tree_item_count; }
  editoritem* TreeItemAt(int32_t i) const;
  void SelectAllItems(bool on) override;
  // With auto-refresh on: invalidate and render at the next layout (K_OK); else only invalidate.
  kresult Refresh(gui* g) override;
  kresult Redraw(gui* g) override;
  kresult Invalidate(gui* g) override { return gadget::Invalidate(g); }
  // The child's object starts at the current time, relative to the parent's object: K_OK, or K_FAIL when
  // either item has no object.
  kresult PlaceAtCurrentTime(gui* g, editoritem* parent, editoritem* child);
  // The import page's clips of its selection into the project under the current item: K_OK, or K_FAIL without
  // a current item or any clip.
  kresult AddSelectionToProject(gui* g) override;

  // ---- project file
  kresult SaveProject(gui* g);
  kresult LoadProject(const char* path);
  // A name chosen to be opened that names no file, or names a folder: the status line says so, with
  // why ("there is no such file", "it is a folder"), and true. False for anything else.
  bool SayWhyNotOpened(const char* path);
  kresult NewProject(gui* g, timevanda* root);
  kresult ReloadProject(gui* g);
  kresult SetProjectFolder(const char* path);
  // The path of a media file a project names: the name itself when it is an existing regular file, else
  // the file of the same base name below the project folder (exact case first): K_OK and the path in out
  // (a string object), else non-zero.
  kresult ResolveMediaPath(const char* name, object* out) override;
  const char* GetProjectFolder() const override { return project_folder.GetText(); }
  // The root of the project, or null.
  MediaMixer* GetProjectRoot();
  // Whether the project differs from what was last saved, loaded or started (closing asks then). The
  // sizes a render gives effects from their parent's frame are no change of the user's.
  bool HasUnsavedChanges();
  // The display went away: the project's changes that are not saved are kept in a new file
  // (write_unsaved_project: beside the project's own file, which stays as it was, else in the documents
  // folder), without a question and without waiting for anything the window would show, and standard
  // error names the file (or says why none could be written). K_OK kept, K_EMPTY nothing unsaved, else
  // the write's failure.
  kresult KeepUnsavedProject();
  // The project as it is now becomes the one saved, and the file (null for none) its own: after a save
  // or a load that file, after a new project none.
  void NoteProjectSaved(const char* file);
  // Whether the path names the project's own file (by any name that leads to it).
  bool IsProjectFile(const char* path) const;

  // ---- what is asked first
  // The application that puts the editor's questions to the user. Without one the editor does what it
  // is asked without a question.
  void SetQuestionAsker(question_asker ask) { asker = std::move(ask); }
  // Saves as the save buttons do, but a file of the name that exists and is not the project's own is
  // replaced only once the user has said so (Replace / Cancel; Cancel leaves it as it is). then (when
  // given) gets whether the project was saved, at once or once answered.
  void SaveAsking(gui* g, std::function<void(gui*, bool)> then = {});
  // A question's Save: without a name the save-file chooser asks for one first (a chooser cancelled
  // saves nothing; without a chooser the status line says that the name is missing), then SaveAsking.
  // When nothing was saved the project page comes to the front, where a name is given.
  void SaveForQuestion(gui* g, std::function<void(gui*, bool)> then);
  // The project replaced by what replace does, asking first (Save / Discard / Cancel) when it has changes
  // that are not saved: Save saves (SaveForQuestion) and goes on once saved, Discard goes on, Cancel keeps
  // the project with its changes. before names the replacement in the question ("starting a new
  // project"). While a job is queued or runs, nothing is asked or replaced (the status line says why).
  void ReplaceAsking(gui* g, const std::string& before, std::function<void(gui*)> replace);
  // A file chosen to be opened (the folder page, the Open tab, the project bar's name): an existing
  // project file replaces the project as ReplaceAsking does; any other file goes to LoadProject at once.
  void OpenAsking(gui* g, const char* path);

  // ---- jobs
  // The job becomes the pending one of the job queue, with the gadget to tell when it has ended (see
  // editor_jobs::Queue): K_OK, K_BADARG without a job, K_EXISTS while that job runs.
  kresult QueueJob(mmprocess* job, gadget* notify) override;
  // The pending job, now running; null when none is pending or one runs (the worker's take).
  mmprocess* TakeJob();
  editor_jobs& Jobs() override { return *jobs; }
  // Called by a job as it begins its work: under the render lock the preview item is cleared and the
  // job marked running, so no preview render overlaps or follows it.
  void BeginJob() override;
  // Called by the worker when the running job has ended: the next layout renders the preview again.
  void EndJob() override;
  // The whole editor is redrawn at the next tick.
  void RequestRedraw() override { needs_redraw.store(true); }
  mutex& RenderLock() override { return render_lock; }
  // Whether the project may be replaced now (a new project, or one reloaded or loaded): false while a
  // job is queued or runs, the status line then saying why. What a job renders stays whole to its end.
  bool MayReplaceProject();
  // Whether the object may leave the project now: false while a job queued or running renders it, an
  // item above it or one below it, the status line then saying why. (A job's sound holds on to the
  // items below what it renders from its start.)
  bool MayRemoveFromProject(timevanda* obj) override;
  // An edit's notice: a refresh.
  void ProjectChanged(gui* g, object* what) override;
  // A view's notice: a refresh for a time moved, a zoom, a key search and a closed dialog (the preview
  // renders again); a redraw for the rest.
  void ViewChanged(gui* g, view_change what) override;
  // The item becomes its view's current item (the project view's for a null item), then
  // ViewChanged(current).
  void SetCurrentItem(gui* g, editoritem* item) override;
  // The folder page's items that list the file's folder show it (folderview::ShowNewFile).
  void ShowWrittenFile(const char* path) override;
  // The upward calls of the floors below (see project_session).
  void MakeStrip(gui* g, editoritem* item, timevanda* obj) override;
  int32_t StripCount() const override;
  void ShowExportFrame(const pixelimage* frame) override;
  kresult QueuePreview(viewedititem* strip) override;
  // Preview renders done (a render whose root gave no frame included).
  int64_t GetRenderCount() const { return render_count; }

  // ---- the parts (null while not built or when their class is not registered)
  MMProject* GetProjectBar() const { return project_bar; }
  editorview* GetProjectView() const override { return project_view; }
  MMImport* GetImportView() const { return import_view; }
  gadget* GetImportButton() const override { return import_button; }
  gadget* GetFolderView() const { return folder_view; }
  gadget* GetFontView() const { return font_view; }
  gadget* GetEffectView() const { return effect_view; }
  VEES* GetSelectionStrip() const override { return selection_strip; }
  gadget* GetCurrentClip() const { return current_clip; }
  gadget* GetTrackProps() const override { return track_props; }
  gadget* GetTrackEdit() const override { return track_edit; }
  gadget* GetTrackVars() const override { return track_vars; }
  gadget* GetKeyVars() const override { return key_vars; }
  gadget* GetTrackExport() const override { return track_export; }
  gadget* GetSrcEffDest() const override { return src_eff_dest; }
  gadget* GetProgress() const { return progress; }
  mmoptions* GetOptions() const { return options; }
  vekout* GetAboutView() const { return about_view; }
  viewselect* GetMainPages() const override { return main_pages; }
  viewselect* GetTrackPages() const override { return track_pages; }
  mmlistab* GetListPages() const override { return list_pages; }
  mmlistab* GetOptionPages() const override { return option_pages; }
  viewselect* GetStripPages() const override { return strip_pages; }
  gadget* GetMainPanes() const { return main_panes; }
  gadget* GetProjectPanes() const { return project_panes; }
  statusbar* GetStatusBar() const { return status_bar; }
  stringbox* GetStatusText() const { return status_text; }
  gadget* GetToolRow() const { return tool_row; }
  gadget* GetHelpButton() const { return help_button; }
  gadget* GetOpenButton() const { return open_button; }
  gadget* GetRefreshButton() const { return refresh_button; }
  toggle* GetAutoRefreshToggle() const { return auto_refresh_toggle; }
  toggle* GetMusicalTimeToggle() const { return musical_time_toggle; }
  gadget* GetPlayPreviewButton() const { return play_preview_button; }
  gadget* GetSaveButton() const { return save_button; }
  gadget* GetDonateButton() const { return donate_button; }
  filefinder& FolderList() { return folder_list; }

 private:
  // The build's steps.
  void ForgetParts();
  kresult BuildStatusAndTools(gui* g);
  kresult BuildMainPages(gui* g);
  kresult BuildTrackPages(gui* g);
  kresult BuildProjectPanes(gui* g);
  void EnterCommands();
  // A page of the class: the page; null and *failed set when it cannot be made (its class missing
  // included).
  gadget* PageView(viewselect* pages, gui* g, const char* class_name, const char* name, bool* failed);
  // The main pages show the page; the first layout then leaves it shown instead of the folder view.
  void ShowMainPage(gui* g, gadget* page);
  // The new empty project the editor starts with (once the project tree exists).
  void StartEmptyProject(gui* g);
  // The project tree's view as the build made it (null when its class is not registered).
  void AttachProjectView(gadget* view);
  // The preview frame of the project at the current time, under the render lock.
  void RenderPreview(gui* g);
  // The project as a project file holds it, less what a render leaves in it (see HasUnsavedChanges), into
  // out: K_OK, or K_FAIL without a project.
  kresult ProjectBytes(kstring* out);
  // Whether the bytes are the project as last saved, loaded or started.
  bool IsSavedProject(const kstring& bytes) const;
  // The save-file chooser for the project's name, starting at start: true once a name was chosen, which
  // the project bar then shows.
  bool ChooseProjectName(gui* g, const char* start);
  // The commands.
  bool CmdBrowse(gui* g);
  bool CmdOpen(gui* g);
  bool CmdRefresh(gui* g);
  bool CmdAutoRefresh(gui* g);
  bool CmdMusicalTime(gui* g);
  bool CmdPlayPreview(gui* g);
  bool CmdDonate(gui* g);
  // Opens a web page of the product with the percent-encoded name appended.
  void OpenProductPage(const char* address, const char* name);
  // Once the import page has tried the media file LoadProject handed it, the status line says it is
  // open, or, when no module could read it, says so and why (the page itself goes grey without a word).
  void ReportRefusedImport();
  // After a load: the media the project misses put before the message (base names) and shown on the
  // progress page (as the project names them); a report of the project before taken down when none.
  void ReportMissingMedia(gui* g, const char* path, kstring* message);
  // A media file the system refused to open since the last report (no descriptor or no memory left; the
  // clip shows and sounds nothing of it meanwhile): out says which and why, "Cannot Open File: "name":
  // reason" (with the count when there were more). False, out untouched, when there was none.
  bool RefusedMediaMessage(kstring* out);

  // The answer of the index to the question up: taken down, then its `then`.
  void Answer(gui* g, size_t which);

  part_commands commands;
  question_overlay question;
  std::function<void(gui*, size_t)> question_then;

  // Set by the job worker as well: a job renders the tree at its own times, so the preview is due again.
  std::atomic<bool> needs_render{true};
  bool auto_refresh = true;
  bool first_layout_done = false;
  bool show_musical_time = false;
  bool snap_on = false;
  std::atomic<bool> job_running{false};
  std::atomic<bool> needs_redraw{false};
  uint64_t peak_opens_seen = 0;  // audio_peek_opens_ended() when the waveforms were last drawn again
  uint64_t refusals_seen = 0;    // last_media_refusal().count at the last report of refused media
  ticks current_time = 0;
  int64_t render_count = 0;
  filefinder folder_list;
  kstring project_folder;
  kstring product_name;
  kstring last_open_path;
  std::chrono::steady_clock::time_point notice_until{};
  kstring held_job_status;  // a job's report kept back by a notice
  kstring import_asked;         // the file last handed to the import page, until it was tried
  int64_t import_asked_at = 0;  // the page's open count before that
  // The project's bytes as last saved, loaded or started, and whether they could be had.
  kstring saved_project;
  bool saved_project_known = false;
  std::string project_file;  // the file it was loaded from or last saved to, resolved; empty for none
  question_asker asker;
  mutex render_lock;  // the project tree's while it is rendered or changed (project/project_locks.h)
  std::unique_ptr<editor_jobs> jobs;
  a_ref logo{A_REF_HERE};  // "qx7logo"

  // The parts, held by the gadget tree.
  vekout* about_view = nullptr;
  gadget* font_view = nullptr;
  gadget* folder_view = nullptr;
  editorview* project_view = nullptr;
  MMProject* project_bar = nullptr;
  VEES* selection_strip = nullptr;
  gadget* main_panes = nullptr;
  gadget* project_panes = nullptr;
  gadget* track_props = nullptr;
  viewselect* track_pages = nullptr;
  viewselect* main_pages = nullptr;
  MMImport* import_view = nullptr;
  gadget* import_button = nullptr;
  gadget* track_vars = nullptr;
  gadget* key_vars = nullptr;
  gadget* track_export = nullptr;
  mmlistab* option_pages = nullptr;
  mmoptions* options = nullptr;
  gadget* progress = nullptr;
  gadget* src_eff_dest = nullptr;
  gadget* track_edit = nullptr;
  mmlistab* list_pages = nullptr;
  viewselect* strip_pages = nullptr;
  gadget* effect_view = nullptr;
  statusbar* status_bar = nullptr;
  stringbox* status_text = nullptr;
  gadget* current_clip = nullptr;
  gadget* tool_row = nullptr;
  gadget* help_button = nullptr;
  gadget* open_button = nullptr;
  gadget* refresh_button = nullptr;
  toggle* auto_refresh_toggle = nullptr;
  toggle* musical_time_toggle = nullptr;
  gadget* play_preview_button = nullptr;
  gadget* save_button = nullptr;
  gadget* donate_button = nullptr;

  // The tree items last collected.
  klist tree_items;
  int32_t tree_item_count = 0;
};

object* mmeditor_factory();
// "mmeditor" from "gadget" with its members "Open" and "Trackhite" and its text table: K_OK, or K_FAIL when
// the class cannot be registered.
kresult register_mmeditor_class();
