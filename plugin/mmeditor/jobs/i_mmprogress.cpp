// MMProgress: the editor's progress page.
#include "plugin/mmeditor/jobs/i_mmprogress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/editor_jobs.h"
#include "plugin/mmeditor/jobs/job_channel.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "sos/ktext/kresult.h"

namespace {

// The height of a part that cannot tell its own: the default text height.
constexpr int32_t kDefaultHeight = 14;
// The slider of a value prompt: 1000 steps over the class's range, a page of 100.
constexpr int32_t kValueSteps = 1000;
constexpr int32_t kValuePage = 100;
constexpr argb kValueTrackColour = 0xFF505050u;
constexpr const char* kDefaultFormat = "%0.3f";

int32_t needed_height(gadget* part, gui* g) {
  // The default is set again after a failed call or a height below 1, since the call may have
  // changed h; a part thus gets at least one unit of height.
  int32_t h = kDefaultHeight;
  if (!part || !part->GetNeededHeight(g, &h) || h < 1) h = kDefaultHeight;
  return h;
}

int32_t needed_width(gadget* part, gui* g, int32_t fallback) {
  int32_t w = fallback;
  if (!part || !part->GetNeededWidth(g, &w) || w < 1) w = fallback;
  return w;
}

void place(gadget* part, const gfxrect& r) {
  if (part) part->SetRect(&r);
}

void lay_out(gadget* part, gui* g) {
  if (part) part->Layout(g);
}

// One number printed with the format, appended.
void append_number(kstring* out, const char* format, double v) {
  char text[64];
  // The format has to take exactly one double. Output longer than 63 characters is cut to fit the
  // buffer, with its terminator.
  std::snprintf(text, sizeof text, format, v);
  out->Append(text);
}

// The value prompt's content: the page's value row; enter keeps the value.
class value_prompt : public prompt_content {
 public:
  // Both strings are kept as bare pointers, so they must outlive the prompt; ask_value keeps them
  // alive by staying in its Prompt call.
  value_prompt(const char* class_name, const char* format) : class_name_(class_name), format_(format) {}
  kresult Build(gui* g, gadget* row, MMProgress* page) override {
    // Remembered for Collect, which reads the number back from the same page.
    page_ = page;
    return page ? page->BuildValueRow(g, row, class_name_, format_) : K_FAIL;
  }
  void Collect(gui*) override {
    // Without a value has_answer stays false, which ask_value turns into K_FAIL instead of handing
    // out the 0 in answer.
    if (page_ && page_->HasValue()) {
      answer = page_->GetValue();
      has_answer = true;
    }
  }
  double answer = 0;
  bool has_answer = false;

 private:
  const char* class_name_;
  const char* format_;
  MMProgress* page_ = nullptr;
};

}  // namespace

MMProgress::MMProgress() = default;
MMProgress::~MMProgress() = default;

// Only the editor is tested here, not HasPage as in mmprocess::Channel, because this object is
// itself a page.
job_channel* MMProgress::Channel() const { return editor ? &editor->Jobs().Channel() : nullptr; }

int32_t MMProgress::GetState() const {
  job_channel* c = Channel();
  return c ? c->GetState() : job_channel::kIdle;
}

int32_t MMProgress::GetResult() const {
  job_channel* c = Channel();
  // Without a channel the result is 1, the same code job_end starts with for a run that never
  // finished.
  return c ? c->GetResult() : 1;
}

bool MMProgress::IsCancelRequested() const {
  job_channel* c = Channel();
  return c && c->IsCancelRequested();
}

// ---- building ------------------------------------------------------------------------------------------

