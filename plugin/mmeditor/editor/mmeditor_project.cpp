// mmeditor: the project. The tree and its items, the preview render, and the project file: save, load,
// new, reload, the project folder with the search for moved media, and the dated export folder.
//
// A project file is the root MediaMixer's own chunk and nothing else. It is written through the kernel's
// object-file writer (a temporary file beside the target, then a rename), so a failed save never costs
// the file that was there. It is read by first looking at its root class alone; only a MediaMixer file
// is then built, and always into fresh objects.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevanda.h"
#include "kernel/k_options.h"
#include "kernel/kchunk.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/kstring.h"
#include "kernel/render_request.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_folderview.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "plugin/mmeditor/effects/signalgen/text_file.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pages/i_mmproject.h"
#include "plugin/mmeditor/pages/i_mmtabs.h"
#include "plugin/mmeditor/pages/i_mmtrack.h"
#include "plugin/mmeditor/pages/i_timevandaprops.h"
#include "plugin/mmeditor/panels/i_tstrackexport.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/i_mediamixer.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_edit.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kdiag.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/calendartime.h"
#include "sos/vekpix/file_error.h"
#include "sos/vekpix/fileentry.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/reader_pool.h"
#include "sos/vekpix/platform/shell.h"

namespace {

// The path with every link and "." or ".." resolved, or "" when it names nothing that exists.
std::string resolved_path(const char* path) {
  if (!path || !*path) return {};
  std::unique_ptr<char, void (*)(void*)> full(::realpath(path, nullptr), ::free);
  return full ? std::string(full.get()) : std::string();
}

// A message about a file: the key's text, a blank and the path in double quotes.
void quoted_message(const char* key, const char* path, kstring* out) {
  out->SetText(mmeditor_text(key));
  out->Append(" \"");
  out->Append(path ? path : "");
  out->Append("\"");
}

// ": " and the reason after a message, when there is one.
void append_reason(const char* reason, kstring* message) {
  if (!reason || !*reason) return;
  message->Append(": ");
  message->Append(reason);
}

}  // namespace

// ---- the tree -----------------------------------------------------------------------------------------

void mmeditor::AttachProjectView(gadget* view) {
  project_view = dynamic_cast<editorview*>(view);
  if (!project_view) return;
  project_view->SetEditor(this);
  // The items' releases come to the editor.
  project_view->SetPeer(this);
}

void mmeditor::StartEmptyProject(gui* g) {
  if (project_view && project_view->NewProject(g, nullptr) != K_OK) SetStatus(mmeditor_text("errintrnl"));
  NoteProjectSaved(nullptr);
}

MediaMixer* mmeditor::GetProjectRoot() { return project_view ? project_view->GetProjectObject() : nullptr; }

editoritem* mmeditor::GetCurrentItem() {
  if (!project_view) return nullptr;
  if (auto* item = dynamic_cast<editoritem*>(project_view->GetCurrentItem()); item && item->IsDescendantOf(project_view))
    return item;
  return project_view->GetProjectItem();
}

bool mmeditor::CurrentItemIsLeaf() {
  editoritem* item = GetCurrentItem();
  std::vector<treeitem*> items;
  return !item || item->GetChildItems(&items) != K_OK || items.empty();
}

kresult mmeditor::CollectTreeItems() {
  tree_items.Clear();
  tree_item_count = 0;
  if (!project_view) return K_EMPTY;
  project_view->FindAllOfClass(&tree_items, "editoritem");
  tree_item_count = tree_items.GetCount();
  return tree_item_count > 0 ? K_OK : K_EMPTY;
}

editoritem* mmeditor::TreeItemAt(int32_t i) const {
  return i >= 0 && i < tree_items.GetCount() ? kitem<editoritem>(tree_items.Items()[i]) : nullptr;
}

void mmeditor::SelectAllItems(bool on) {
  if (CollectTreeItems() != K_OK) return;
  gui* g = GetGui();
  for (int32_t i = 0; i < tree_item_count; i++) TreeItemAt(i)->SetSelected(g, on ? 1 : 2, 0);
}

