// showaudio: registration, the parts, layout, drawing, ticks, keys and inputs, opening files, the
// selection and the digs. Playback and the workers are in i_showaudio_play.cpp.
#include "plugin/showaudio/i_showaudio.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "sos/ktext/kresult.h"
#include "plugin/document_dig/i_dig.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/core/gfxcolors.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/guievent_record.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_export_dig.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/showaudio/i_choice_audiodevice.h"
#include "plugin/showaudio/i_dig_audio.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "plugin/vekaudio/audiodevice.h"
#include "sos/ktext/kpath.h"
#include "sos/ktext/ktext.h"
#include "sos/vekpix/media/mmstreamio.h"
#include "sos/vekpix/media/open_aside.h"

// Shared by every player. OnAttach reads it to decide whether the toolbar gets an Exit button, so
// setting it later puts no button into a toolbar that already stands; the player has to be
// attached again. Layout and Draw read it anew for the button's texts and enabled state.
std::atomic<bool> showaudio::showaudio_exit_button{false};

namespace {

// Whole seconds, cut down. The five-second window in OnTick can therefore close early: begun at
// 10.9 it is stored as 10 and ends at 15.0, after 4.1 seconds.
int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The import view's six selection buttons: key, style name, caption.
struct import_button {
  const char* key;
  const char* style;
  const char* caption;
};
// The position in this table is also the index into the player's import_buttons: OnAttach fills
// slot i from entry i, and Input reads the key of entry i for the button in slot i. A new entry
// needs the size raised here, in both loops and in the player's array.
constexpr import_button kImportButtons[6] = {
    {"show_all", "sa_show_all", "a"}, {"unsel", "sa_unsel", "ESC"}, {"startsel", "sa_startsel", "s"},
    {"endsel", "sa_endsel", "e"},     {"zoom_in", "sa_zoom_in", "i"}, {"zoom_out", "sa_zoom_out", "o"}};

// Null for a null reference or one that is attached to nothing. The bare pointer adds no hold of
// its own, so it is good only while the reference stays attached.
object* held(a_ref* r) { return r && r->IsAttached() ? r->member : nullptr; }

}  // namespace

// ---- the view's link ----------------------------------------------------------------------------------

int64_t showaudio::player_link::Duration() { return p->Duration(); }
int64_t showaudio::player_link::GetPosition() { return p->GetPosition(); }
int64_t showaudio::player_link::GetSelectionStart() { return p->GetSelectionStart(); }
int64_t showaudio::player_link::GetSelectionEnd() { return p->GetSelectionEnd(); }
mmstreamio* showaudio::player_link::GetAudioReader() { return p->GetAudioReader(); }
object* showaudio::player_link::GetAudioPeek() { return p->GetMember("AudioPeek"); }
// A view that holds this lock keeps OpenPending from changing the paths and the length in the
// middle of its work. OpenPending in turn does not hold it while a file opens, so a view is not
// kept waiting for that.
mutex* showaudio::player_link::GetLock() { return &p->file_lock; }
bool showaudio::player_link::IsActive() { return p->selected.load(); }
bool showaudio::player_link::IsOpening() { return p->opening.load(); }
bool showaudio::player_link::IsLoopingSelection() { return p->looping.load(); }
int32_t showaudio::player_link::ViewCount() { return p->ViewCount(); }
gadget* showaudio::player_link::ViewAt(int32_t i) { return p->ViewAt(i); }
gadget* showaudio::player_link::GetCurrentView() { return p->GetShownView(); }
// A view may ask for a time outside the file, so it is brought into 0 to Duration here. std::clamp
// needs an upper bound that is not below the lower one, and ShowWholeFile keeps to that by storing
// 0 for a negative length.
void showaudio::player_link::SeekTo(int64_t t) { p->SeekTo(std::clamp<int64_t>(t, 0, p->Duration())); }
void showaudio::player_link::SetSelection(int64_t a, int64_t b) { p->SetSelection(a, b); }
void showaudio::player_link::SelectAll() { p->SelectAll(); }
void showaudio::player_link::SetSelectionStart(int64_t t) { p->SetSelectionStart(t); }
void showaudio::player_link::SetSelectionEnd(int64_t t) { p->SetSelectionEnd(t); }
kresult showaudio::player_link::Invalidate(gui* g) { return p->Invalidate(g); }
mmstreamio* showaudio::player_link::GetVideoReader() { return p->GetVideoReader(); }

// ---- construction -------------------------------------------------------------------------------------

showaudio::showaudio() = default;

void showaudio::StopOwnThreads() {
  StopWorkers(-1);
  base::StopOwnThreads();
}

// The workers go first, because the opener thread opens and closes the readers itself. The two
// close calls merely move the readers to the retired list, so FreeRetiredReaders has to come last
// to close and free them.
showaudio::~showaudio() {
  StopWorkers(-1);
  CloseAudioReader();
  CloseVideoReader();
  FreeRetiredReaders();
}

// ---- small helpers ------------------------------------------------------------------------------------

gadget* showaudio::Part(const char* name) { return dynamic_cast<gadget*>(GetMember(name)); }

// Does nothing when the part is missing or is no tickstring, so callers may name parts that import
// mode leaves out.
void showaudio::ShowTime(const char* part, int64_t t) {
  if (auto* box = dynamic_cast<tickstring*>(Part(part))) box->SetTime(t);
}

void showaudio::ShowText(const char* part, const char* text) {
  if (auto* box = dynamic_cast<stringbox*>(Part(part))) box->SetBoxText(text);
}

// Returns a copy made under the lock, since the opener thread may assign the string while the GUI
// thread reads it. The same holds for the two methods below.
std::string showaudio::MediaPath() {
  std::lock_guard<std::mutex> hold(path_lock);
  return media_path;
}

std::string showaudio::AnalysedPath() {
  std::lock_guard<std::mutex> hold(path_lock);
  return analysed_path;
}

std::string showaudio::RefusedPath() {
  std::lock_guard<std::mutex> hold(path_lock);
  return refused_path;
}

choice_audiodevice* showaudio::GetDeviceChooser() { return dynamic_cast<choice_audiodevice*>(Part("Device")); }

gadget* showaudio::GetShownView() { return view_select ? view_select->GetCurrentView() : nullptr; }

// ---- documents ----------------------------------------------------------------------------------------

object* showaudio::SetDocument(object* doc) {
  // Nothing changes unless doc is a document and can be attached. The document's text is taken as
  // the media path and handed to the opener thread, so a returned doc says that it is attached and
  // not that its file could be opened.
  a_ref* r = FindMember("Document");
  if (!r || !doc || !doc->IsType("document")) return nullptr;
  if (r->Attach(doc, "Document") != K_OK) return nullptr;
  remembered = doc;
  if (doc->HasText()) (void)OpenFile(doc->GetText());  // always K_OK: the opener takes the path
  return doc;
}

// The parts are built in OnAttach, and the file's side follows in ApplyOpened, so nothing is left
// to do here.
kresult showaudio::BuildView(gui*) { return K_OK; }

// ---- files --------------------------------------------------------------------------------------------

kresult showaudio::OpenFile(const char* path) {
  abort_flag.store(true);  // a running analysis ends before the next file is taken
  // One path is kept, not a queue: of two calls made before the opener looks, the first path is
  // dropped unopened. A null path is stored as an empty one and still counts as a request, which
  // is why has_pending and not the string says whether something waits.
  std::lock_guard<std::mutex> hold(pending_lock);
  pending = path ? path : "";
  has_pending = true;
  opener.Wake();
  {
    // path_lock is taken inside pending_lock here. Code that holds path_lock must therefore not go
    // on to take pending_lock, or two threads could block each other.
    std::lock_guard<std::mutex> paths(path_lock);
    failed_path.clear();
  }
  return K_OK;
}