kresult MMProgress::OnAttach(gui* g) {
  // Every part pointer is cleared first, so that after an early K_FAIL the parts not yet made are
  // null and not left over from an earlier attach. Layout, Draw and the Show methods rely on this
  // and test each pointer before use.
  title = info = nullptr;
  user_row = button_row = enter_button = cancel_button = yes_button = no_button = folder_view = nullptr;
  bar = nullptr;
  value_title = value_text = nullptr;
  value_slider = nullptr;
  parts.Clear();
  a_class* cls = find_class("MMProgress");
  button_row = AddRow(g, 99);
  if (!button_row) return K_FAIL;
  button_row->SetStyleName("mmprog_buttons");
  struct {
    gadget** part;
    const char* key;
    const char* style;
  } const buttons[] = {{&yes_button, "yes", "mmprog_yes"},
                       {&no_button, "no", "mmprog_no"},
                       {&enter_button, "enter", "mmprog_enter"},
                       {&cancel_button, "cancel", "mmprog_cancel"}};
  // The table holds the addresses of the member pointers, so each new button lands directly in its
  // member. The loop stops at the first failure, leaving the later buttons null.
  for (const auto& b : buttons) {
    *b.part = button_row->AddButtonFor(g, cls, b.key);
    if (!*b.part) return K_FAIL;
    (*b.part)->SetStyleName(b.style);
    (*b.part)->SetPeer(this);
  }
  // Only cancel and enter get a command here; a press of yes or no finds none in parts and goes on
  // to base::Input. The channel is looked up at the time of the press, so an editor set after
  // attaching is still found.
  parts.Add(cancel_button, [this](gui*, object*) {
    if (job_channel* c = Channel()) c->Cancel();
    // Nothing is repainted here: the flag is picked up by the next OnTick that falls in a new
    // second.
    needs_redraw = true;
    return true;
  });
  parts.Add(enter_button, [this](gui* gg, object*) {
    if (job_channel* c = Channel()) c->Enter(gg);
    needs_redraw = true;
    return true;
  });
  user_row = AddRow(g, 101);
  if (!user_row) return K_FAIL;
  user_row->SetStyleName("mmprog_userow");
  // The cast gives null both when no child was made and when it is of another type, so the one
  // test below covers both cases.
  title = dynamic_cast<stringbox*>(AddStringBox(g, "string", "title", "title", true));
  if (!title) return K_FAIL;
  title->SetBoxText("");
  title->SetStyleName("mmprog_title");
  info = dynamic_cast<stringbox*>(AddStringBox(g, "string", "info", "info", true));
  if (!info) return K_FAIL;
  info->SetBoxText("");
  info->SetStyleName("mmprog_info");
  bar = dynamic_cast<progbar*>(CreateChild(g, "progbar", "bar"));
  if (!bar) return K_FAIL;
  bar->SetStyleName("mmprog_bar");
  bar->SetProgress(0);
  folder_view = CreateChild(g, "folderview", "mmprog_folders");
  if (!folder_view) return K_FAIL;
  folder_view->SetStyleName("mmprog_folderview");
  return base::OnAttach(g);
}

// ---- layout and drawing ---------------------------------------------------------------------------------

