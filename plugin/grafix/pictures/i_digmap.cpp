// digmap: the slide show of recent picture selections, with its worker thread.
#include "plugin/grafix/pictures/i_digmap.h"

#include <chrono>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/kfilesys.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/ktextutil.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/document_dig/i_document_dig.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_surface.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"

namespace {

// The worker's short wait, used while the host has no window yet and after an entry that could not
// be shown.
constexpr int32_t kPollMs = 100;
constexpr int32_t kShowMs = 5000;
constexpr int32_t kPauseMs = 5000;

}  // namespace

digmap::digmap() { subscribe_screen_close(&watch); }

digmap::~digmap() {
  // The subscription goes first, so no closing screen calls into a map that is being destroyed.
  // The worker must have ended before current is let go, because it attaches entries to it.
  unsubscribe_screen_close(&watch);
  // The worker is woken at once; a picture load runs to its end first.
  runner.Stop();
  forget_reference(&current);
}

void digmap::StopOwnThreads() {
  runner.Stop();
  base::StopOwnThreads();
}

int32_t digmap::GetShowMilliseconds() { return kShowMs; }

int32_t digmap::GetPauseMilliseconds() { return kPauseMs; }

bool digmap::Stopping() const { return runner.StopRequested() || kernel_stopping(); }

void digmap::Pause(std::chrono::milliseconds limit) { runner.Wait(limit); }

void digmap::SetPaused(bool on) {
  // The flag is stored before the wake, so the woken worker already sees the new value.
  paused.store(on ? 1 : 0);
  runner.Wake();
}

void digmap::RequestRebuild() {
  rebuild.store(1);
  runner.Wake();
}

bool digmap::HostReady() {
  // The lock is held across the question to the gui. SetHostGui takes the same lock, so a closing
  // screen cannot be withdrawn while HasWindowTitle runs on it.
  scopedlock hold(&host_lock);
  gui* g = host.load();
  return g && g->HasWindowTitle();
}

void digmap::SetHostGui(gui* g) {
  {
    scopedlock hold(&host_lock);
    host.store(g);
  }
  runner.Wake();
}

void digmap::host_watch::OnScreenClosing(gui* g) {
  // Another screen closing leaves the host alone.
  if (g && map->host.load() == g) map->SetHostGui(nullptr);
}

kresult digmap::Start() {
  scopedlock lock(&entry_lock);
  return runner.Start([this](std::stop_token) { Run(); });
}

// entry_lock is not taken here, unlike in Start: the worker needs that lock to finish its current
// step.
kresult digmap::Stop() { return runner.Stop(); }

kresult digmap::Step(int32_t delta) {
  scopedlock lock(&entry_lock);
  const int64_t count = static_cast<int64_t>(snapshot.size());
  if (count == 0) return K_OK;  // nothing to step through
  // The worker's next step adds one: the entry shown next is delta positions from the one shown last.
  int64_t i = (static_cast<int64_t>(index) + delta - 1) % count;
  if (i < 0) i += count;
  index = static_cast<int32_t>(i);
  skip.store(1);
  runner.Wake();
  return K_OK;
}

kresult digmap::Restart() {
  scopedlock lock(&entry_lock);
  if (snapshot.empty()) return K_OK;
  // One before the first entry: the worker's increment wraps it to 0.
  index = static_cast<int32_t>(snapshot.size()) - 1;
  skip.store(1);
  runner.Wake();
  return K_OK;
}

void digmap::GetCurrentPath(kstring* out) {
  if (!out) return;
  scopedlock lock(&entry_lock);
  out->SetText(current_path.GetText());
}

int32_t digmap::GetEntryCount() {
  scopedlock lock(&entry_lock);
  return static_cast<int32_t>(snapshot.size());
}

int32_t digmap::GetIndex() {
  scopedlock lock(&entry_lock);
  return index;
}

