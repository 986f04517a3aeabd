// exportdig: the dig export panel, its output names and the picture export.
#include "plugin/grafix/pictures/i_export_dig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/k_options.h"
#include "kernel/kdate.h"
#include "kernel/kernel.h"
#include "kernel/kfilesys.h"
#include "kernel/ktextutil.h"
#include "plugin/document_dig/i_digentry.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_dig_video.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "sos/ktext/kpoll.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/file_error.h"

namespace {

constexpr int32_t kTitleFontSize = 21;
constexpr double kFailedComplete = -9999.9999;
// Size flags of the panel (a column), of the size row in picture mode (a row) and otherwise (no room).
constexpr uint32_t kPanelSizeFlags = 640;
constexpr uint32_t kSizeRowImage = 320;
constexpr uint32_t kSizeRowOther = 48;
constexpr int32_t kSmallestLimit = 32;
// Counted names tried past existing files before an export gives up.
constexpr int32_t kMaxNameTries = 4096;
// System information item of the documents folder.
constexpr int32_t kInfoDocuments = 13;

bool has_text(const char* s) { return s && *s; }

// The counters of every panel class are moved one at a time (two panels may export at once).
std::mutex& counter_lock() {
  static std::mutex& m = *new std::mutex();  // lives until exit
  return m;
}

// A typed name that could leave its folder: a separator or "..".
bool unsafe_name(const char* name) {
  return std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..");
}

stringbox* add_box(gui* g, gadget* row, const char* name, object* peer, bool read_only) {
  auto* box = dynamic_cast<stringbox*>(row ? row->CreateChild(g, "stringbox", name) : nullptr);
  if (!box) return nullptr;
  if (peer) {
    if (box->SetPeer(peer) != K_OK) return nullptr;
  } else if (!box->GetPeerObject("string")) {
    return nullptr;
  }
  box->SetBorderStyle(0);
  box->SetFlags(FBIT_READONLY, read_only);
  return box;
}

// The box's text, trimmed; empty without a box.
void box_text(stringbox* box, kstring* out) {
  out->Clear();
  kstring t;
  if (box && box->GetText(&t) == K_OK) out->SetTrimmed(t.GetText());
}

}  // namespace

exportdig::exportdig() {
  SetSizeFlags(kPanelSizeFlags);
  extension.SetText(".jpg");
  status_text.SetText("idle");
}

// The export holds the panel, so a panel goes on the GUI thread only after the export's last touch of
// it; on the export thread (the export let the last hold go) the worker's Stop only lets the thread go.
exportdig::~exportdig() { WaitForExport(-1); }

void exportdig::StopOwnThreads() {
  WaitForExport(-1);
  base::StopOwnThreads();
}

bool exportdig::WaitForExport(int32_t milliseconds) {
  // busy clears as the thread's last touch of the panel; the thread is then joined.
  const auto limit =
      milliseconds < 0 ? no_deadline : std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  if (!poll_until([this] { return !busy.load(); }, std::chrono::milliseconds(5), limit)) return false;
  runner.Stop();  // it only returns by now; never touches the panel again
  return true;
}

digentry* exportdig::GetEntry() {
  return entry_ref.IsAttached() ? dynamic_cast<digentry*>(entry_ref.member) : nullptr;
}

void exportdig::GetStatusText(kstring* out) {
  if (!out) return;
  scopedlock hold(&lock);
  out->SetText(status_text.GetText());
}

void exportdig::GetFullPath(kstring* out) {
  if (!out) return;
  scopedlock hold(&lock);
  out->SetText(full_path.GetText());
}

// ---- the panel ----------------------------------------------------------------------------------------