viewedititem* mmeditor::GetCurrentStrip() {
  editoritem* item = GetCurrentItem();
  return item && item->GetItemObject() ? dynamic_cast<viewedititem*>(item->GetStrip()) : nullptr;
}

object* mmeditor::GetCurrentValue() {
  viewedititem* strip = GetCurrentStrip();
  object* value = strip ? strip->GetVariable() : nullptr;
  return value && value->IsType("primitive") ? value : nullptr;
}

kresult mmeditor::PlaceAtCurrentTime(gui*, editoritem* parent, editoritem* child) {
  timevanda* p = parent ? parent->GetItemObject() : nullptr;
  timevanda* c = child ? child->GetItemObject() : nullptr;
  if (!p || !c) return K_FAIL;
  project_edit edit(this);
  return c->SetMemberLong("MixPoint", GetCurrentTime() - p->GetMemberLong("MixPoint", 0)) == K_OK ? K_OK : K_FAIL;
}

kresult mmeditor::AddSelectionToProject(gui* g) {
  editoritem* current = GetCurrentItem();
  if (!current || !import_view) return K_FAIL;
  a_ref audio_ref(A_REF_HERE), video_ref(A_REF_HERE);
  auto* audio = dynamic_cast<timevanda*>(import_view->MakeAudioClip(&audio_ref));
  auto* video = dynamic_cast<timevanda*>(import_view->MakeVideoClip(&video_ref));
  if (!audio && !video) return K_FAIL;
  // The status line says it is done, in place of whatever the command before it said.
  SetStatus(mmeditor_text("done"));
  return edit_project(this, g, current->GetItemObject(), [&] {
    editoritem* placed = nullptr;
    if (audio && video) {
      if (editoritem* mixer = current->AddMixerChild(g)) {
        bool video_added = false, sound_added = false;
        for (timevanda* clip : {video, audio})
          if (editoritem* item = mixer->AddObject(g, clip)) {
            item->MoveToFirst();
            item->SyncChildOrder();
            video_added = video_added || clip == video;
            sound_added = sound_added || clip == audio;
          }
        // Both clips read the same file, and each opens the file's picture and sound. With both in the
        // mixer, each keeps to its own: the picture's clip is kept out of the mix, or the mixer would sum
        // the file's sound twice (6 dB louder), and the sound clip draws no picture, or its copy would show
        // whatever the user changes on the picture's clip (opacity, crop, place). The track page can still
        // let either in.
        if (video_added && sound_added) {
          video->SetMuteAudio(true);
          audio->SetMuteVideo(true);
        }
        placed = mixer;
      } else {
        placed = current->AddObject(g, video);
      }
    } else {
      placed = current->AddObject(g, audio ? audio : video);
    }
    if (placed) {
      placed->MoveToFirst();
      placed->SyncChildOrder();
      PlaceAtCurrentTime(g, current, placed);
    }
    return K_OK;  // noticed once made, whatever the tree could take
  });
}

// ---- the preview --------------------------------------------------------------------------------------

void mmeditor::RenderPreview(gui*) {
  if (job_running.load() || !needs_render) return;
  MediaMixer* root = GetProjectRoot();
  if (!root) return;
  scopedlock lock(&render_lock);
  // A job may have announced itself while this thread waited for the lock: it has the project now.
  if (job_running.load()) return;
  editoritem* current = GetCurrentItem();
  set_preview_item(current ? current->GetItemObject() : nullptr);
  render_request request;
  request.draw_hidden = 1;  // the preview shows hidden items with their own opacity
  root->RenderVideoFrame(&request, GetCurrentTime(), &shared_view_scratch(), &shared_view_weights());
  render_count++;
  needs_render = false;
}

// ---- the project file ---------------------------------------------------------------------------------