kresult MMProgress::Layout(gui* g) {
  // All parts start with an empty rectangle, so those not placed below take no space, and a page
  // that is hidden or not selected leaves none of them in place.
  const gfxrect none{0, 0, 0, 0};
  for (gadget* part : {button_row, enter_button, cancel_button, yes_button, no_button, static_cast<gadget*>(title),
                       static_cast<gadget*>(info), static_cast<gadget*>(bar), user_row, folder_view})
    place(part, none);
  if (IsNotDrawable(g) || !selected) return K_OK;
  gfxrect r;
  GetRect(&r);
  // Moved to the origin because children are placed in the page's own coordinates: a page from
  // (10, 20) to (210, 120) gives (0, 0) to (200, 100).
  r = gfxrect{0, 0, r.Width(), r.Height()};
  ShrinkByMargins(&r);
  // Read once, so the bar, cancel and enter are all laid out for the same state even if the job's
  // thread changes it meanwhile.
  const int32_t state = GetState();
  const bool active = state == job_channel::kRunning || state == job_channel::kPrompting;
  gfxrect strip;
  if (title) {
    // Each carve takes a strip off r, so the order of the calls fixes the stacking: the title
    // before the info line at the top, the buttons before the bar at the bottom. The user row must
    // come last, as it takes whatever is left.
    carve_rect(&strip, &r, needed_height(title, g), GFX_SIDE_TOP);
    place(title, strip);
  }
  gfxrect buttons{0, 0, 0, 0};
  if (button_row) {
    carve_rect(&buttons, &r, needed_height(button_row, g), GFX_SIDE_BOTTOM);
    place(button_row, buttons);
    // The buttons are placed in the row's own coordinates.
    buttons = gfxrect{0, 0, buttons.Width(), buttons.Height()};
  }
  // When no job is active nothing is carved for the bar, and its strip goes to the user row.
  if (active && bar) {
    carve_rect(&strip, &r, needed_height(bar, g), GFX_SIDE_BOTTOM);
    place(bar, strip);
    lay_out(bar, g);
  }
  if (info) {
    carve_rect(&strip, &r, needed_height(info, g), GFX_SIDE_TOP);
    place(info, strip);
    lay_out(info, g);
  }
  lay_out(title, g);
  if (user_row) {
    place(user_row, r);
    lay_out(user_row, g);
  }
  lay_out(button_row, g);
  // The row's own layout places every button; only those the state calls for keep a place.
  for (gadget* b : {yes_button, no_button, enter_button, cancel_button}) place(b, none);
  // Cancel is carved before enter and so keeps the far right, with enter to its left. A button
  // that cannot tell its width gets 4 * 14 = 56.
  if (active && cancel_button) {
    carve_rect(&strip, &buttons, needed_width(cancel_button, g, 4 * kDefaultHeight), GFX_SIDE_RIGHT);
    place(cancel_button, strip);
    lay_out(cancel_button, g);
  }
  // Yes and no are not placed again after the loop above, so they keep an empty rectangle in every
  // state.
  if (state == job_channel::kPrompting && enter_button) {
    carve_rect(&strip, &buttons, needed_width(enter_button, g, 4 * kDefaultHeight), GFX_SIDE_RIGHT);
    place(enter_button, strip);
    lay_out(enter_button, g);
  }
  return K_OK;
}

kresult MMProgress::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  DrawBackground(g);
  const int32_t state = GetState();
  if (user_row) (void)(state == job_channel::kPrompting ? user_row->Draw(g) : user_row->DrawBackground(g));
  for (gadget* part : {static_cast<gadget*>(title), static_cast<gadget*>(info), button_row})
    if (part) part->Draw(g);
  if (bar && (state == job_channel::kRunning || state == job_channel::kPrompting)) bar->Draw(g);
  return K_OK;
}

kresult MMProgress::OnTick(gui* g, guievent_record*) {
  // Whole seconds: further ticks within the same second return at once. last_tick starts at -1, so
  // the first tick gets through, and a needs_redraw set between two seconds stays set until the
  // next one.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now == last_tick) return K_OK;
  last_tick = now;
  // The flag marks changes that can alter the layout, such as a new state or prompt, and these
  // redraw the whole editor. Texts and the bar's fraction do not set it and need only the page
  // repainted.
  if (needs_redraw) {
    needs_redraw = false;
    if (editor) editor->Invalidate(g);
    else Invalidate(g);
    return K_OK;
  }
  // The texts and the bar changed in place: the redraw pass repaints the page at most once a second.
  Invalidate(g);
  return K_OK;
}

kresult MMProgress::OnSelect(gui* g, bool on) {
  // Layout reads this flag and places no parts while it is false, so the editor is redrawn on both
  // selecting and leaving the page.
  selected = on;
  if (editor) editor->Invalidate(g);
  return K_OK;
}

object* MMProgress::Input(object* part) {
  gui* g = GetGui();
  if (!g) return part;
  bool taken = false;
  // A part with a command in parts ends here once the command reports it taken; all other input
  // goes to the base.
  if (parts.Run(g, part, &taken) && taken) return part;
  return base::Input(part);
}