kresult exportdig::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  SetSizeFlags(kPanelSizeFlags);
  a_class* c = GetClass();
  object* complete_member = GetMember("Complete");
  object* max_w = GetMember("MaxWidth");
  object* max_h = GetMember("MaxHeight");
  if (!c || !complete_member || !max_w || !max_h) return K_FAIL;
  auto* title = dynamic_cast<stringbox*>(GetChildGadget("Title"));
  if (!title) return K_FAIL;
  if (title->GetParentGadget() == this) return K_OK;  // built for this attachment
  // 1. The title, in a large font, read-only.
  if (AddChild(g, title, "Title") != K_OK || !title->GetPeerObject("string")) return K_FAIL;
  object* help = c->GetText("Title");
  kstring text;
  if (help) help->GetMemberString("Text", &text, "");
  title->SetBoxText(text.HasText() ? text.GetText() : "Title");
  title->SetFontSize(kTitleFontSize);
  title->SetFlags(FBIT_READONLY, true);
  title_box = title;
  // 2, 3. File name and folder: a label and a value box each.
  auto label_row = [&](int32_t index, const char* member, const char* label_name, const char* value_name,
                       object* peer, stringbox** value) -> bool {
    gadget* row = AddRow(g, index);
    auto* label = dynamic_cast<stringbox*>(GetChildGadget(member));
    if (!row || !label || row->AddChild(g, label, label_name) != K_OK || !label->GetPeerObject("string")) return false;
    kstring t;
    if (object* h = c->GetText(member)) h->GetMemberString("Text", &t, "");
    label->SetBoxText(t.HasText() ? t.GetText() : member);
    label->SetFlags(FBIT_READONLY, true);
    label->SetBorderStyle(0);
    *value = add_box(g, row, value_name, peer, false);
    return *value != nullptr;
  };
  if (!label_row(0, "FileName", "fnamlabel", "fnam_val", nullptr, &file_box)) return K_FAIL;
  object* dir_string = GetMember("DirString");
  if (!dir_string || !label_row(1, "DirName", "dnamlabel", "dnam_val", dir_string, &dir_box)) return K_FAIL;
  // 4. The size row.
  size_row = AddRow(g, 2);
  limit_toggle = GetChildGadget("UseSizeLimit");
  if (!size_row || !limit_toggle || size_row->AddChild(g, limit_toggle, "UseSizeLimit") != K_OK) return K_FAIL;
  limit_toggle->SetPeer(this);
  limit_toggle->SetPartTexts(c, "UseSizeLimit");
  width_box = add_box(g, size_row, "wid_val", max_w, false);
  by_box = add_stringbox(g, size_row, "string", "by", "by", true);
  height_box = add_box(g, size_row, "hig_val", max_h, false);
  if (!width_box || !by_box || !height_box) return K_FAIL;
  // 5. A subclass's rows.
  if (AddExtraRows(g) != K_OK) return K_FAIL;
  // 6. The button and a spacer.
  gadget* button_row = AddRow(g, 3);
  export_button = GetChildGadget("Export");
  if (!button_row || !export_button || button_row->AddChild(g, export_button, "Export") != K_OK) return K_FAIL;
  export_button->SetPeer(this);
  export_button->SetPartTexts(c, "Export");
  if (!add_stringbox(g, button_row, "string", "dummee", " ", true)) return K_FAIL;
  // 7. Status and progress.
  status_box = dynamic_cast<stringbox*>(CreateChild(g, "statstring", "statstring"));
  progress_bar = dynamic_cast<progbar*>(CreateChild(g, "progbar", "progbar"));
  if (!status_box || !progress_bar || !status_box->GetPeerObject("string") || progress_bar->SetPeer(complete_member) != K_OK)
    return K_FAIL;
  kstring shown;
  GetStatusText(&shown);
  status_box->SetBoxText(shown.GetText());
  return K_OK;
}

kresult exportdig::AddExtraRows(gui*) { return K_OK; }

kresult exportdig::Draw(gui* g) {
  const bool image = (mode & EXPORTDIG_MODE_IMAGE) != 0;
  const bool limit = GetMemberBool("LimitSize", false);
  if (auto* t = dynamic_cast<toggle*>(limit_toggle)) {
    t->SetEnabled(image);
    if (t->GetState() != limit) t->SetState(limit);
  }
  for (gadget* part : {width_box, by_box, height_box})
    if (part) part->SetEnabled(image && limit);
  return base::Draw(g);
}

kresult exportdig::Layout(gui* g) {
  if (size_row) size_row->SetSizeFlags((mode & EXPORTDIG_MODE_IMAGE) ? kSizeRowImage : kSizeRowOther);
  return base::Layout(g);
}

object* exportdig::Input(object* input) {
  if (input && export_button && input == export_button) {
    (void)StartExport(GetGui());  // a press during an export is ignored; the status shows the export's outcome
    return input;
  }
  if (input && limit_toggle && input == limit_toggle) {
    if (object* limit = GetMember("LimitSize")) limit->SetBool(!limit->GetBool());
    Invalidate(GetGui());
    return input;
  }
  return base::Input(input);
}