namespace {

// What a render leaves in the items below obj (obj's included): each animated value with the time it
// was last evaluated at, and each effect whose frame size the render sets, with that size.
struct render_traces {
  std::vector<std::pair<primitive*, int64_t>> animated;
  struct sized {
    timevanda* item;
    int32_t width, height;
  };
  std::vector<sized> sizes;
};

void collect_render_traces(timevanda* obj, render_traces* out, int32_t depth) {
  if (!obj || depth > TS_MAX_TREE_DEPTH) return;
  klist props;
  object** values = nullptr;
  int32_t n = 0;
  if (obj->ListTimedProperties(&props, &values, &n) == K_OK)
    for (int32_t i = 0; i < n; i++)
      if (auto* p = dynamic_cast<primitive*>(values[i]); p && p->IsAnimated())
        out->animated.emplace_back(p, p->GetCurrentTime());
  if (frame_size_set_by_render(obj))
    out->sizes.push_back({obj, obj->GetMemberInt("Width", 0), obj->GetMemberInt("Height", 0)});
  klist children;
  object** items = nullptr;
  if (obj->ListChildren(&children, &items, &n, nullptr) == K_OK)
    for (int32_t i = 0; i < n; i++)
      if (auto* c = dynamic_cast<timevanda*>(items[i]); c && c != obj) collect_render_traces(c, out, depth + 1);
}

}  // namespace

kresult mmeditor::ProjectBytes(kstring* out) {
  out->Clear();
  out->Rewind();
  if (!project_view) return K_FAIL;
  scopedlock tree(&render_lock);
  if (!job_running.load()) {
    // The lengths as the time line's next layout fits them: a project is the same whether or not that
    // layout has come yet (a new project's root becomes one second long there, for one).
    project_view->UpdateAllTiming();
  }
  // What a render leaves is no change: an animated value is written as it was last evaluated (by the
  // preview, at the time shown), so it is written as at time 0 here, and an effect's frame size is the
  // one its parent's frame gave it at its last render (none before its first), so it is written as 0.
  // Both are put back after.
  render_traces traces;
  collect_render_traces(GetProjectRoot(), &traces, 0);
  for (auto& [value, when] : traces.animated) value->GetValueAt(0);
  for (const render_traces::sized& s : traces.sizes) {
    s.item->SetMemberInt("Width", 0);
    s.item->SetMemberInt("Height", 0);
  }
  const kresult r = project_view->SaveProject(out) == K_OK ? K_OK : K_FAIL;
  for (const render_traces::sized& s : traces.sizes) {
    s.item->SetMemberInt("Width", s.width);
    s.item->SetMemberInt("Height", s.height);
  }
  for (auto& [value, when] : traces.animated)
    if (when != -1) value->GetValueAt(when);
  return r;
}

void mmeditor::NoteProjectSaved(const char* file) {
  saved_project_known = ProjectBytes(&saved_project) == K_OK;
  project_file = resolved_path(file);
}

bool mmeditor::IsProjectFile(const char* path) const {
  return !project_file.empty() && resolved_path(path) == project_file;
}

bool mmeditor::HasUnsavedChanges() {
  // The project is compared as its file would hold it, so that whatever changed it (the tree, a strip,
  // a page, a drawing tool) counts, and nothing that leaves the file as it was does.
  kstring now;
  if (ProjectBytes(&now) != K_OK) return false;  // nothing there to lose
  return !IsSavedProject(now);
}

bool mmeditor::IsSavedProject(const kstring& bytes) const {
  return saved_project_known && bytes.GetLength() == saved_project.GetLength() &&
         std::memcmp(bytes.GetData(), saved_project.GetData(), static_cast<size_t>(bytes.GetLength())) == 0;
}