mmstreamio* showaudio::GetAudioReader() { return audio_reader.load(); }

mmstreamio* showaudio::GetVideoReader() { return video_reader.load(); }

// False during an analysis, even though the reader is open by then. When there is an audio reader
// the answer rests on it; the video reader is asked only for a file without sound.
bool showaudio::IsMediaReady() {
  if (busy.load()) return false;
  if (mmstreamio* a = GetAudioReader()) return a->IsOpenForReading() && !opening.load();
  if (opening.load()) return false;
  mmstreamio* v = GetVideoReader();
  return v && v->IsOpenForReading();
}

// The test that open_reader_aside is given for ending an open early. A path waiting in pending is
// reason enough, so a slow file does not hold up the next one. It takes pending_lock, which is not
// recursive, so no caller may hold that lock.
bool showaudio::OpenGivenUp() {
  if (StopWanted()) return true;
  std::lock_guard<std::mutex> hold(pending_lock);
  return has_pending;
}

bool showaudio::OpenAudioReader(const char* path) {
  // The lock is the retirement's alone: the GUI thread's tick takes it, and a file may take long to open
  // (or never: the open is given up on a stop or when another file waits).
  CloseAudioReader();
  // The path is copied into the function object, so the open does not depend on the caller's
  // string should it outlive this call.
  mmstreamio* r = open_reader_aside(
      &audio_holder, [p = std::string(path)](ownedarray* o) { return open_audio_file(o, p.c_str()); },
      [this] { return OpenGivenUp(); });
  // A reader without sound channels counts as no audio at all, and OpenPending then tries the file
  // as video alone.
  if (!r || r->AudioChannels() < 1) {
    // This reader was never stored in audio_reader, so no view can be using it, and it can be
    // dropped at once without passing through the retired list.
    audio_holder.Clear();
    return false;
  }
  audio_reader.store(r);
  return true;
}

void showaudio::CloseAudioReader() {
  // The published pointer becomes null and the reader moves to the retired list under one lock.
  // FreeRetiredReaders takes the same lock, so it cannot free a reader that audio_reader still
  // shows.
  scopedlock hold(&reader_lock);
  audio_reader.store(nullptr);
  // The GUI thread may be reading it (a view drawing): it is closed and freed there, at the next tick.
  while (rootobject* r = audio_holder.PopFirst()) retired_readers.PushOrDelete(r);
}

// Called at the start of OnTick, where the GUI thread is not in the middle of drawing a view, and
// by the destructor once the workers have ended. Calling it from the opener thread could take a
// reader away from a view that is drawing with it.
void showaudio::FreeRetiredReaders() {
  scopedlock hold(&reader_lock);
  for (uint64_t i = 0; i < retired_readers.GetCount(); i++)
    if (auto* r = dynamic_cast<mmstreamio*>(retired_readers.At(i))) r->Close();
  retired_readers.Clear();
}

void showaudio::CloseVideoReader() {
  scopedlock hold(&reader_lock);
  video_reader.store(nullptr);
  // As the sound's: a view drawing on the GUI thread may hold it until the next tick.
  while (rootobject* r = video_holder.PopFirst()) retired_readers.PushOrDelete(r);
}

bool showaudio::OpenVideoReader(const char* path) {
  // As the sound's: opened with no lock held, and given up as it is.
  CloseVideoReader();
  mmstreamio* v = open_reader_aside(
      &video_holder,
      [p = std::string(path)](ownedarray* o) -> mmstreamio* {
        mmstreamio* m = create_media_reader(o, p.c_str(), nullptr);
        // OpenVideo tells success with 0. A reader that was made but did not open its file is
        // reported as none, and the caller then clears the holder.
        return m && m->OpenVideo(p.c_str()) == 0 ? m : nullptr;
      },
      [this] { return OpenGivenUp(); });
  // A picture narrower or lower than one pixel counts as no video, so has_video stays false for
  // such a file.
  if (!v || v->VideoWidth() < 1 || v->VideoHeight() < 1) {
    video_holder.Clear();
    return false;
  }
  video_reader.store(v);
  return true;
}

// Runs on the opener thread. It takes the waiting path and tries it as sound, with a video reader
// beside it where the file has a picture, then as video alone; if neither works the player is left
// with no file. With nothing waiting it answers whether an audio reader is still open. Failing
// that, a closed reader is retired on the way.
kresult showaudio::OpenPending() {
  std::string path;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    // The request is copied and cleared under the lock. A path stored by OpenFile from here on
    // raises has_pending again, and OpenGivenUp then ends the open under way.
    if (has_pending) {
      path = pending;
      pending.clear();
      has_pending = false;
    } else {
      opening.store(false);
      mmstreamio* r = GetAudioReader();
      if (r && !r->IsOpenForReading()) {
        scopedlock file(&file_lock);
        CloseAudioReader();
        return K_FAIL;
      }
      return r ? K_OK : K_FAIL;
    }
  }
  {
    // The flags go down before the old file is let go. CurrentAudioDig and CurrentVideoDig test
    // them and answer null, so no dig is made from the old path while the new file opens.
    scopedlock file(&file_lock);
    has_audio.store(false);
    has_video.store(false);
    opening.store(true);
  }
  // Neither lock is held while the player stops or the file opens: the GUI thread takes both (its tick
  // and the views' drawing), and a file may take long to open.
  StopAndWait();
  if (OpenAudioReader(path.c_str())) {
    {
      scopedlock file(&file_lock);
      // CloseSource sets the old peaks' progress to 0, so LoadPeaks cannot take them for finished
      // ones of the new file.
      if (auto* peek = dynamic_cast<document_audiopeek*>(GetMember("AudioPeek"))) peek->CloseSource();
      {
        std::lock_guard<std::mutex> paths(path_lock);
        media_path = path;
        // A path is stored here only for a file with sound. The other two outcomes clear it, and
        // LoadPeaks takes an empty path as nothing to analyse.
        peak_path = path;
        refused_path.clear();
      }
      opening.store(false);
      ShowWholeFile(GetAudioReader()->Duration());
      fetched_time.store(0);
      seek_target.store(0);
      has_audio.store(true);
    }
    // The sound is usable before the picture is tried, and file_lock is free again by then. A file
    // with sound alone ends with has_video false and still gives K_OK.
    has_video.store(OpenVideoReader(path.c_str()));
    // Raised once the path, the length and the flags are stored: OnTick takes a new count as the
    // sign that ApplyOpened may read them. The two endings below keep the same order.
    open_generation.fetch_add(1);
    return K_OK;
  }
  const bool video = OpenVideoReader(path.c_str());
  if (!video && OpenGivenUp()) return K_FAIL;  // given up: a stop, or the next file is taken at once
  scopedlock file(&file_lock);
  if (!video) {
    // No module reads the file: the player is left with no file.
    {
      std::lock_guard<std::mutex> paths(path_lock);
      media_path.clear();
      peak_path.clear();
      // Kept for display while media_path is empty: ApplyOpened shows its name and size, and
      // OnTick picks the status text by it.
      refused_path = path;
    }
    ShowWholeFile(0);
    open_generation.fetch_add(1);
    return K_FAIL;
  }
  {
    std::lock_guard<std::mutex> paths(path_lock);
    media_path = path;
    peak_path.clear();
    refused_path.clear();
  }
  opening.store(false);
  has_audio.store(false);
  has_video.store(true);
  ShowWholeFile(GetVideoReader()->Duration());
  open_generation.fetch_add(1);
  return K_OK;
}