kresult MMProgress::OnEvent(gui* g, guievent_record* event) {
  if (event && event->type == GE_KEYBOARD && event->value == GE_KB_RETURN && enter_button &&
      GetState() == job_channel::kPrompting) {
    // Sent through Input, so the key runs the very command registered for the enter button in
    // OnAttach and the two cannot drift apart.
    Input(enter_button);
    return K_OK;
  }
  return base::OnEvent(g, event);
}

// ---- what the job channel shows ----------------------------------------------------------------------

void MMProgress::ShowJobBegin(gui* g, const char* tooltip) {
  // From here the title and info line belong to the job. With the flag down, a later ClearReport
  // leaves the job's texts alone.
  report_shown = false;
  if (title) title->SetHelpText(tooltip ? tooltip : "");
  if (bar) bar->SetProgress(0);
  // The option pages come to the front with this page shown in them.
  if (editor) {
    viewselect* main_pages = editor->GetMainPages();
    viewselect* options = editor->GetOptionPages();
    if (main_pages && options) main_pages->SelectView(g, options);
    if (options) options->SelectView(g, this);
  }
  needs_redraw = true;
}

void MMProgress::ShowReport(gui* g, const char* report_title, const char* report_info) {
  const int32_t state = GetState();
  // A running or prompting job owns both lines, so the report is dropped, not queued, and
  // report_shown stays as it was.
  if (state == job_channel::kRunning || state == job_channel::kPrompting) return;
  ShowTitle(report_title);
  // Removes the tooltip that ShowJobBegin may have left from the last job.
  if (title) title->SetHelpText("");
  ShowInfo(report_info);
  report_shown = true;
  Invalidate(g);
}

void MMProgress::ClearReport(gui* g) {
  if (!report_shown) return;
  ShowReport(g, "", "");
  // Needed after the call, because ShowReport raises the flag even for empty texts. If a job is
  // active ShowReport changes nothing, and the flag still drops.
  report_shown = false;
}

void MMProgress::ShowTitle(const char* text) {
  if (title) title->SetBoxText(text ? text : "");
}

void MMProgress::ShowInfo(const char* text) {
  if (info) info->SetBoxText(text ? text : "");
}

void MMProgress::ShowFraction(double fraction) {
  if (bar) bar->SetProgress(fraction);
}

kresult MMProgress::ShowPrompt(gui* g, prompt_content* content) {
  if (!g || !user_row) return K_FAIL;
  // Empties the row first, so two prompts never share it and the value slider's old command is
  // gone before a new row is built.
  ClearPrompt(g);
  kresult placed = K_FAIL;
  if (content) {
    placed = content->Build(g, user_row, this);
  } else {
    a_class* cls = find_class("MMProgress");
    // The literal is used only when the class is not registered; otherwise the line comes from the
    // "entcont" text.
    const char* text = cls ? class_text(cls, "entcont") : "hit enter";
    gadget* line = user_row->AddStringBox(g, "string", "prompt", text, true);
    if (line) {
      line->SetStyleName("phitentcont");
      placed = K_OK;
    }
  }
  // A Build that failed halfway may have left parts in the row; clearing it again gives the empty
  // row promised on failure.
  if (placed != K_OK) {
    ClearPrompt(g);
    return K_FAIL;
  }
  // Has to follow the building, since it works on the children the row has by then.
  user_row->ApplyStyleToChildren();
  needs_redraw = true;
  return K_OK;
}

// The pointers and the slider's command go before the children do, so nothing here still refers to
// a part once the row has let go of it. The value is forgotten too, so an answer must be collected
// before this is called.
void MMProgress::ClearPrompt(gui* g) {
  value_title = value_text = nullptr;
  parts.Remove(value_slider);
  value_slider = nullptr;
  ResetValue();
  if (user_row) user_row->RemoveAllChildren();
  needs_redraw = true;
  (void)g;
}

// ---- the value prompt ----------------------------------------------------------------------------------