kresult mmeditor::KeepUnsavedProject() {
  kstring now;
  if (ProjectBytes(&now) != K_OK || IsSavedProject(now)) return K_EMPTY;  // nothing there to lose
  kstring kept;
  int32_t error = 0;
  const kresult r = write_unsaved_project(project_file.c_str(), now.GetData(), static_cast<size_t>(now.GetLength()),
                                          &kept, &error);
  if (r == K_OK) {
    diag_eprintf("qx7: the project's changes that were not saved are kept in \"%s\"\n", kept.GetText());
  } else {
    const std::string reason = r == K_EXISTS ? std::string("every name for it is taken") : file_error_reason(error);
    diag_eprintf("qx7: the project's changes that were not saved could not be kept: %s\n",
                 reason.empty() ? kresult_text(r) : reason.c_str());
  }
  return r;
}

kresult mmeditor::SaveProject(gui*) {
  kstring name;
  if (!project_bar || project_bar->GetFileName(&name) != K_OK || !name.HasText()) {
    SetStatus(mmeditor_text("errnofilnam"));
    return K_FAIL;
  }
  kstring path;
  if (project_file_path(name.GetText(), &path) != K_OK) {
    SetStatus(mmeditor_text("errintrnl"));
    return K_FAIL;
  }
  kstring message;
  editoritem* top = project_view ? project_view->GetProjectItem() : nullptr;
  timevanda* root = top ? top->GetItemObject() : nullptr;
  kresult r = K_FAIL;
  int32_t error = 0;  // why the file could not be written
  if (root) {
    // Written as it stands between two frames of any render.
    project_edit edit(this);
    r = write_project_file(path.GetText(), root, &error);
  }
  if (r == K_NOOPEN) {
    quoted_message("errcantopen", path.GetText(), &message);
    append_reason(file_error_reason(error).c_str(), &message);
    SetStatus(message.GetText());
    return K_FAIL;
  }
  if (r != K_OK) {
    // The former file, if any, is still there: nothing was renamed over it.
    quoted_message("errwhilesaving", path.GetText(), &message);
    append_reason(file_error_reason(error).c_str(), &message);
    SetStatus(message.GetText());
    return K_FAIL;
  }
  NoteProjectSaved(path.GetText());
  quoted_message("done", path.GetText(), &message);
  SetStatus(message.GetText());
  // A folder page listing the project's folder shows the file at once.
  ShowWrittenFile(path.GetText());
  return K_OK;
}

void mmeditor::ShowWrittenFile(const char* path) {
  if (auto* folders = dynamic_cast<folderview*>(folder_view); folders && path && *path)
    folders->ShowNewFile(GetGui(), path);
}

kresult mmeditor::LoadProject(const char* path) {
  gui* g = GetGui();
  if (!path || !*path || !is_file(path) || !g) return K_FAIL;
  kstring message;
  // Only a regular file is opened: a FIFO or a device would hold the window until something wrote to it.
  if (!is_regular_media(path)) {
    quoted_message(has_project_extension(path) ? "errwhileloading" : "errcantopen", path, &message);
    append_reason(mmeditor_text("load_notregular"), &message);
    SetStatus(message.GetText());
    return K_FAIL;
  }
  if (!has_project_extension(path)) {
    if (!import_view) return K_FAIL;
    const int64_t opened_before = import_view->OpenedCount();
    if (import_view->OpenFile(path) != K_OK) return K_FAIL;
    import_asked.SetText(path);
    import_asked_at = opened_before;
    Invalidate(g);
    ShowMainPage(g, import_view);
    return K_OK;
  }
  if (!MayReplaceProject()) return K_FAIL;
  a_ref mixer(A_REF_HERE);
  kstring note;
  // The root class is read before anything is built; only a MediaMixer file makes objects.
  if (!project_view || read_project_file(path, &mixer, &note) != K_OK) {
    quoted_message("errwhileloading", path, &message);
    append_reason(note.GetText(), &message);
    SetStatus(message.GetText());
    return K_FAIL;
  }
  auto* root = dynamic_cast<timevanda*>(mixer.member);
  needs_render = false;
  SetProjectFolder(path);
  if (NewProject(g, root) != K_OK) return K_FAIL;
  if (editoritem* top = project_view->GetProjectItem()) {
    top->SetSelected(g, 2, 999999999);
    top->SetSelected(g, 1, 1);
    project_view->SetCurrentItem(top);
  }
  SetCurrentTime(0);
  if (project_bar) project_bar->SetFileName(path);
  quoted_message("done", path, &message);
  append_reason(note.GetText(), &message);  // what loading changed
  ReportMissingMedia(g, path, &message);
  // Files the system refused while the project loaded come first of all.
  if (kstring refused; RefusedMediaMessage(&refused)) {
    refused.Append("; ");
    refused.Append(message.GetText());
    message.SetText(refused.GetText());
  }
  SetStatus(message.GetText());
  if (track_pages) {
    ShowMainPage(g, track_pages);
    if (track_props) track_pages->SelectView(g, track_props);
  }
  if (list_pages) list_pages->SelectView(g, project_view);
  SelectAllItems(true);
  Refresh(g);
  NoteProjectSaved(path);
  return K_OK;
}