// The bounds span the whole file while sel_active stays false, which marks them as not chosen by
// anyone. The digs, the clips and the slider marks then take 0 as the start.
void showaudio::ShowWholeFile(int64_t length) {
  duration.store(length > 0 ? length : 0);
  sel_start.store(0);
  sel_end.store(duration.load());
  sel_active.store(false);
  position.store(0);
}

// Called on the opener thread after an open. It does nothing when the peaks of the same path are
// complete already, with paths compared without regard to case, so Song.wav and song.wav count as
// one.
kresult showaudio::LoadPeaks() {
  mmstreamio* r = GetAudioReader();
  auto* peek = dynamic_cast<document_audiopeek*>(GetMember("AudioPeek"));
  std::string path;
  {
    std::lock_guard<std::mutex> paths(path_lock);
    path = peak_path;
    // A failed analysis is not retried until the next OpenFile.
    if (path.empty() || path == failed_path) return K_FAIL;
    if (peek && peek->Progress() >= 1 && compare_text_nocase(analysed_path.c_str(), path.c_str()) == 0) return K_OK;
    // Cleared for as long as the analysis runs, so AnalysedPath does not name a file whose peaks
    // are still being made.
    analysed_path.clear();
  }
  if (!r || !r->IsOpenForReading() || !peek) return K_FAIL;
  busy.store(true);
  abort_flag.store(false);
  const int32_t result = peek->OpenPeaks(path.c_str(), &abort_flag);
  {
    std::lock_guard<std::mutex> paths(path_lock);
    if (result == K_OK) {
      analysed_path = path;
    } else if (!abort_flag.load() && !stop_request.load()) {
      failed_path = path;
    }
  }
  abort_flag.store(false);
  busy.store(false);
  return K_OK;
}

// The body of the opener worker. For example, OpenFile(a) wakes it and it analyses a; OpenFile(b)
// then aborts that analysis, the next pass takes b, and a third pass finds nothing waiting and
// sleeps.
void showaudio::OpenerLoop() {
  while (!StopWanted()) {
    busy.store(false);
    abort_flag.store(false);
    bool taken = false;  // a path is taken in this pass: the next pass follows at once
    {
      std::lock_guard<std::mutex> hold(pending_lock);
      // Read before OpenPending, which clears has_pending as it takes the path. A pass that began
      // with a path goes round once more before it sleeps.
      taken = has_pending;
    }
    if (OpenPending() == K_OK) {
      mmstreamio* r = GetAudioReader();
      if (r && r->IsOpenForReading()) (void)LoadPeaks();  // peaks not made leave the view without a waveform
    }
    // OpenFile wakes it, and so does a stop that cut an analysis short (it is taken up again).
    if (!taken) opener.Wait(worker::kUntilWoken);
  }
  // On a stop the peak document's reader is closed by the thread that worked with it. Its progress
  // falls to 0 too, so after a restart LoadPeaks calls OpenPeaks again.
  if (auto* peek = dynamic_cast<document_audiopeek*>(GetMember("AudioPeek"))) peek->CloseSource();
}

void showaudio::ApplyOpened(gui* g) {
  // Noted before the paths are read. An open that ends during this call raises the count again and
  // the next tick applies it; noted at the end, that file could be missed.
  applied_generation = open_generation.load();
  const std::string path = MediaPath();
  if (path.empty()) {
    // A refused file keeps its name and size in view, so the status beside them says which file failed.
    const std::string refused = RefusedPath();
    if (refused.empty()) {
      ShowText("Filename", "");
    } else {
      ShowFileInfo(refused.c_str());
    }
    Invalidate(g);
    return;
  }
  ShowFileInfo(path.c_str());
  const int64_t d = Duration();
  if (!import_mode) ShowTime("SelectEnd", d);
  {
    // The views get the copied path under file_lock, which keeps OpenPending from changing the
    // length and the paths while they bind.
    scopedlock file(&file_lock);
    for (gadget* v : views)
      if (auto* av = dynamic_cast<audiovisualization*>(v)) av->Bind(&link, path.c_str());
  }
  if (has_audio.load()) {
    // The dig document is opened by the media path, so the old file's is released first. NextDig
    // works on the document in dig_document and must come after it is opened.
    dig_document.ReleaseAndUntype();
    open_dig_document(&dig_document, path.c_str());
    NextDig(g);
    if (resume.exchange(false)) SetCommand(SA_CMD_PLAY);  // used once: a later file does not start itself
  }
  SelectDefaultView(g);
  // The toolbar's times are as wide as the file's length, which shows in its box from here on (a player
  // in the back is laid out when it comes to the front).
  if (selected.load()) (void)Layout(g);
  Invalidate(g);
}

void showaudio::ShowFileInfo(const char* path) {
  kfileinfo info;
  kfilesys files;
  if (files.GetFileInfo(path, &info) != K_OK) {
    ShowText("Filename", "");
    return;
  }
  ShowText("Filename", base_name_of(path));
  if (auto* box = dynamic_cast<bytebox*>(Part("Filesize"))) box->SetByteCount(info.size);
}

// ---- views --------------------------------------------------------------------------------------------

gadget* showaudio::AddVisualization(gui* g, const char* class_name) {
  // Null for an unknown class, for one that does not derive from audiovisualization, and while
  // there is no view_select. OnAttach therefore sets view_select before it adds the first view.
  a_class* c = class_name ? find_class(class_name) : nullptr;
  if (!c || !c->DerivesFrom("audiovisualization") || !view_select) return nullptr;
  gadget* v = view_select->CreateChild(g, class_name, class_name);
  if (!v) return nullptr;
  NameChild(v, class_name);
  // A view added while a file is open is bound to it at once. The path may also be empty here;
  // ApplyOpened binds all of the views again when a file arrives.
  if (auto* av = dynamic_cast<audiovisualization*>(v)) av->Bind(&link, MediaPath().c_str());
  views.push_back(v);
  return v;
}

kresult showaudio::SelectDefaultView(gui* g) {
  if (!view_select || !main_view) return K_FAIL;
  if (has_video.load() && GetVideoReader() && video_view)
    view_select->SelectView(g, video_view);
  else
    view_select->SelectView(g, main_view);
  for (gadget* v : {main_view, video_view})
    if (auto* av = dynamic_cast<audiovisualization*>(v)) av->InvalidateCaches();
  // Opens the window in which OnTick drops the two views' caches at each tick and redraws, until
  // about five seconds have passed.
  last_activity = now_seconds();
  return K_OK;
}

kresult showaudio::RefreshView(gui*) {
  auto* av = dynamic_cast<audiovisualization*>(GetShownView());
  if (!av) return K_NOTFOUND;
  return av->InvalidateCaches();
}

kresult showaudio::TickView(gui* g, int32_t value) {
  gadget* v = GetShownView();
  if (!v) return K_FAIL;
  guievent_record tick(GE_TICK, 0, 0, value);
  return v->OnTick(g, &tick);
}

void showaudio::DrawPart(gui* g, gadget* part, bool enabled) {
  if (!part) return;
  part->SetEnabled(enabled);
  part->Draw(g);
}