kresult MMProgress::BuildValueRow(gui* g, gadget* row, const char* class_name, const char* fmt) {
  format.SetText(fmt && *fmt ? fmt : kDefaultFormat);
  // value points at the object held by value_ref, so the two are always dropped together; a
  // pointer kept after the release could outlive its object.
  value_ref.Release();
  value = nullptr;
  a_class* cls = class_name && *class_name ? find_class(class_name) : nullptr;
  // The tests run left to right, so an object is constructed only for a known class derived from
  // floatmmd.
  if (!g || !row || !cls || !cls->DerivesFrom("floatmmd") ||
      value_ref.Construct(class_name, "value", 0, A_REF_HERE) != K_OK || !value_ref.member) {
    ResetValue();
    return K_FAIL;
  }
  value = dynamic_cast<i_float*>(value_ref.member);
  if (!value) {
    ResetValue();
    return K_FAIL;
  }
  gadget* line = row->CreateChild(g, "gadget", "usf");
  if (line) {
    line->SetStyleName("usf_row");
    line->SetSizeFlags(320);
    value_title = dynamic_cast<stringbox*>(line->AddStringBox(g, "string", "usf_title", "usf_title", true));
    // The old slider's pointer is the key of its command, so the command must be removed before
    // the pointer is overwritten.
    parts.Remove(value_slider);
    value_slider = dynamic_cast<slider*>(line->CreateChild(g, "slider", "usf_slider"));
    parts.Add(value_slider, [this](gui* gg, object*) {
      OnSliderMoved(gg);
      return true;
    });
    value_text = dynamic_cast<stringbox*>(line->AddStringBox(g, "string", "usf_value", "usf_value", true));
  }
  // The parts are checked together once the row has been tried. What was made stays in the row on
  // failure, and ShowPrompt removes it when Build reports K_FAIL.
  if (!line || !value_title || !value_slider || !value_text) {
    ResetValue();
    return K_FAIL;
  }
  value_title->SetStyleName("usf_title");
  value_slider->SetStyleName("usf_slider");
  value_text->SetStyleName("usf_value");
  value_slider->MakeHorizontal();
  // The track shows where the knob can go; without a skin of its own the slider's is clear.
  value_slider->SetBackgroundColor(kValueTrackColour);
  value_slider->SetHorizontalRange(kValueSteps, kValuePage, 0);
  value_slider->SetPeer(this);

  // "name (min=…, max=…, dft=…)", each number in the format.
  const double lo = value->GetMinimum(), hi = value->GetMaximum(), dflt = value->GetDefault();
  // With the default format, a range of 0 to 1 and a default of 0.5, the text after the class name
  // reads "(min=0.000, max=1.000, dft=0.500)".
  kstring heading;
  heading.Append(class_name);
  heading.Append(" (min=");
  append_number(&heading, format.GetText(), lo);
  heading.Append(", max=");
  append_number(&heading, format.GetText(), hi);
  heading.Append(", dft=");
  append_number(&heading, format.GetText(), dflt);
  heading.Append(")");
  value_title->SetBoxText(heading.GetText());
  const char* translation = class_text(cls, "translation");
  // A translation equal to the class name would only repeat the heading, so it is not set as help
  // text.
  if (translation && *translation && std::strcmp(translation, class_name) != 0)
    value_title->SetHelpText(translation);
  // The default is stored in the value object at once, so pressing enter without moving the slider
  // answers with it, clamped to the range.
  return SetValue(g, dflt) == K_OK ? K_OK : K_FAIL;
}

