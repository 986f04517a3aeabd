// mmeditor: construction, the status line, layout with the preview render, events, ticks, the logo
// and the class registration. The build is in mmeditor_build.cpp, the commands in
// mmeditor_commands.cpp, the project file in mmeditor_project.cpp.
#include "plugin/mmeditor/editor/i_mmeditor.h"
#include "plugin/mmeditor/panels/i_mmtrackedit.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/kernel.h"
#include "kernel/kitem.h"
#include "kernel/klist.h"
#include "kernel/kobjlist.h"
#include "kernel/kmemstream.h"
#include "kernel/render_request.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/views/i_showdocument.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/i_mmprocess.h"
#include "plugin/mmeditor/jobs/i_mmprogress.h"
#include "plugin/mmeditor/pages/i_mmimport.h"
#include "plugin/mmeditor/pictures/editor_pictures.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_file.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/showaudio/i_document_audiopeek.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/media/reader_pool.h"
#include "sos/vekpix/platform/shell.h"

mmeditor::mmeditor() : jobs(std::make_unique<editor_jobs>(this)) {
  refusals_seen = last_media_refusal().count;  // only what this editor meets is its to say
  SetAlign(GALIGN_LEFT | GALIGN_TOP);
  SetFlags(FBIT_DRAGGABLE, false);
  SetSizeFlags(FBIT_NEEDLIKEPARENT);
}

mmeditor::~mmeditor() {
  // The worker may be rendering this editor's project: it ends first.
  jobs->Stop();
  // So is the track editor's player, which renders under this editor's render lock (the kernel's end
  // may have deleted the panel already: its player was stopped before the deletions began).
  if (kernel_deleted_object(track_edit)) track_edit = nullptr;
  if (auto* player = dynamic_cast<mmtrackedit*>(track_edit)) player->StopWorker();
  // The preview item may be an object of this editor's project.
  scopedlock lock(&render_lock);
  set_preview_item(nullptr);
}

void mmeditor::StopOwnThreads() {
  jobs->Stop();
  base::StopOwnThreads();
}

namespace {

// How long a notice stays in the status line against a job's reports: long enough to be read.
constexpr std::chrono::seconds kNoticeTime{4};

}  // namespace

// ---- commands -----------------------------------------------------------------------------------------

void mmeditor::AddCommand(object* part, command_handler handler) { commands.Add(part, std::move(handler)); }

void mmeditor::RemoveCommand(object* part) { commands.Remove(part); }

// ---- status line and texts ----------------------------------------------------------------------------

void mmeditor::SetStatus(const char* text) {
  if (!status_text) return;
  kstring wanted;
  wanted.SetTrimmed(text && *text ? text : mmeditor_text("done"));
  kstring shown;
  if (status_text->GetText(&shown) == K_OK) shown.Trim();
  // The comparison is with the text as shown, so a third repetition shows plain again.
  if (wanted.HasText() && std::strcmp(wanted.GetText(), shown.GetText()) == 0) {
    wanted.Append(" (");
    wanted.Append(mmeditor_text("errepeat"));
    wanted.Append(")");
  }
  status_text->SetBoxText(wanted.GetText());
  if (status_bar) status_bar->Invalidate(GetGui());
}

void mmeditor::ReplaceStatus(const char* shown, const char* text) {
  if (!status_text) return;
  kstring was, now;
  was.SetTrimmed(shown ? shown : "");
  if (!was.HasText() || status_text->GetText(&now) != K_OK) return;
  now.Trim();
  kstring repeated(was.GetText());
  repeated.Append(" (");
  repeated.Append(mmeditor_text("errepeat"));
  repeated.Append(")");
  if (std::strcmp(now.GetText(), was.GetText()) == 0 || std::strcmp(now.GetText(), repeated.GetText()) == 0)
    SetStatus(text);
}

void mmeditor::ShowNotice(const char* text) {
  SetStatus(text);
  notice_until = std::chrono::steady_clock::now() + kNoticeTime;
}

void mmeditor::SetJobStatus(const char* text) {
  if (std::chrono::steady_clock::now() < notice_until) {
    held_job_status.SetText(text ? text : "");
    return;
  }
  held_job_status.Clear();
  SetStatus(text);
}