void showaudio::DrawPlacedTools(gui* g) {
  gadget* toolbar = Part("Toolbar");
  array* tools = toolbar ? toolbar->ChildrenArray() : nullptr;
  if (!tools) return;
  // A snapshot: drawing may change the tree. Their owners keep them enabled or not.
  std::vector<gadget*> placed;
  // Placed tools are the toolbar's children that are not in own_tools, so they were put there by
  // someone else. Draw handles the player's own tools itself, with their enabled state, and
  // without this test they would be drawn a second time.
  for (a_ref* r : kitems<a_ref>(tools->Elements()))
    if (auto* c = r->IsAttached() ? dynamic_cast<gadget*>(r->member) : nullptr;
        c && std::find(own_tools.begin(), own_tools.end(), c) == own_tools.end())
      placed.push_back(c);
  for (gadget* c : placed)
    if (c->IsShown()) c->Draw(g);
}

kresult showaudio::UpdateSliderMarks(gui*) {
  if (!timeline || !knob) return K_FAIL;
  const int64_t d = Duration();
  const bool active = sel_active.load();
  const int64_t s = active ? sel_start.load() : 0;
  const int64_t e = GetSelectionEnd();
  // An empty range and one that covers the whole file are not marked. In a file of 60000000, the
  // range 0 to 60000000 clears the marks, while 10000000 to 20000000 is shown.
  if (s >= e || (s == 0 && e == d))
    timeline->ClearMarkedRange();
  else
    timeline->SetMarkedRange(d, s, e);
  return K_OK;
}

// ---- attaching ----------------------------------------------------------------------------------------

kresult showaudio::OnAttach(gui* g) {
  if (OnDetach(g) != K_OK) return K_FAIL;  // old workers still live: nothing is rebuilt under them
  SetFlags(FBIT_DRAGGABLE, false);
  NameChild(this, "showaudio");
  slider_drag.store(0);
  sel_active.store(false);
  sel_start.store(0);
  sel_end.store(0);
  position.store(0);
  fetched_time.store(0);
  seek_target.store(0);
  // The bare pointers to views and parts are cleared before RemoveAllChildren lets the children
  // go. When a later step fails, those not yet set stay null, and Layout, Draw and OnTick test for
  // that.
  views.clear();
  view_select = nullptr;
  main_view = openfile_view = video_view = picturedigs_view = export_view = export_child = nullptr;
  stop_part = playpause_part = nullptr;
  timeline = nullptr;
  knob = nullptr;
  last_activated = nullptr;
  for (gadget*& b : import_buttons) b = nullptr;
  own_tools.clear();
  for (const char* name : {"ViewSelect", "Toolbar", "Statusbar", "Timebar"})
    if (gadget* p = Part(name)) p->OnDetach(g);
  RemoveAllChildren();

  // The child is asked of the player itself, whichever bar becomes its parent, so Part still finds
  // it by name after it has been put into the toolbar or the timebar. Null when there is no such
  // child or the parent does not take it.
  auto add = [&](gadget* parent, const char* name) -> gadget* {
    gadget* child = GetChildGadget(name);
    if (!child || parent->AddChild(g, child, name) != K_OK) return nullptr;
    NameChild(child, name);
    return child;
  };
  auto* vs = dynamic_cast<viewselect*>(add(this, "ViewSelect"));
  if (!vs) return K_FAIL;
  view_select = vs;
  vs->SetTabsName("showaudio_av");
  if (vs->OnAttach(g) != K_OK) return K_FAIL;

  gadget* toolbar = add(this, "Toolbar");
  if (!toolbar) return K_FAIL;
  toolbar->SetSizeFlags(FBIT_NEEDHIGHESTCHILD | FBIT_NEEDCHILDWIDTHSADDED | FBIT_ROW);
  toolbar->SetText("Toolbar");
  toolbar->SetFlags(FBIT_DRAGGABLE, false);
  gadget* left = toolbar->AddColumn(g, -1);
  if (!left) return K_FAIL;
  for (const char* name : {"SelectBeginning", "Position"}) {
    // The first letter stands for the whole name: import mode leaves out SelectBeginning here and
    // SelectEnd in the right column, and keeps Position and Duration. Another name with S in
    // either list would be left out as well.
    if (import_mode && name[0] == 'S') continue;
    gadget* t = add(left, name);
    if (!t) return K_FAIL;
    ShowTime(name, 0);
    t->SetFlags(FBIT_READONLY, true);
  }
  a_class* own = GetClass();
  if (import_mode) {
    for (int i = 0; i < 6; i++) {
      gadget* b = toolbar->AddButtonFor(g, own, kImportButtons[i].key);
      if (!b) return K_FAIL;
      b->SetStyleName(kImportButtons[i].style);
      b->SetPeer(this);
      b->SetText(kImportButtons[i].caption);
      import_buttons[i] = b;
    }
  }
  struct transport {
    const char* name;
    int32_t pattern;
    const char* text;
  };
  // The loop's last line tells the two apart by their first letter, S for stop_part and anything
  // else for playpause_part. OnTick uses these pointers to change patterns and states, so another
  // entry here would overwrite one of them.
  for (const transport& t : {transport{"Stop", pattern_stop, "Stop"}, transport{"PlayPause", pattern_right, "PlayPause"}}) {
    auto* b = dynamic_cast<button*>(add(toolbar, t.name));
    if (!b) return K_FAIL;
    b->SetPattern(t.pattern);
    b->SetPeer(this);
    b->SetText(t.text);
    (t.name[0] == 'S' ? stop_part : playpause_part) = b;
  }
  auto* device = dynamic_cast<choice_audiodevice*>(add(toolbar, "Device"));
  if (!device) return K_FAIL;
  device->ListDevices(false);
  for (const transport& t : {transport{"Dig", pattern_up_bar, "Dig"}, transport{"NextDig", pattern_right, "NextDig"}}) {
    auto* b = dynamic_cast<button*>(add(toolbar, t.name));
    if (!b) return K_FAIL;
    b->SetPattern(t.pattern);
    b->SetPeer(this);
    b->SetText(t.text);
  }
  gadget* right = toolbar->AddColumn(g, -1);
  if (!right) return K_FAIL;
  for (const char* name : {"SelectEnd", "Duration"}) {
    if (import_mode && name[0] == 'S') continue;
    gadget* t = add(right, name);
    if (!t) return K_FAIL;
    ShowTime(name, 0);
    t->SetFlags(FBIT_READONLY, true);
  }
  if (showaudio_exit_button.load()) {
    gadget* e = add(toolbar, "Exit");
    if (!e) return K_FAIL;
    e->SetPeer(this);
  }
  // Must follow the last tool the player adds for itself. One added after this point would not be
  // in own_tools, and DrawPlacedTools would treat it as someone else's.
  if (array* tools = toolbar->ChildrenArray())
    for (a_ref* r : kitems<a_ref>(tools->Elements()))
      if (r->IsAttached()) own_tools.push_back(dynamic_cast<gadget*>(r->member));

  gadget* timebar = add(this, "Timebar");
  if (!timebar) return K_FAIL;
  timebar->SetFlags(FBIT_READONLY, true);
  timebar->SetFlags(FBIT_DRAGGABLE, false);
  timebar->SetText("Timebar");
  auto* tl = dynamic_cast<slider*>(add(timebar, "TimeLine"));
  if (!tl) return K_FAIL;
  timeline = tl;
  // OnTick asks the gui whether this knob is captured in order to notice a drag, and it skips its
  // transport part when there is no knob.
  knob = tl->GetKnob();
  tl->SetHorizontal(true);
  tl->SetVertical(false);
  // A provisional range for the time before a length is known; Layout replaces it with one made
  // from the file's duration.
  tl->SetHorizontalRange(1000, 1, 0);
  tl->SetBackgroundColor(pale_green_alpha(255));
  ReadSlider();

  if (!import_mode) {
    gadget* status = add(this, "Statusbar");
    if (!status) return K_FAIL;
    status->SetFlags(FBIT_READONLY, true);
    status->SetFlags(FBIT_DRAGGABLE, false);
    status->SetText("Statusbar");
    for (const char* name : {"Filesize", "Filename", "Status"}) {
      gadget* p = add(status, name);
      if (!p) return K_FAIL;
      p->SetFlags(FBIT_READONLY, true);
    }
  }

  if (!import_mode) {
    openfile_view = AddVisualization(g, "av_openfile");
    if (!openfile_view) return K_FAIL;
    if (auto* inner = dynamic_cast<gadget*>(openfile_view->GetMember("Browser"))) inner->SetPeer(this);
    main_view = AddVisualization(g, "audiovisualization");
  } else {
    main_view = AddVisualization(g, "av_audio");
  }
  if (!main_view) return K_FAIL;
  video_view = AddVisualization(g, "av_video");
  if (!video_view) return K_FAIL;
  if (!import_mode) {
    picturedigs_view = AddVisualization(g, "av_picturedigs");
    export_view = AddVisualization(g, "av_export");
    if (!picturedigs_view || !export_view) return K_FAIL;
    export_child = dynamic_cast<gadget*>(export_view->GetMember("ExportDigAudio"));
  }
  if (auto* av = dynamic_cast<audiovisualization*>(main_view)) {
    view_select->SelectView(g, main_view);
    av->ActivateView(g);
  }
  // A player attached again with a file open has new views that know nothing of it. The -1 makes
  // the next tick run ApplyOpened although no new file was opened.
  if (applied_generation != open_generation.load() || !MediaPath().empty()) applied_generation = -1;
  // The stop is withdrawn once the tree stands and before the workers start, as OpenerLoop runs
  // only while no stop is wanted. Any earlier failure returns without starting a worker.
  stop_request.store(false);
  StartWorkers();
  return K_OK;
}