kresult digmap::CollectEntries() {
  {
    scopedlock lock(&entry_lock);
    // Cleared before the checks below, so a call that fails leaves no entries to step through or
    // render.
    snapshot.clear();
  }
  if (!HostReady() || paused.load()) return K_FAIL;
  {
    scopedlock lock(&entry_lock);
    // Keeps RenderInto from drawing the old picture until RunCycle has published a new one.
    up_to_date.store(1);
    forget_reference(&current);
  }
  // A guard object, so that the flag drops again on each of the return paths below.
  struct gathering_mark {
    std::atomic<uint8_t>& flag;
    explicit gathering_mark(std::atomic<uint8_t>& f) : flag(f) { flag.store(1); }
    ~gathering_mark() { flag.store(0); }
  } mark(gathering);

  kobjlist pictures;
  if (collect_history_images(&pictures) <= 0) return K_EMPTY;
  auto* entries = dynamic_cast<array*>(GetMember("Entries"));
  if (!entries) return K_BADARG;

  // The dig files are opened here without the lock (there may be hundreds); the references keep the
  // picture selections alive until they are in Entries.
  kobjlist held;
  for (kstring* path : kitems<kstring>(pictures)) {
    if (Stopping()) {
      // While the kernel stops the selections may already be gone: let go without touching them.
      for (a_ref* r : kitems<a_ref>(held)) forget_reference(r);
      return K_FAIL;
    }
    a_ref doc_ref{A_REF_HERE};
    document_dig* doc = open_dig_document(&doc_ref, path->GetText());
    if (!doc) continue;
    klist list;
    object** items = nullptr;
    const int32_t n = doc->ListEntries(&list, &items, nullptr);
    for (int32_t j = 0; j < n; j++)
      if (items[j] && items[j]->IsType("dig_video")) add_member_ref(&held, items[j], "digentry", A_REF_HERE);
  }

  // Entries and snapshot change under one lock. The snapshot holds plain pointers to objects that
  // Entries keeps alive, so the two must be replaced together.
  scopedlock lock(&entry_lock);
  entries->Clear();
  for (a_ref* r : kitems<a_ref>(held))
    if (r->member) entries->AddObject(r->member);
  for (a_ref* r : kitems<a_ref>(entries->Elements()))
    if (r->IsAttached() && r->member) snapshot.push_back(r->member);
  if (snapshot.empty()) return K_EMPTY;
  index = static_cast<int32_t>(snapshot.size()) - 1;  // the first entry comes first
  return K_OK;
}

bool digmap::Dwell() {
  // With the default times this is (5000 + 5000) / 1000 + 2 = 12 seconds. The result is true when
  // the worker must stop and false when the show moves on.
  const int64_t seconds = (static_cast<int64_t>(GetPauseMilliseconds()) + GetShowMilliseconds()) / 1000 + 2;
  // Below a second the entry stays until a command moves the show.
  const auto until = seconds >= 1 ? std::chrono::steady_clock::now() + std::chrono::seconds(seconds)
                                  : std::chrono::steady_clock::time_point::max();
  for (;;) {
    if (Stopping()) return true;
    if (skip.exchange(0) != 0) return false;  // a skip ends the time and is used up
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    // The cast drops fractions of a millisecond, so the extra one avoids zero-length waits near
    // the end. A wake without a stop or skip goes round the loop and waits for the remaining time.
    Pause(std::min(left + std::chrono::milliseconds(1), worker::kUntilWoken));
  }
}

kresult digmap::RunCycle() {
  if (!HostReady() || paused.load()) return K_FAIL;
  for (;;) {
    a_ref entry_ref{A_REF_HERE};
    kstring path;
    bool has_path = false;
    double rotation = 0;
    {
      // Path and rotation are copied under the lock and entry_ref holds the entry, so the slow
      // load below can run without blocking Step or RenderInto.
      scopedlock lock(&entry_lock);
      if (snapshot.empty()) return K_FAIL;
      index = (index + 1) % static_cast<int32_t>(snapshot.size());
      object* e = snapshot[static_cast<size_t>(index)];
      if (e && entry_ref.Attach(e, "digentry") == K_OK) {
        auto* de = dynamic_cast<digentry*>(e);
        const char* p = de ? de->GetMediaPath() : nullptr;
        has_path = p && *p;
        path.SetText(has_path ? p : "");
        rotation = e->GetMemberFloat("Rotation", 0);
      }
    }
    if (rebuild.load()) {
      forget_reference(&entry_ref);
      return K_OK;
    }
    // A Step made since the entry was picked has moved index, so this entry is dropped and the
    // next round picks from the new position.
    if (skip.exchange(0)) {
      forget_reference(&entry_ref);
      continue;
    }
    bool show = !Stopping() && host.load() && !paused.load() && has_path && entry_ref.member;
    if (show) {
      // paused is read again because it may have been set during the load.
      const bool ok = loaded.Load(path.GetText(), nullptr) == K_OK && loaded.HasPixels() && !paused.load();
      if (ok) loads.fetch_add(1);
      show = ok;
    }
    if (show) {
      scopedlock lock(&entry_lock);
      // Step sets index and skip under this same lock. A step made during the load is therefore
      // seen here and the loaded picture is discarded; a later one ends the Dwell instead.
      if (skip.exchange(0)) {
        lock.Release();
        forget_reference(&entry_ref);
        continue;
      }
      if (current.Attach(entry_ref.member, "digentry") != K_OK) {
        lock.Release();
        forget_reference(&entry_ref);
        Pause(std::chrono::milliseconds(kPollMs));
        continue;
      }
      // A turn that fails for memory shows the picture as it is rather than nothing.
      if (CopyFrom(&loaded) == K_OK) Rotate(rotation, &turn_scratch);
      if (HasPixels()) {
        current_path.SetText(path.GetText());
        up_to_date.store(0);
      }
    } else {
      Pause(std::chrono::milliseconds(kPollMs));
    }
    forget_reference(&entry_ref);
    if (Dwell()) return K_FAIL;
  }
}