kresult exportdig::OnTick(gui* g, guievent_record* e) {
  if (redraw_pending.exchange(false)) {
    kstring text;
    GetStatusText(&text);
    const double c = complete.load();
    if (status_box) status_box->SetBoxText(text.GetText());
    SetMemberString("Status", text.GetText());
    if (progress_bar) progress_bar->SetProgress(c);
    SetMemberFloat("Complete", c);
    Invalidate(g);
  }
  return base::OnTick(g, e);
}

// ---- entry and export ---------------------------------------------------------------------------------

kresult exportdig::SetEntry(digentry* entry, int32_t new_mode, const char* title) {
  gui* g = GetGui();
  if (!g || !entry || !entry->IsType("digentry") || entry_ref.Attach(entry, "dig") != K_OK) {
    entry_ref.Release();
    return K_OK;
  }
  mode = new_mode;
  if (has_text(title) && title_box)
    if (auto* box = dynamic_cast<stringbox*>(title_box)) box->SetBoxText(title);
  return Invalidate(g);
}

void exportdig::TakeSettings() {
  box_text(file_box, &settings.file_name);
  box_text(dir_box, &settings.dir_name);
  if (!dir_box) {
    kstring d;
    GetMemberString("DirString", &d, "");
    settings.dir_name.SetTrimmed(d.GetText());
  }
  settings.limit = GetMemberBool("LimitSize", false);
  settings.max_width = GetMemberInt("MaxWidth", 0);
  settings.max_height = GetMemberInt("MaxHeight", 0);
  settings.mode = mode;
}

kresult exportdig::StartExport(gui*) {
  {
    scopedlock hold(&lock);
    if (busy.load()) return K_EXISTS;  // 10: already running
    busy.store(true);
  }
  // The previous thread has let go of the panel; join it.
  runner.Stop();
  // The export works on its own copy of the entry: a new entry handed in meanwhile changes nothing.
  job_ref.Release();
  job_entry = nullptr;
  if (digentry* e = GetEntry()) {
    const char* cls = e->GetClass() ? e->GetClass()->GetName() : "";
    if (job_ref.Construct(cls, "job", 0, A_REF_HERE) == K_OK) {
      auto* copy = dynamic_cast<digentry*>(job_ref.member);
      if (copy && copy->Assign(e) == K_OK) job_entry = copy;
    }
  }
  TakeSettings();
  SetMemberBool("Abort", false);
  // The export holds the panel: a panel closed meanwhile goes when the export ends, so neither the
  // panel nor a subclass's part of it (whose export step runs) is ever destroyed under the thread.
  auto* hold = new (std::nothrow) a_ref(A_REF_HERE);
  if (!hold || hold->Attach(this, "export") != K_OK) {
    delete hold;
    busy.store(false);
    return K_FAIL;
  }
  export_hold = hold;
  auto body = [this](std::stop_token) {
    (void)ExportThread(this);  // the thread shows its outcome in the status
  };
  if (runner.Start(body) != K_OK) {
    export_hold = nullptr;
    busy.store(false);
    delete hold;
    return K_FAIL;
  }
  return K_OK;
}

kresult exportdig::ExportThread(exportdig* panel) {
  if (!panel || !panel->IsType("exportdig")) return K_FAIL;
  panel->complete.store(0);
  panel->SetStatus(true);
  panel->claimed.Clear();
  const kresult r = panel->DoExport();
  // A claimed counted name that was not written is given back (the counter stays where it is).
  if (r != K_OK && panel->claimed.HasText()) {
    kfileinfo info;
    if (get_file_info(panel->claimed.GetText(), &info) == K_OK && info.size == 0)
      (void)remove_file(panel->claimed.GetText());  // a claimed name that stays is only a gap in the count
  }
  panel->claimed.Clear();
  panel->redraw_pending.store(true);
  a_ref* hold = panel->export_hold;
  panel->export_hold = nullptr;
  panel->busy.store(false);
  // The last touch of the panel: a panel closed meanwhile is destroyed here.
  delete hold;
  return r;
}