kresult showaudio::OnDetach(gui* g) {
  // False means that a worker is still alive after the wait. The base detach is then left undone,
  // and OnAttach gives up as well, so the parts stay in place for that worker.
  if (!StopWorkers(5000)) return K_FAIL;
  return base::OnDetach(g);
}

kresult showaudio::OnSelect(gui* g, bool on) {
  // A player sent to the back is paused. Lowering resume also keeps ApplyOpened from starting
  // playback when a file becomes ready there.
  if (!on && IsPlaying()) {
    SetCommand(SA_CMD_PAUSE);
    resume.store(false);
  }
  selected.store(on);
  if (view_select) view_select->OnSelect(g, on);
  return K_OK;
}

// ---- layout and drawing -------------------------------------------------------------------------------

kresult showaudio::Layout(gui* g) {
  // Being laid out counts as being in front, and OnTick does its transport work only while this is
  // set. A player in the back must therefore not be laid out, which is why ApplyOpened tests
  // selected first.
  selected.store(true);
  for (const char* name : {"Beginning", "End", "PlayPause", "Stop", "Device", "Position", "Duration", "TimeLine"})
    SetChildTexts(name, name);
  if (!import_mode)
    for (const char* name : {"SelectBeginning", "SelectEnd", "Filename", "Filesize", "Status"})
      SetChildTexts(name, name);
  if (showaudio_exit_button.load() && !import_mode) SetChildTexts("Exit", "Exit");
  gadget* shown = GetShownView();
  const bool kelvano = shown && shown->IsType("av_kelvano");
  if (!kelvano) {
    if (auto* d = dynamic_cast<toggle*>(Part("Dig"))) {
      // This does more than choose the button's face: it also counts the entries for NextDig and
      // gives the export page a new copy of the selection.
      const bool is_dug = UpdateDigState();
      d->SetPartTexts(GetClass(), is_dug ? "Undig" : "Dig");
      d->SetPattern(is_dug ? pattern_down_bar : pattern_up_bar);
      d->SetState(is_dug);
    }
    if (gadget* n = Part("NextDig")) n->SetPartTexts(GetClass(), "NextDig");
  }
  const int64_t d = Duration();
  if (timeline) {
    // The slider works in int32, and a time in microseconds would pass that range after about 35
    // minutes. Dropping 16 bits gives steps of 65536 µs: ten hours, 36000000000, become 549316.
    // Other code that reads or sets the slider must use the same scale.
    const int64_t total = d >> 16;
    timeline->SetHorizontalRange(static_cast<int32_t>(total), static_cast<int32_t>(total / 16),
                                       static_cast<int32_t>(fetched_time.load() >> 16));
    ReadSlider();
  }
  gadget* toolbar = Part("Toolbar");
  gadget* status = import_mode ? nullptr : Part("Statusbar");
  gadget* timebar = Part("Timebar");
  if (!view_select || !toolbar || !timeline || !timebar || (!import_mode && !status)) return K_FAIL;
  ShowTime("Duration", d);
  // Every time the toolbar shows lies within the file: its boxes are as wide as the length's text.
  for (const char* name : {"SelectBeginning", "Position", "SelectEnd", "Duration"})
    if (auto* box = dynamic_cast<tickstring*>(Part(name))) box->SetLongestTime(d);
  int32_t tool_h = 0, tool_w = 0, status_h = 0, time_h = 0;
  if (!toolbar->GetNeededHeight(g, &tool_h) || !toolbar->GetNeededWidth(g, &tool_w)) return K_FAIL;
  // A status bar or timebar that cannot tell its height is given 0 and no strip below. The
  // toolbar's size is required, and the layout fails without it.
  if (status && !status->GetNeededHeight(g, &status_h)) status_h = 0;
  if (!timebar->GetNeededHeight(g, &time_h)) time_h = 0;
  gfxrect area;
  GetRect(&area);
  // The children are placed from the player's own top left corner, so the rectangle is moved to 0,
  // 0 and only its size is kept.
  area = gfxrect{0, 0, area.right - area.left, area.bottom - area.top};
  auto place = [&](gadget* p, gfxrect r) {
    if (!p) return;
    p->SetRect(&r);
    p->Layout(g);
  };
  // This view gets the whole area. The bars are given empty rectangles, since otherwise they would
  // keep the places of the last layout underneath it.
  if (kelvano) {
    for (gadget* p : {timebar, status, toolbar}) place(p, gfxrect{0, 0, 0, 0});
    place(view_select, area);
    return K_OK;
  }
  gfxrect strip;
  if (time_h > 0) {
    // Each strip is cut from the bottom of what is left, so the order of the cuts is the order
    // from the bottom up: timebar, status bar, toolbar. With a height of 600 and strips of 20, 18
    // and 40, the view keeps the upper 522.
    carve_rect(&strip, &area, time_h, GFX_SIDE_BOTTOM);
    place(timebar, strip);
  }
  if (status && status_h > 0) {
    carve_rect(&strip, &area, status_h, GFX_SIDE_BOTTOM);
    place(status, strip);
  }
  carve_rect(&strip, &area, tool_h, GFX_SIDE_BOTTOM);
  // Centres a toolbar that is narrower than the strip: 700 in 1000 leaves 150 on either side, so
  // it spans 150 to 850. One as wide as the strip or wider gets the whole strip.
  if (strip.right - strip.left > tool_w) {
    const int32_t spare = (strip.right - strip.left - tool_w) / 2;
    strip.left += spare;
    strip.right = strip.left + tool_w;
  }
  place(toolbar, strip);
  place(view_select, area);
  return K_OK;
}