void mmeditor::ShowJobFailure(const char* text) {
  held_job_status.Clear();
  SetStatus(text);
}

void mmeditor::ShowHelpFor(a_class* cls, const char* key) {
  kstring text;
  if (cls && key && *key) {
    if (object* t = cls->GetText(key)) {
      // A class without an entry for the key answers with the key itself: that is no help text.
      if (t->GetMemberString("Text", &text, "") != K_OK || !text.HasText()) {
        kstring lower;
        lower.SetText(key);
        for (char* p = const_cast<char*>(lower.GetText()); *p; ++p)
          if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
        if (cls->TextTable().Get(lower.GetText(), &text) != K_OK) text.Clear();
      }
    }
  }
  if (!text.HasText() && key && *key) text.SetText(key);
  if (text.HasText()) SetStatus(text.GetText());
}

const char* mmeditor::GetProductName() {
  if (!product_name.HasText()) {
    kstring name;
    if (about_view) {
      kstring value;
      // The about page keeps the product's name among its properties.
      if (about_view->GetProductInfo("prodnam", &value) == K_OK) name.SetTrimmed(value.GetText());
    }
    if (name.HasText()) product_name.SetText(name.GetText());
    else product_name.SetText("vek qx7 v0.960");
  }
  return product_name.GetText();
}

bool mmeditor::IsMusicalTime() { return musical_time_toggle && musical_time_toggle->GetState(); }

ticks mmeditor::GetCurrentTime() { return selection_strip ? selection_strip->GetCurrentTime() : current_time; }

void mmeditor::SetCurrentTime(ticks t) {
  current_time = t;
  if (selection_strip) selection_strip->SetCurrentTime(nullptr, t);
}

kresult mmeditor::Refresh(gui* g) {
  if (auto_refresh) {
    Invalidate(g);
    needs_render = true;
    return K_OK;
  }
  return Invalidate(g);
}

void mmeditor::ShowMainPage(gui* g, gadget* page) {
  if (!main_pages || !page) return;
  main_pages->SelectView(g, page);
  // A page chosen before the first layout (a file named on the command line) stays in view.
  first_layout_done = true;
}

kresult mmeditor::Redraw(gui* g) {
  Invalidate(g);
  return K_OK;
}

// ---- jobs ---------------------------------------------------------------------------------------------

void mmeditor::BeginJob() {
  scopedlock lock(&render_lock);
  set_preview_item(nullptr);
  job_running.store(true);
}

void mmeditor::EndJob() {
  // The job rendered the items at its own times (an export's last frame, say): their frames, which
  // the strips show as thumbnails, are the preview's again only once the preview is rendered anew.
  needs_render.store(true);
  job_running.store(false);
  needs_redraw.store(true);
}

kresult mmeditor::QueueJob(mmprocess* job, gadget* notify) { return jobs->Queue(job, notify); }

namespace {

void refuse(mmeditor* e, const char* key) { e->ShowNotice(class_text(find_class("mmprocess"), key)); }

// Whether a is b or one of b's time parents.
bool is_at_or_above(timevanda* a, timevanda* b) {
  int32_t steps = 0;
  for (timevanda* t = b; t && steps < TS_MAX_TREE_DEPTH; t = t->GetTimeParent(), steps++)
    if (t == a) return true;
  return false;
}

}  // namespace

bool mmeditor::MayReplaceProject() {
  if (!jobs->GetRunning() && !jobs->GetPending() && !job_running.load()) return true;
  refuse(this, "busy_project");
  return false;
}

bool mmeditor::MayRemoveFromProject(timevanda* obj) {
  for (mmprocess* job : {jobs->GetRunning(), jobs->GetPending()}) {
    timevanda* rendered = job ? job->RenderedItem() : nullptr;
    if (obj && rendered && (is_at_or_above(obj, rendered) || is_at_or_above(rendered, obj))) {
      refuse(this, "busy_item");
      return false;
    }
  }
  return true;
}

mmprocess* mmeditor::TakeJob() { return jobs->Take(); }

// ---- layout and the preview ---------------------------------------------------------------------------