void exportdig::SetStatus(bool exporting) {
  {
    scopedlock hold(&lock);
    if (exporting) {
      status_text.SetText("exporting \"");
      status_text.Append(full_path.GetText());
      status_text.Append("\"");
    } else {
      status_text.SetText("idle");
    }
  }
  redraw_pending.store(true);
}

void exportdig::ReportResult(bool ok, int32_t error) {
  const std::string reason = ok ? std::string() : file_error_reason(error);
  {
    scopedlock hold(&lock);
    status_text.SetText(ok ? "file \"" : "ERROR while saving: \"");
    status_text.Append(full_path.GetText());
    status_text.Append(ok ? "\" saved." : "\".");
    if (!reason.empty()) {
      status_text.Append(" ");
      status_text.Append(reason.c_str());
    }
  }
  complete.store(ok ? 1.0 : kFailedComplete);
  redraw_pending.store(true);
}

void exportdig::SetProgress(double fraction) {
  complete.store(fraction);
  redraw_pending.store(true);
}

kresult exportdig::GetDefaultExtension(kstring* out) {
  extension.SetText(".jpg");
  if (out) out->SetText(extension.GetText());
  return K_OK;
}

kresult exportdig::MakeDirName(kstring* out) {
  if (!out) return K_FAIL;
  out->Clear();
  kstring dir;
  if (settings.dir_name.HasText()) {
    dir.SetText(settings.dir_name.GetText());
    if (make_directories(dir.GetText()) != K_OK) {
      path_error = errno;
      return K_FAIL;
    }
  } else {
    kstring documents;
    if (kernel_info_text(kInfoDocuments, &documents) != K_OK || !documents.HasText() ||
        !is_directory(documents.GetText()))
      return K_FAIL;
    kstring date;
    if (format_date_stamp(static_cast<int64_t>(std::time(nullptr)), &date) != K_OK) return K_FAIL;
    // The folder belongs to the documents folder: a link on the way would send exports (and the
    // folders made for them) elsewhere. Looked at before the folders are made and after.
    kstring inner("vek/export/");
    inner.Append(date.GetText());
    if (path_has_link(documents.GetText(), inner.GetText())) return K_FAIL;
    dir.SetText(documents.GetText());
    dir.AppendCharUnlessLast('/');
    dir.Append(inner.GetText());
    if (make_directories(dir.GetText()) != K_OK) {
      path_error = errno;
      return K_FAIL;
    }
    if (path_has_link(documents.GetText(), inner.GetText())) return K_FAIL;
  }
  dir.AppendCharUnlessLast('/');
  folder.SetText(dir.GetText());
  return out->SetText(dir.GetText()) == K_OK ? K_OK : K_FAIL;
}

int32_t exportdig::NextCount() {
  std::lock_guard<std::mutex> hold(counter_lock());
  object* counter = GetMember("ExportCount");
  if (!counter) return 0;
  // The counter comes from the preferences: a value that is no count, or the last an int holds,
  // starts the count again (a name that is taken is passed over).
  const double stored = std::strtod(counter->GetText(), nullptr);
  const bool usable = std::isfinite(stored) && stored >= 0 && stored < static_cast<double>(INT32_MAX);
  const int32_t next = (usable ? static_cast<int32_t>(stored) : 0) + 1;
  counter->SetInt(next);
  return next;
}