kresult showaudio::Draw(gui* g) {
  DrawBackground(g);
  if (gadget* e = Part("Exit")) DrawPart(g, e, showaudio_exit_button.load());
  mmstreamio* r = GetAudioReader();
  // The transport parts are enabled only for open sound longer than one second. OnTick uses the
  // same limit before it changes the patterns of the play and stop buttons, so the two should
  // change together.
  const bool transport = r && r->IsOpenForReading() && Duration() > 1000000;
  std::vector<gadget*> parts;
  for (gadget* b : import_buttons)
    if (b) parts.push_back(b);
  // Being a member does not mean being in the tree: OnAttach puts Beginning and End into no bar.
  // The parent test skips such parts, which have no place to be drawn at.
  for (const char* name : {"PlayPause", "Stop", "Beginning", "End", "TimeLine", "Dig"})
    if (gadget* p = Part(name); p && p->GetParentGadget()) parts.push_back(p);
  for (gadget* p : parts) DrawPart(g, p, transport);
  if (gadget* n = Part("NextDig")) DrawPart(g, n, transport && dig_entries > 0);
  std::vector<const char*> always = {"Device", "Position", "Duration"};
  if (!import_mode) always.insert(always.end(), {"Filename", "Filesize", "Status", "SelectBeginning", "SelectEnd"});
  for (const char* name : always)
    if (gadget* p = Part(name); p && p->GetParentGadget()) DrawPart(g, p, true);
  DrawPlacedTools(g);
  UpdateSliderMarks(g);
  if (view_select) view_select->Draw(g);
  return K_OK;
}

// ---- ticks --------------------------------------------------------------------------------------------

kresult showaudio::OnTick(gui* g, guievent_record*) {
  // Freeing comes first, before this tick lets a view take up a reader. Like the step after it, it
  // is done for a player in the back too; the transport part below needs selected.
  FreeRetiredReaders();
  if (g && applied_generation != open_generation.load()) ApplyOpened(g);
  if (last_activity != 0) {
    if (now_seconds() - last_activity >= 5) {
      last_activity = 0;
    } else {
      for (gadget* v : {main_view, video_view})
        if (auto* av = dynamic_cast<audiovisualization*>(v)) av->InvalidateCaches();
      Invalidate(g);
    }
  }
  gadget* timebar = Part("Timebar");
  gadget* toolbar = Part("Toolbar");
  gadget* status = Part("Statusbar");
  if (!selected.load() || !timebar || !toolbar || (!import_mode && !status)) return K_OK;
  // A view is activated once when it comes to the front, not at every tick; last_activated
  // remembers which one had its turn.
  if (auto* av = dynamic_cast<audiovisualization*>(GetShownView()); av && av != last_activated) {
    av->ActivateView(g);
    last_activated = av;
  }
  mmstreamio* r = GetAudioReader();
  const bool open = r && r->IsOpenForReading();
  if (open && Duration() > 1000000 && playpause_part && stop_part) {
    const bool on = IsPlaying();
    const int32_t pp = on ? pattern_pause : pattern_right, sp = on ? pattern_stop : pattern_left_bar;
    const bool changed = playpause_part->GetPattern() != pp || stop_part->GetPattern() != sp;
    playpause_part->SetPattern(pp);
    if (auto* t = dynamic_cast<toggle*>(playpause_part)) t->SetState(on);
    stop_part->SetPattern(sp);
    if (auto* t = dynamic_cast<toggle*>(stop_part)) t->SetState(on);
    if (changed) toolbar->Invalidate(g);
  }
  choice_audiodevice* device = GetDeviceChooser();
  if (device && device->GetCurrentDevice() && open && timeline && knob) {
    device->OnTick(g, nullptr);
    ReadSlider();
    // slider_drag becomes 1 when a press has captured the knob, and goes back to 0 at the first
    // tick without a press. The seek is made only then, so a long drag gives one seek, to where
    // the knob was let go. In between, the playing position is not written to the slider, which
    // would pull the knob out of the user's hand.
    if (slider_drag.load() == 1 && g && g->GetPressed() == nullptr) {
      SeekTo(SliderTime());
      slider_drag.store(0);
    } else if (slider_drag.load() == 0 && g && g->GetPressed() != nullptr && g->IsCaptured(knob)) {
      slider_drag.store(1);
    }
    if (slider_drag.load() == 0) {
      // While a seek is still the current command, position may hold the time from before it.
      // Writing that to the slider would make the knob jump back for a moment.
      if (command.load() != SA_CMD_SEEK) SetSliderTime(position.load());
      ShowTime("Position", position.load());
      kstring state, text;
      device->GetCurrentDevice()->GetStateText(&state);
      playback_status_line(device->GetCurrentDevice(), state.GetText(), &text);
      ShowText("Status", text.GetText());
    } else {
      ShowTime("Position", SliderTime());
      ShowText("Status", "seeking");
    }
    TickView(g, 0);
  } else {
    for (const char* name : {"Position", "Duration", "SelectBeginning", "SelectEnd"}) ShowTime(name, 0);
    // refused_path is filled only when neither a sound nor a video reader took the file, so it
    // tells a bad file from having no file at all.
    ShowText("Status", RefusedPath().empty() ? "not configured" : "cannot be read as sound or video");
    TickView(g, 0);
  }
  timebar->Invalidate(g);
  UpdateSliderMarks(g);
  toolbar->Invalidate(g);
  if (status) status->Invalidate(g);
  return K_OK;
}

// ---- keys and inputs ----------------------------------------------------------------------------------

kresult showaudio::OnEvent(gui* g, guievent_record* e) {
  if (!e || (e->type != GE_KEYBOARD && e->type != GE_ASCII_CHAR)) return gadget::OnEvent(g, e);
  // The tests run from top to bottom and the first match wins, so a key that two of them accept
  // belongs to the upper one. Keys that none of them takes go on to gadget::OnEvent.
  if (e->IsMarkStartKey(g)) return SetSelectionStart(GetPosition());
  if (e->IsMarkEndKey(g)) return SetSelectionEnd(GetPosition());
  if (e->IsPageDown(g)) {
    NextDig(g);
    Invalidate(g);
    return K_OK;
  }
  if (e->IsF5(g) || e->IsEscape(g)) {
    SetSelection(0, Duration());
    Invalidate(g);
    RefreshView(g);
    return K_OK;
  }
  if (e->IsHome(g)) {
    GoToSelectionStart(g);
    return K_OK;
  }
  if (e->IsPlayKey(g) || e->IsDot(g)) {
    PlayPause();
    return K_OK;
  }
  // Escape does not get this far: the test beside F5 has already taken it to select the whole
  // file. Only the other key of this pair stops playback.
  if (e->IsEscapeOrBang(g)) {
    Stop();
    return K_OK;
  }
  if (e->IsKeyA(g)) {
    SelectAll();
    return K_OK;
  }
  if (e->IsPlus(g)) {
    master_volume_up();
    return K_OK;
  }
  if (e->IsMinus(g)) {
    master_volume_down();
    return K_OK;
  }
  if (e->type == GE_ASCII_CHAR && e->value == 'm') {
    toggle_master_mute();
    return K_OK;
  }
  if (e->type == GE_ASCII_CHAR && e->value == 'd') {
    ToggleDig(g);
    return K_OK;
  }
  return gadget::OnEvent(g, e);
}