bool mmeditor::SayWhyNotOpened(const char* path) {
  if (!path || !*path) return false;
  struct stat st {};
  const bool found = ::stat(path, &st) == 0;
  const int error = errno;
  if (found && !S_ISDIR(st.st_mode)) return false;
  kstring message;
  quoted_message(has_project_extension(path) ? "errwhileloading" : "errcantopen", path, &message);
  const char* reason = found                                 ? "load_folder"
                       : error == ENOENT || error == ENOTDIR ? "load_missing"
                                                             : "load_unreadable";
  append_reason(mmeditor_text(reason), &message);
  SetStatus(message.GetText());
  return true;
}

void mmeditor::ReportMissingMedia(gui* g, const char* path, kstring* message) {
  std::vector<std::string> missing;
  collect_missing_media(project_view ? project_view->GetProjectItem() : nullptr, &missing);
  auto* page = dynamic_cast<MMProgress*>(progress);
  if (missing.empty()) {
    // A report about the project before is no longer true.
    if (page) page->ClearReport(g);
    return;
  }
  // What is missing comes first: a long project path would push it past the line's end.
  kstring names;
  missing_media_message(missing, true, &names);
  names.Append("; ");
  names.Append(message->GetText());
  message->SetText(names.GetText());
  if (!page) return;
  // The page names the files in full, as the project holds them.
  kstring heading;
  quoted_message("done", path, &heading);
  missing_media_message(missing, false, &names);
  page->ShowReport(g, heading.GetText(), names.GetText());
}

bool mmeditor::RefusedMediaMessage(kstring* out) {
  const media_refusal refused = last_media_refusal();
  if (refused.count == refusals_seen || !out) return false;
  const uint64_t count = refused.count - refusals_seen;
  refusals_seen = refused.count;
  quoted_message("errcantopen", base_name_of(refused.path.c_str()), out);
  append_reason(std::strerror(refused.error), out);
  if (count > 1) {
    out->Append(" (");
    out->AppendInt(static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX)));
    out->Append(" refused opens)");
  }
  return true;
}

void mmeditor::ReportRefusedImport() {
  if (!import_asked.HasText() || !import_view || import_view->OpenedCount() <= import_asked_at) return;
  const std::string asked = import_asked.GetText();
  import_asked.Clear();
  kstring message;
  if (import_view->RefusedPath() != asked) {
    // Opened: the status line says so, in place of whatever the command before it said.
    if (import_view->MediaPath() != asked) return;  // another file asked for since
    quoted_message("done", asked.c_str(), &message);
    SetStatus(message.GetText());
    return;
  }
  // Why: no module takes files of its extension, or the one that does cannot read this file.
  ownedarray holder;
  const std::string name = base_name_of(asked.c_str());
  const size_t dot = name.rfind('.');
  quoted_message("errcantopen", asked.c_str(), &message);
  message.Append(": ");
  a_class* page = import_view->GetClass();
  if (create_media_reader(&holder, asked.c_str(), nullptr)) {
    message.Append(class_text(page, "errunreadable"));
  } else if (dot == std::string::npos || dot == 0) {
    message.Append(class_text(page, "errnoextension"));
  } else {
    message.Append(class_text(page, "errnoreader"));
    message.Append(" \"");
    message.Append(name.substr(dot).c_str());
    message.Append("\"");
  }
  SetStatus(message.GetText());
}