// The claim is made as any new file is (0666 less the umask): the export renamed over it keeps its mode.
bool exportdig::ClaimName(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

kresult exportdig::MakeFileName(kstring* out) {
  if (!out) return K_FAIL;
  out->Clear();
  kstring ext;
  GetDefaultExtension(&ext);
  kstring name;
  if (settings.file_name.HasText()) {
    if (unsafe_name(settings.file_name.GetText())) return K_FAIL;
    name.SetText(settings.file_name.GetText());
    const bool own_class = GetClass() && std::strcmp(GetClass()->GetName(), "exportdig") == 0;
    if (!own_class || ensure_image_extension(&name, ext.GetText()) != K_OK) {
      name.SetText(settings.file_name.GetText());
      if (!ends_with(name.GetText(), ext.GetText(), nullptr, true)) name.Append(ext.GetText());
    }
    file_name.SetText(name.GetText());
    return out->SetText(name.GetText()) == K_OK ? K_OK : K_FAIL;
  }
  kstring date;
  if (format_date_stamp(static_cast<int64_t>(std::time(nullptr)), &date) != K_OK) return K_FAIL;
  // Every try counts; a name taken already (the counter may have been lost) is passed over.
  for (int32_t tries = 0; tries < kMaxNameTries; tries++) {
    char count[16];
    std::snprintf(count, sizeof count, "%08x", static_cast<uint32_t>(NextCount()));
    name.SetText(date.GetText());
    name.Append("_");
    name.Append(count);
    name.Append(ext.GetText());
    kstring path(folder.GetText());
    path.Append(name.GetText());
    if (!folder.HasText() || ClaimName(path.GetText())) {
      if (folder.HasText()) claimed.SetText(path.GetText());
      file_name.SetText(name.GetText());
      return out->SetText(name.GetText()) == K_OK ? K_OK : K_FAIL;
    }
    if (errno != EEXIST) {
      path_error = errno;
      return K_FAIL;
    }
  }
  return K_FAIL;
}

kresult exportdig::MakeFullPath(kstring* out) {
  path_error = 0;
  kstring dir, name;
  if (MakeDirName(&dir) != K_OK || MakeFileName(&name) != K_OK) return K_FAIL;
  // A path cut short for lack of memory would name another file (the folder, or the last export's).
  kstring whole(dir.GetText());
  whole.Append(name.GetText());
  if (whole.TextStatus() != K_OK) return K_NOMEM;
  {
    scopedlock hold(&lock);
    full_path.SetText(whole.GetText());  // shown in the status only
  }
  if (out && out->SetText(whole.GetText()) != K_OK) return K_NOMEM;
  return K_OK;
}

kresult exportdig::DoExport() {
  kstring path;
  auto* selection = dynamic_cast<dig_video*>(ExportEntry());
  int32_t error = 0;  // why a file call failed
  bool ok = settings.mode == EXPORTDIG_MODE_IMAGE && MakeFullPath(&path) == K_OK;
  if (!ok) error = PathError();
  ok = ok && selection;
  bitmap picture, scaled;
  bitmap* result = &picture;
  ok = ok && selection->RenderSelection(&picture, nullptr) == K_OK;
  if (ok) SetProgress(0.5);
  if (ok && settings.limit && settings.max_width > kSmallestLimit && settings.max_height > kSmallestLimit) {
    ok = picture.ScaleToFit(settings.max_width, settings.max_height, &scaled) == K_OK;
    result = &scaled;
  }
  if (ok && result->Save(path.GetText(), nullptr) != K_OK) {
    ok = false;
    error = errno;
  }
  ReportResult(ok, error);
  return ok ? K_OK : K_FAIL;
}

// ---- registration -------------------------------------------------------------------------------------

object* exportdig_factory() { return new (std::nothrow) exportdig(); }

kresult register_exportdig_class() {
  a_class* c = register_class("exportdig", "gadget", exportdig_factory);
  if (!c) return K_FAIL;
  struct member_row {
    const char* type;
    const char* name;
    bool is_static;
    const char* help;
  };
  const member_row rows[] = {
      {"bool", "Abort", false, nullptr},
      {"float", "Complete", false, nullptr},
      {"string", "Status", false, nullptr},
      {"stringbox", "Title", false, "export section"},
      {"stringbox", "FileName", false, "file name"},
      {"stringbox", "DirName", false, "directory name"},
      {"toggle", "UseSizeLimit", false, "limit output dimensions"},
      {"button", "Export", false, "start exporting"},
      {"int", "MaxWidth", true, "maximum dimensions"},
      {"int", "MaxHeight", true, nullptr},
      {"int", "ExportCount", true, "export counter"},
      {"bool", "LimitSize", true, nullptr},
      {"string", "DirString", true, nullptr},
  };
  for (const member_row& r : rows) {
    a_ref* ref = nullptr;
    c->AddProperty(r.type, r.name, 0, &ref, r.is_static, false, false);
    if (r.help) c->SetText(r.name, r.help);
    // The limits start usable.
    const bool limit = std::strcmp(r.name, "MaxWidth") == 0 || std::strcmp(r.name, "MaxHeight") == 0;
    if (limit && ref && ref->member && std::strtod(ref->member->GetText(), nullptr) < kSmallestLimit)
      ref->member->SetInt(std::strcmp(r.name, "MaxWidth") == 0 ? 400 : 300);
  }
  return K_OK;
}