kresult digmap::Run() {
  // A paused map or one without a host sleeps until a change wakes it; a host without its window yet
  // is asked again every poll step.
  auto idle = [this] { return paused.load() || !host.load(); };
  // Gathering is repeated until it yields at least one entry. After that RunCycle does the showing
  // and comes back for a pause, a stop, a rebuild or a lost host.
  while (CollectEntries() != K_OK) {
    if (Stopping()) return K_FAIL;
    Pause(idle() ? worker::kUntilWoken : std::chrono::milliseconds(kPollMs));
  }
  while (!Stopping()) {
    if (!paused.load()) RunCycle();
    if (rebuild.load()) {
      CollectEntries();
      rebuild.store(0);
    }
    if (Stopping()) break;
    // A pending rebuild keeps the wait short, so that the next round picks it up.
    Pause(idle() && !rebuild.load() ? worker::kUntilWoken : std::chrono::milliseconds(kPollMs));
  }
  return K_OK;
}

kresult digmap::RenderInto(pixelimage* target, pixelimage* scratch, heapbuffer* weights) {
  if (!HostReady()) return K_FAIL;
  scopedlock lock(&entry_lock);
  if (!target || snapshot.empty() || !HasPixels() || !GetPixels()) return K_BADARG;
  pixelimage source;
  source.ViewOf(GetImage());
  // Nothing new since the last drawing: target is left untouched and the call still succeeds.
  if (up_to_date.load()) return K_OK;
  const argb bg = background.load();
  viewport.SetBuffers(scratch ? scratch : &own_scratch, weights ? weights : &own_weights, &bg);
  viewport.SetZoomMode(0);
  viewport.SetViewSize(target->width, target->height);
  viewport.SetImageSize(Width(), Height());
  // The rectangle is given in the turned picture, and this bitmap is already turned, so it can be
  // cropped directly. Without a usable rectangle the whole picture is drawn.
  if (auto* v = dynamic_cast<dig_video*>(current.IsAttached() ? current.member : nullptr)) {
    gfxrect r;
    if (v->GetRect(&r) == K_OK) {
      const intrect crop = to_intrect(r);
      if (source.Crop(&crop) != VX_OK) return K_BADARG;  // the rectangle lies outside the picture
    }
  }
  viewport.Render(&source, target, true);
  // Set only after drawing, so a failed crop above is tried again on the next call.
  up_to_date.store(1);
  return K_OK;
}

int32_t collect_history_images(kobjlist* out) {
  if (!out) return 0;
  a_class* dig = find_class("dig");
  if (!dig) return 0;
  kobjlist patterns;
  if (list_image_filter_patterns(&patterns) != K_OK) return 0;
  a_ref* history_ref = dig->FindMember("History");
  auto* history = history_ref ? dynamic_cast<array*>(history_ref->member) : nullptr;
  if (!history) return 0;
  klist entries;
  void** entry_items = nullptr;
  int32_t entry_count = 0;
  if (history->ListObjects(&entries, &entry_items, &entry_count, nullptr) != K_OK) return 0;
  for (object* entry : kitems<object>(entries)) {
    const char* text = entry->GetText();
    bool image = false;
    for (kstring* pattern : kitems<kstring>(patterns))
      if ((image = ends_with(text, pattern->GetText(), nullptr, true))) break;
    // History entries whose file no longer exists are left out.
    if (image && is_file(text)) add_string_to_list(out, text, true);
  }
  // Counts the whole list, including strings it held before the call.
  return out->GetCount();
}

object* digmap_factory() { return new (std::nothrow) digmap(); }

kresult register_digmap_class() {
  a_class* c = register_class("digmap", "bitmap", digmap_factory);
  if (!c) return K_FAIL;
  c->AddProperty("dig_video", "Entries", 1, nullptr, false, false, true);
  return K_OK;
}