kresult mmeditor::NewProject(gui* g, timevanda* root) {
  if (!MayReplaceProject()) return K_FAIL;
  if (!project_view || project_view->NewProject(g, root) != K_OK) {
    SetStatus(mmeditor_text("errintrnl"));
    Invalidate(g);
    return K_FAIL;
  }
  SetStatus(mmeditor_text("done"));
  SelectAllItems(true);
  if (editoritem* top = project_view->GetProjectItem()) {
    top->SetSelected(g, 1, 0);
    project_view->SetCurrentItem(top);
  }
  Invalidate(g);
  NoteProjectSaved(nullptr);
  return K_OK;
}

kresult mmeditor::ReloadProject(gui* g) {
  if (!MayReplaceProject()) return K_FAIL;
  NewProject(g, nullptr);
  kstring name;
  if (!project_bar || project_bar->GetFileName(&name) != K_OK || !name.HasText()) return K_FAIL;
  // The name is read back from where saving put it: with ".qx7" when it was typed without, and in the
  // documents folder when it has no folder.
  kstring path;
  if (project_file_path(name.GetText(), &path) != K_OK) return K_FAIL;
  return LoadProject(path.GetText());
}

// ---- what is asked first ------------------------------------------------------------------------------

void mmeditor::SaveAsking(gui* g, std::function<void(gui*, bool)> then) {
  kstring name, path;
  const bool named = project_bar && project_bar->GetFileName(&name) == K_OK && name.HasText() &&
                     project_file_path(name.GetText(), &path) == K_OK;
  // Another file of the name, a project saved before or anything else, is not replaced unasked.
  if (named && asker && is_file(path.GetText()) && !IsProjectFile(path.GetText())) {
    auto answered = [this, then](gui* at, bool replace) {
      const bool saved = replace && SaveProject(at) == K_OK;
      if (then) then(at, saved);
    };
    const bool asked = asker(g, replace_file_question(base_name_of(path.GetText()), answered));
    // A question that cannot be put saves nothing.
    if (!asked && then) then(g, false);
    return;
  }
  const bool saved = SaveProject(g) == K_OK;
  if (then) then(g, saved);
}

void mmeditor::SaveForQuestion(gui* g, std::function<void(gui*, bool)> then) {
  auto done = [this, then](gui* at, bool saved) {
    // Where a name is given, when the save did not come about.
    if (!saved && main_pages && project_bar) main_pages->SelectView(at, project_bar);
    if (then) then(at, saved);
  };
  kstring name;
  const bool unnamed = project_bar && (project_bar->GetFileName(&name) != K_OK || !name.HasText());
  if (unnamed && g && g->HasSaveFileDialog() && !ChooseProjectName(g, "")) {
    done(g, false);  // the chooser cancelled
    return;
  }
  SaveAsking(g, done);
}

void mmeditor::ReplaceAsking(gui* g, const std::string& before, std::function<void(gui*)> replace) {
  // While a job holds the project nothing would be replaced: nothing is asked either.
  if (!replace || !MayReplaceProject()) return;
  if (!asker || !HasUnsavedChanges()) {
    replace(g);
    return;
  }
  // A question that cannot be put replaces nothing.
  asker(g, unsaved_changes_question(before, [this, replace](gui* at, unsaved_answer answer) {
    if (answer == unsaved_answer::discard) replace(at);
    if (answer != unsaved_answer::save) return;
    SaveForQuestion(at, [replace](gui* then, bool saved) {
      if (saved) replace(then);
    });
  }));
}