object* showaudio::Input(object* input) {
  gui* g = GetGui();
  if (!g || !input) return gadget::Input(input);
  if (input == Part("Exit")) {
    Exit(g);
    return input;
  }
  if (input == Part("Dig")) {
    ToggleDig(g);
    Invalidate(g);
    return input;
  }
  // The text has to name an existing file. An item that stands for a folder goes on to the tests
  // below and opens nothing.
  if ((input->IsType("folderitem") || input->IsType("localfile")) && input->HasText() && is_file(input->GetText())) {
    (void)OpenFile(input->GetText());  // always K_OK: the opener takes the path
    Invalidate(g);
    return input;
  }
  const gadget* pressed = dynamic_cast<gadget*>(input);
  for (int i = 0; i < 6; i++) {
    // Outside import mode the slots are null, and so is pressed when the input is no gadget.
    // Without the first test those two nulls would match, and the first button's action would run.
    if (!pressed || pressed != import_buttons[i]) continue;
    const std::string key = kImportButtons[i].key;
    auto* av = dynamic_cast<audiovisualization*>(main_view);
    if (key == "startsel") SetSelectionStart(GetPosition());
    if (key == "endsel") SetSelectionEnd(GetPosition());
    if (key == "unsel") SetSelection(0, Duration());
    if (key == "show_all" && av) {
      av->SetZoom(1);
      av->InvalidateCaches();
    }
    // The two factors are inverses, so zooming in and then out leads back to the same zoom, as
    // long as the view sets no limit in between.
    if (key == "zoom_in" && av) av->ScaleZoom(4);
    if (key == "zoom_out" && av) av->ScaleZoom(0.25);
    RefreshView(g);
    Invalidate(g);
    return input;
  }
  if (input->IsType("button")) {
    // Buttons are told apart by the text OnAttach gives them, which is the part's name. A
    // different text there, such as a translated one, would cut the button off from its action.
    const std::string text = input->GetText();
    if (text == "PlayPause") PlayPause();
    else if (text == "Stop") Stop();
    else if (text == "Beginning") GoToSelectionStart(g);
    else if (text == "End") GoToSelectionEnd();
    else if (text == "NextDig") NextDig(g);
    RefreshView(g);
  }
  return input;
}

// ---- selection ----------------------------------------------------------------------------------------

kresult showaudio::SetSelection(int64_t a, int64_t b) {
  const int64_t d = Duration();
  gui* g = GetGui();
  // Without a gui, the two boxes or a length there is nothing to select in. The bounds fall back
  // to the whole file and the selection counts as not made.
  if (!g || !Part("SelectBeginning") || !Part("SelectEnd") || d <= 0) {
    sel_start.store(0);
    sel_end.store(d);
    sel_active.store(false);
    if (!import_mode) {
      ShowTime("SelectBeginning", 0);
      ShowTime("SelectEnd", d);
    }
    return K_FAIL;
  }
  // The ends may come in either order and lie outside the file. With a length of 10000000, a call
  // with 12000000 and 3000000 gives 3000000 to 10000000.
  a = std::clamp<int64_t>(a, 0, d);
  b = std::clamp<int64_t>(b, 0, d);
  if (a > b) std::swap(a, b);
  sel_start.store(a);
  sel_end.store(b);
  sel_active.store(true);
  if (!import_mode || a == b) {
    ShowTime("SelectBeginning", a);
    ShowTime("SelectEnd", b);
  }
  // An empty selection is kept as a mere mark. It has to return before the test below, which holds
  // for any position when a equals b and would move playback at every mark.
  if (a == b) {
    RefreshView(g);
    return K_OK;
  }
  const int64_t f = fetched_time.load(), p = position.load();
  // Playback goes to the start of the selection when either the fetched time or the playing
  // position lies outside it. The end itself counts as outside: with 2000000 to 5000000, a
  // position of 5000000 leads back to 2000000.
  if (f < a || f >= b || p < a || p >= b) SeekTo(a);
  // Called for its effect: it writes the new bounds into the dig object held in audio_dig.
  CurrentAudioDig();
  Invalidate(g);
  RefreshView(g);
  return K_OK;
}

kresult showaudio::SelectAll() { return SetSelection(0, Duration() - 1); }

kresult showaudio::SetSelectionStart(int64_t t) {
  int64_t end = sel_end.load();
  // A start beyond the end is pulled back to it and gives an empty selection. Handed on as it is,
  // SetSelection would swap the two and move the end instead.
  if (t > end) end = t;
  return SetSelection(t, end);
}

kresult showaudio::SetSelectionEnd(int64_t t) {
  int64_t start = sel_start.load();
  if (t < start) start = t;
  const kresult r = SetSelection(start, t);
  // While nothing plays, the position follows the mark to the new end. This comes after
  // SetSelection, which may have sent it to the start.
  if (!IsPlaying()) {
    SeekTo(sel_end.load());
    return K_OK;
  }
  return r;
}

// ---- digs ---------------------------------------------------------------------------------------------

object* showaudio::CurrentAudioDig() {
  // The object stays in audio_dig and is filled again by every call, so a caller that wants to
  // keep a selection must copy it, as UpdateDigState and make_clip do with Assign. Null without
  // sound, or when one of the three members cannot be set.
  if (!has_audio.load()) return nullptr;
  object* d = create_dig_audio_object(&audio_dig, "dig_audio");
  if (!d) return nullptr;
  if (d->SetMemberString("digfilename", MediaPath().c_str()) != K_OK ||
      d->SetMemberLong("digstarttime", sel_active.load() ? sel_start.load() : 0) != K_OK ||
      d->SetMemberLong("digendtime", GetSelectionEnd()) != K_OK)
    return nullptr;
  return d;
}

object* showaudio::CurrentVideoDig() {
  if (!has_video.load()) return nullptr;
  // Video has a holder of its own, so asking for this dig leaves the audio one as it was.
  object* d = create_member_object(&video_dig, "dig_video", "dig_video", A_REF_HERE);
  if (!d) return nullptr;
  if (d->SetMemberString("digfilename", MediaPath().c_str()) != K_OK ||
      d->SetMemberLong("digstarttime", sel_active.load() ? sel_start.load() : 0) != K_OK ||
      d->SetMemberLong("digendtime", GetSelectionEnd()) != K_OK)
    return nullptr;
  return d;
}

bool showaudio::DigChecks(dig** out_dig, object** out_entry) {
  // The common entry test of the dig methods. True means that the document, its dig and an object
  // for the current selection are there, and the two outputs are written only then. Dig and Undig
  // rely on this when they use the document again without testing it.
  auto* doc = dynamic_cast<document_dig*>(held(&dig_document));
  if (!doc) return false;
  dig* d = doc->GetDig();
  if (!d) return false;
  object* e = CurrentAudioDig();
  if (!e) return false;
  *out_dig = d;
  *out_entry = e;
  return true;
}