kresult MMProgress::SetValue(gui* g, double v) {
  if (!value || !value_slider) return K_FAIL;
  const double lo = value->GetMinimum(), hi = value->GetMaximum();
  // The bounds are put in order first because std::clamp is undefined when its lower bound is
  // above its upper one.
  const double shown = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  // A class whose range is a single value has the slider at its start.
  const int32_t position = hi > lo ? static_cast<int32_t>((shown - lo) * kValueSteps / (hi - lo)) : 0;
  // The page is added to the range so that the last position still has a full page after it: 1000
  // + 100 = 1100.
  value_slider->SetHorizontalRange(kValueSteps + kValuePage, kValuePage, position);
  // Passes on the clamped value, not one worked back from the position, so cutting to a whole step
  // does not change what is stored.
  return ShowValue(g, shown);
}

kresult MMProgress::ShowValue(gui* g, double v) {
  if (!value) return K_FAIL;
  // The value object is what GetValue reads later. It gets v as passed in, while the line shows it
  // rounded by the format: 0.12345 is printed as 0.123 by default.
  value->SetFloat(v);
  if (value_text) {
    char text[64];
    std::snprintf(text, sizeof text, format.HasText() ? format.GetText() : kDefaultFormat, v);
    value_text->SetBoxText(text);
  }
  // Only the row holding the line is invalidated, so a moving slider shows its number without
  // waiting for the page's next tick.
  if (value_text && value_text->GetParentGadget()) value_text->GetParentGadget()->Invalidate(g);
  return K_OK;
}

kresult MMProgress::OnSliderMoved(gui* g) {
  if (!value || !value_slider) return K_FAIL;
  const double lo = value->GetMinimum(), hi = value->GetMaximum();
  // Keeps the result inside the class's range whatever the slider reports, as its own range is
  // wider than 1000. Position 250 in a range of 0 to 2 gives 0 + 2 * 250 / 1000 = 0.5, the reverse
  // of SetValue.
  const int32_t position = std::clamp(value_slider->GetHorizontalPosition(), 0, kValueSteps);
  return ShowValue(g, lo + (hi - lo) * position / kValueSteps);
}

kresult MMProgress::ResetValue() {
  // Can be called repeatedly or with no value set. The K_FAIL it returns is not a sign of trouble,
  // and the callers here ignore it.
  value = nullptr;
  value_ref.Release();
  return K_FAIL;
}

double MMProgress::GetValue() const { return value ? value->GetDouble() : 0; }

kresult ask_value(job_channel* channel, const char* class_name, double* out, const char* format) {
  if (!channel || !out || !channel->HasPage()) return K_FAIL;
  // The class is checked before prompting, so a wrong name fails without interrupting the user;
  // BuildValueRow tests it again when it builds the row.
  a_class* cls = class_name && *class_name ? find_class(class_name) : nullptr;
  if (!cls || !cls->DerivesFrom("floatmmd")) return K_FAIL;
  // Lives on this thread's stack while the page builds and collects through it, which works
  // because Prompt waits for the user's answer.
  value_prompt content(class_name, format && *format ? format : kDefaultFormat);
  // Both tests are needed: enter may be pressed with no value collected. On any failure *out is
  // left untouched.
  if (channel->Prompt(&content) != K_OK || !content.has_answer) return K_FAIL;
  *out = content.answer;
  return K_OK;
}

// ---- registration ----------------------------------------------------------------------------------------

object* mmprogress_factory() { return new (std::nothrow) MMProgress(); }

kresult register_mmprogress_class() {
  a_class* c = register_class("MMProgress", "gadget", mmprogress_factory);
  if (!c) return K_FAIL;
  // These keys are used by name elsewhere: OnAttach passes "yes", "no", "enter" and "cancel" for
  // its buttons, and ShowPrompt looks up "entcont". A key renamed here must be renamed there too.
  static const mmeditor_text_entry kTexts[] = {
      {"entcont", "Please Press Enter to Continue..."},
      {"cancel", "Cancel current operation"},
      {"enter", "Use current value"},
      {"yes", "Answer above question with yes"},
      {"no", "Reply with a FIRM no to above inquiry"},
      {"done", "The current operation os comlete"},
      {"cancelled", "The last operation was cancelled"},
  };
  if (enter_class_texts(c, kTexts) != K_OK) return K_FAIL;
  return K_OK;
}