void mmeditor::OpenAsking(gui* g, const char* path) {
  if (!path || !has_project_extension(path) || !is_file(path)) {
    LoadProject(path);
    return;
  }
  const std::string file = path;
  ReplaceAsking(g, "opening \"" + std::string(base_name_of(path)) + "\"",
                [this, file](gui*) { LoadProject(file.c_str()); });
}

kresult mmeditor::SetProjectFolder(const char* path) {
  folder_list.Clear();
  project_folder.Clear();
  set_text_file_folder(nullptr);
  if (!path || !is_file(path)) return K_BADARG;
  const char* cut = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') cut = p + 1;
  kstring folder;
  if (folder.Write(path, static_cast<int32_t>(cut - path), nullptr) != K_OK) return K_BADARG;
  if (!folder.HasText() || !is_directory(folder.GetText())) return K_BADARG;
  project_folder.SetText(folder.GetText());
  set_text_file_folder(folder.GetText());  // the text effects' relative file names
  return K_OK;
}

kresult mmeditor::ResolveMediaPath(const char* name, object* out) {
  if (!name || !*name || !out) return K_FAIL;
  if (is_regular_media(name)) return out->SetText(name) == K_OK ? K_OK : K_FAIL;
  if (!project_folder.HasText()) return K_FAIL;
  kstring found;
  if (find_moved_media(project_folder.GetText(), name, &folder_list, &found) != K_OK) return K_FAIL;
  return out->SetText(found.GetText()) == K_OK ? K_OK : K_FAIL;
}

// ---- the upward calls of the floors below ------------------------------------------------------------

void mmeditor::ProjectChanged(gui* g, object*) {
  // The properties page shows values it has read: it reads its item again (a drag on the time line
  // moves an item the page shows).
  if (auto* props = dynamic_cast<TimevandaProps*>(track_props)) props->ReadItem();
  Refresh(g);
}

void mmeditor::ViewChanged(gui* g, view_change what) {
  switch (what) {
    case view_change::time:
    case view_change::zoom:
    case view_change::key_search:
    case view_change::dialog:
      Refresh(g);
      return;
    case view_change::cursor:
    case view_change::selection:
    case view_change::current:
    case view_change::settings:
      Redraw(g);
      return;
  }
  Redraw(g);  // a change of another kind: drawn again
}

void mmeditor::SetCurrentItem(gui* g, editoritem* item) {
  editorview* view = item && item->GetEditorView() ? item->GetEditorView() : project_view;
  if (view) view->SetCurrentItem(item);
  ViewChanged(g, view_change::current);
}

void mmeditor::MakeStrip(gui* g, editoritem* item, timevanda* obj) {
  if (selection_strip && item && obj && !item->GetStrip()) create_strip(g, this, selection_strip, item, obj);
}

int32_t mmeditor::StripCount() const { return selection_strip ? selection_strip->GetStripCount() : 0; }

void mmeditor::ShowExportFrame(const pixelimage* frame) {
  if (!selection_strip || !frame) return;
  if (auto* arrange = dynamic_cast<mmtratab*>(strip_pages)) arrange->ShowExportFrame(frame);
}

kresult mmeditor::QueuePreview(viewedititem* strip) {
  auto* page = dynamic_cast<TSTrackExport*>(track_export);
  if (!page || page->BindItem(strip) != K_OK) return K_FAIL;
  // The strip is held while the question about missing media waits.
  auto held = std::make_shared<a_ref>(A_REF_HERE);
  if (held->Attach(strip, "preview") != K_OK) return K_FAIL;
  return export_after_asking(this, GetGui(), page, strip, [this, page, strip, held](gui*) {
    if (page->BindItem(strip) != K_OK) return K_FAIL;
    page->SetPreview(true);
    const kresult queued = queue_export(this, page, strip);
    if (queued == K_EXISTS) refuse_busy_export(this, page);
    return queued;
  });
}