bool showaudio::UpdateDigState() {
  dig* d = nullptr;
  object* e = nullptr;
  if (!DigChecks(&d, &e)) return false;
  array* entries = d->EntryArray();
  dig_entries = entries ? static_cast<int32_t>(entries->Elements().GetCount()) : 0;
  auto* entry = dynamic_cast<digentry*>(e);
  // The export page works on a copy of the selection of its own.
  if (auto* panel = dynamic_cast<exportdig*>(export_child); panel && entry) {
    a_ref copy_ref{A_REF_HERE};
    auto* copy = dynamic_cast<digentry*>(create_dig_audio_object(&copy_ref, "dig"));
    kstring title;
    object* text = GetClass() ? GetClass()->GetText("savwavsel") : nullptr;
    if (text) text->GetMemberString("Text", &title, "");
    // A text that is just its own key counts as missing too, so the panel does not show
    // "savwavsel" as its title.
    if (!title.HasText() || std::strcmp(title.GetText(), "savwavsel") == 0) title.SetText("Save Wave Selection");
    if (copy && copy->Assign(entry) == K_OK) panel->SetEntry(copy, EXPORTDIG_MODE_AUDIO, title.GetText());
    copy_ref.Release();
  }
  dug = entry && entry->FindIn(d, nullptr) != nullptr;
  return dug;
}

kresult showaudio::Dig(gui* g) {
  dig* d = nullptr;
  object* e = nullptr;
  if (!DigChecks(&d, &e)) return K_FAIL;
  auto* entry = dynamic_cast<digentry*>(e);
  if (!entry) return K_FAIL;
  // A selection that is in the dig already is a success: no second entry is added and nothing is
  // saved.
  if (entry->FindIn(d, nullptr)) return K_OK;
  if (entry->AddTo(d) != K_OK) return K_FAIL;
  RefreshView(g);
  Invalidate(g);
  auto* doc = dynamic_cast<document_dig*>(held(&dig_document));
  // The result is that of the save. The entry was added before it and stays in the dig whatever
  // the save answers.
  const kresult r = doc->SaveFile();
  UpdateDigState();
  return r;
}

kresult showaudio::Undig(gui* g) {
  dig* d = nullptr;
  object* e = nullptr;
  if (!DigChecks(&d, &e)) return K_FAIL;
  auto* entry = dynamic_cast<digentry*>(e);
  // The selection must match an entry for one to be removed. If none does, nothing is saved and
  // K_NOTFOUND comes back.
  if (!entry || entry->RemoveFrom(d) != K_OK) {
    RefreshView(g);
    return K_NOTFOUND;
  }
  auto* doc = dynamic_cast<document_dig*>(held(&dig_document));
  const kresult r = doc->SaveFile();
  RefreshView(g);
  Invalidate(g);
  UpdateDigState();
  return r;
}

// The state is worked out anew and not read from dug, because the selection may have changed since
// the last layout.
kresult showaudio::ToggleDig(gui* g) { return UpdateDigState() ? Undig(g) : Dig(g); }

kresult showaudio::NextDig(gui* g) {
  dig* d = nullptr;
  object* e = nullptr;
  if (!DigChecks(&d, &e)) return K_FAIL;
  auto* entry = dynamic_cast<digentry*>(e);
  // The search starts from the current selection, which DigChecks has just written into the entry.
  // Selecting what it finds makes that the starting point of the next call.
  digentry* next = entry ? entry->NextIn(d, true) : nullptr;
  if (next) {
    // An entry without a start time counts from 0, and one without an end time runs to the end of
    // the file.
    const int64_t s = next->GetMember("digstarttime") ? next->StartTime() : 0;
    const int64_t t = next->GetMember("digendtime") ? next->EndTime() : Duration();
    SetSelection(s, t);
  }
  UpdateDigState();
  Invalidate(g);
  return K_FAIL;
}

namespace {

// Makes a new object of the same class as d in ref and copies d into it, so later selections in
// the player do not reach the clip. A null d, as for a file without that kind of media, gives
// null, and ref is released when the copy fails.
object* make_clip(a_ref* ref, object* d, const std::string& path, int64_t duration, bool active, int64_t start,
                  int64_t end) {
  if (!ref || !d || !d->GetClass()) return nullptr;
  if (ref->Construct(d->GetClass()->GetName(), base_name(path.c_str()), 0, A_REF_HERE) != K_OK) return nullptr;
  auto* clip = dynamic_cast<digentry*>(ref->member);
  if (!clip || clip->Assign(dynamic_cast<digentry*>(d)) != K_OK) {
    ref->Release();
    return nullptr;
  }
  clip->SetMemberLong("FileDuration", duration);
  // For 2000000 to 5000000 in a file of 10000000, the offset is 2000000 and the length 3000000.
  // Without an active selection they are 0 and 10000000, the whole file.
  clip->SetMemberLong("ContentOffset", active ? start : 0);
  clip->SetMemberLong("ContentLength", active ? end - start : duration);
  return clip;
}

}  // namespace

object* showaudio::MakeAudioClip(a_ref* ref) {
  return make_clip(ref, CurrentAudioDig(), MediaPath(), Duration(), sel_active.load(), sel_start.load(),
                   GetSelectionEnd());
}

object* showaudio::MakeVideoClip(a_ref* ref) {
  return make_clip(ref, CurrentVideoDig(), MediaPath(), Duration(), sel_active.load(), sel_start.load(),
                   GetSelectionEnd());
}

// ---- registration -------------------------------------------------------------------------------------

object* create_dig_audio_object(a_ref* ref, const char* name) {
  return create_member_object(ref, "dig_audio", name, A_REF_HERE);
}

object* showaudio_factory() { return new (std::nothrow) showaudio(); }

kresult register_showaudio_class() {
  a_class* c = register_class("showaudio", "showdocument", showaudio_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "display contained text");
  add_document_view("document_audio", "showaudio");
  // AudioPeek is the first row of the table below, so finding it means that the members have been
  // declared before. The rows are then not added a second time.
  if (c->FindDeclaration("AudioPeek", true)) return K_OK;
  struct member {
    const char* cls;
    const char* name;
    const char* help;
  };
  // The names are those that Part and OnAttach look up. A row without a class adds no member but
  // only a text, as for Undig, the other face of the Dig button; a row without help adds only the
  // member.
  static constexpr member kMembers[] = {
      {"document_audiopeek", "AudioPeek", nullptr},
      {"viewselect", "ViewSelect", nullptr},
      {"gadget", "Toolbar", nullptr},
      {"choice_audiodevice", "Device", "select output device"},
      {"toggle", "PlayPause", "play/pause button"},
      {"toggle", "Stop", "stop that noise!"},
      {"button", "Beginning", "go back 2 d beginning"},
      {"button", "End", "get to the end of this!"},
      {"button", "Exit", "get autta here!"},
      {"toggle", "Dig", "wow-that-s-koool"},
      {nullptr, "Undig", "no-mo-dig-this"},
      {"button", "NextDig", "see-more-kool-selections"},
      {"tickstring", "SelectBeginning", "selection start time"},
      {"tickstring", "SelectEnd", "selection end time"},
      {"statusbar", "Timebar", nullptr},
      {"tickstring", "Position", "media position"},
      {"slider", "TimeLine", "go somewhere else in this file"},
      {"tickstring", "Duration", "total length"},
      {"statusbar", "Statusbar", nullptr},
      {"stringbox", "Filename", "file name"},
      {"bytebox", "Filesize", "file size in bytes"},
      {"stringbox", "Status", "media status"},
  };
  for (const member& m : kMembers) {
    if (m.cls && !c->AddProperty(m.cls, m.name, 0, nullptr, false, false, false)) return K_FAIL;
    if (m.help) c->SetText(m.name, m.help);
  }
  // UpdateDigState uses the first of these as the export page's title. The other three carry keys
  // from kImportButtons, whose buttons OnAttach makes with this class.
  c->SetText("savwavsel", "Save Current Wave Selection");
  c->SetText("startsel", "start selection at current time");
  c->SetText("endsel", "end selection at current time");
  c->SetText("unsel", "unselect / select all");
  return K_OK;
}