kresult mmeditor::Layout(gui* g) {
  needs_redraw.store(false);
  if (!first_layout_done && main_pages && folder_view) {
    first_layout_done = true;
    main_pages->SelectView(g, folder_view);
  }
  if (auto_refresh_toggle) auto_refresh_toggle->SetState(auto_refresh);
  if (musical_time_toggle) musical_time_toggle->SetState(show_musical_time);
  if (donate_button) donate_button->Show();
  RenderPreview(g);
  // The strips' colours follow the current item.
  if (selection_strip) selection_strip->UpdateStripRelations(g);

  gfxrect r;
  GetRect(&r);
  r = gfxrect{0, 0, r.Width(), r.Height()};
  int32_t text_height = kMmeditorDefaultStrip;
  if (!GetTextHeight(g, &text_height) || text_height < 1) text_height = kMmeditorDefaultStrip;
  gfxrect strip;
  if (status_bar) {
    carve_rect(&strip, &r, needed_height_or(status_bar, g, text_height), GFX_SIDE_BOTTOM);
    status_bar->SetRect(&strip);
    status_bar->Layout(g);
  }
  if (tool_row || donate_button) {
    carve_rect(&strip, &r, needed_height_or(tool_row, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
    if (donate_button) {
      const int32_t w = needed_width_or(donate_button, g, kMmeditorDefaultStrip);
      gfxrect right;
      carve_rect(&right, &strip, w, GFX_SIDE_RIGHT);
      donate_button->SetRect(&right);
      donate_button->Layout(g);
    }
    if (tool_row) {
      tool_row->SetRect(&strip);
      tool_row->Layout(g);
    }
  }
  if (main_panes) {
    main_panes->SetRect(&r);
    main_panes->Layout(g);
  }
  if (question.IsUp()) {
    GetRect(&r);
    question.Layout(g, gfxrect{0, 0, r.Width(), r.Height()});
  }
  return K_OK;
}

// ---- questions ----------------------------------------------------------------------------------------

kresult mmeditor::Ask(gui* g, session_question asked) {
  if (question.IsUp()) return K_EXISTS;
  std::vector<question_overlay::answer> answers;
  for (const auto& [name, caption] : asked.answers) answers.push_back({name, caption});
  if (!g || !asked.then ||
      question.Put(g, this, "question", asked.lines, answers, asked.on_return, asked.on_escape) != K_OK)
    return K_FAIL;
  question_then = std::move(asked.then);
  // Laid out at once: the next pass draws it where it belongs.
  gfxrect r;
  GetRect(&r);
  question.Layout(g, gfxrect{0, 0, r.Width(), r.Height()});
  Invalidate(g);
  return K_OK;
}

void mmeditor::Answer(gui* g, size_t which) {
  std::function<void(gui*, size_t)> then = std::move(question_then);
  question_then = nullptr;
  question.Drop(g);
  Invalidate(g);
  if (then) then(g, which);
}

kresult mmeditor::Draw(gui* g) {
  const kresult r = base::Draw(g);
  if (question.IsUp()) question.Draw(g, this);
  return r;
}

kresult mmeditor::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!question.IsUp()) return base::CollectAtPoint(point, list, references);
  question.CollectAtPoint(point, list, references);
  return K_OK;
}

// ---- events and ticks ---------------------------------------------------------------------------------

kresult mmeditor::OnEvent(gui* g, guievent_record* event) {
  if (!event) return base::OnEvent(g, event);
  if (question.IsUp()) {
    const int32_t which = question.Key(g, event);
    if (which < 0) return base::OnEvent(g, event);
    Answer(g, static_cast<size_t>(which));
    return K_OK;
  }
  if (event->IsF1(g)) {
    gadget* under = g ? g->GetGadgetUnderMouse() : nullptr;
    kstring topic;
    if (under) topic.SetTrimmed(under->GetStyleName());
    if (!topic.HasText()) topic.SetText("qx7help");
    if (under && under->GetClass()) {
      kstring place;
      url_encode_query(topic.GetText(), &place);
      place.Append("+");
      kstring cls;
      url_encode_query(under->GetClass()->GetName(), &cls);
      place.Append(cls.GetText());
      kstring address(kQx7SearchUrl);
      address.Append(place.GetText());
      open_web_page(address.GetText());
    } else {
      OpenProductPage(kQx7SearchUrl, topic.GetText());
    }
    return K_OK;
  }
  if (event->IsF5(g)) {
    needs_render = true;
    Invalidate(g);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

kresult mmeditor::OnTick(gui* g, guievent_record* event) {
  if (import_button && import_view) {
    const bool ready = import_view->IsMediaReady() && import_button->IsShown();
    if (ready != import_button->IsEnabled() || ready != import_button->IsDraggable()) {
      import_button->SetEnabled(ready);
      import_button->SetDraggable(ready);
      import_button->Invalidate(g);
    }
  }
  ReportRefusedImport();
  // A clip's file the system refused (a render's, a play's or an import's open): said at once.
  if (kstring refused; RefusedMediaMessage(&refused)) ShowNotice(refused.GetText());
  jobs->Service(g, dynamic_cast<MMProgress*>(progress));
  if (held_job_status.HasText() && std::chrono::steady_clock::now() >= notice_until) {
    kstring report(held_job_status.GetText());
    held_job_status.Clear();
    SetStatus(report.GetText());
  }
  // Peaks made on their documents' workers since: the strips and the track editor's waveform show
  // them. Only those are drawn again; a layout of the panels would move a knob under the pointer.
  if (const uint64_t peak_opens = audio_peek_opens_ended(); peak_opens != peak_opens_seen) {
    peak_opens_seen = peak_opens;
    if (selection_strip)
      for (viewedititem* strip : kitems<viewedititem>(selection_strip->PlacedStrips())) strip->Invalidate(g);
    if (auto* panel = dynamic_cast<mmtrackedit*>(track_edit); panel && panel->GetWaveform())
      panel->GetWaveform()->Invalidate(g);
  }
  if (needs_redraw.load()) Invalidate(g);
  return base::OnTick(g, event);
}

void mmeditor::OpenProductPage(const char* address, const char* name) {
  kstring url(address);
  if (name && *name) {
    kstring encoded;
    url_encode_query(name, &encoded);
    url.Append(encoded.GetText());
  }
  open_web_page(url.GetText());
}

// ---- style --------------------------------------------------------------------------------------------

kresult mmeditor::ApplyStyle(const char* folder, knamedlist* source, knamedlist* keys) {
  const kresult r = base::ApplyStyle(folder, source, keys);
  // The stream reads a copy: it keeps a zero after its data.
  std::vector<char> copy(sizeof editor_logo_png + 1);
  std::memcpy(copy.data(), editor_logo_png, sizeof editor_logo_png);
  kmemstream in;
  if (in.SetBuffer(copy.data(), static_cast<int32_t>(copy.size()), static_cast<int32_t>(sizeof editor_logo_png)) != K_OK)
    return r;
  if (load_sprite("qx7logo.png", "qx7logo", &logo, &in) != K_OK) return r;
  auto* picture = dynamic_cast<sprite*>(logo.member);
  gadget* tabs = main_pages ? main_pages->GetTabs() : nullptr;
  gadget* buttons = tabs && tabs->IsType("tabs") ? tabs->GetChildGadget("Buttons") : nullptr;
  if (picture && buttons) {
    buttons->SetMember("BMBackground", picture);
    buttons->SetMember("BMBackground1", picture);
    buttons->SetBackgroundAlign(GALIGN_RIGHT);
    buttons->FixedSize().y = picture->Height();
    // The tab strip is as high as its buttons, so the logo and the captions centred beside it show whole.
    tabs->FixedSize().y = picture->Height();
  }
  return r;
}

// ---- registration -------------------------------------------------------------------------------------

object* mmeditor_factory() { return new (std::nothrow) mmeditor(); }

kresult register_mmeditor_class() {
  a_class* c = register_class("mmeditor", "gadget", mmeditor_factory);
  if (!c) return K_FAIL;
  if (!c->FindDeclaration("Open", true)) {
    // Members fail only for want of memory; the editor then lacks them and its application says so.
    c->AddProperty("button", "Open", 0, nullptr, false, false, false);
    c->AddProperty("slider", "Trackhite", 0, nullptr, false, false, false);
  }
  c->SetText("translation", "video editor");
  if (enter_mmeditor_texts(c) != K_OK) return K_FAIL;
  return enter_class_texts(c, project_file_texts()) == K_OK ? K_OK : K_FAIL;
}
