// i_musetime: the musical time bar.
#include "plugin/mmeditor/panels/i_musetime.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_mmtracktime.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"

namespace {

// Keeps a musical clock and its controls in step with one bound item. BindItem copies the item's
// tempo and counts into the controls; from then on the tempo and count getters read the item, and
// the controls' own text counts only while nothing is bound. OnAttach builds the parts and ends
// with EnterCommands, whose closures Input runs on a press to change the item, the editor or the
// selector's time. Those getters and both position methods call UpdateShown first, so even a read
// can show or hide the bar. OnTick and RefreshPositionText share last_shown_time to notice a moved
// clock.
constexpr const char* kUnits[] = {"tick", "beat", "bar", "part"};

// While the editor runs a job the bar stands still with the track pages (see project/project_locks.h).
bool job_running(project_session* e) { return e && e->IsJobRunning(); }

}  // namespace

// ---- context and binding ------------------------------------------------------------------------------

mmtracktime* i_musetime::SetContext(project_session* e, VEES* s, mmtracktime* bar) {
  editor = e;
  selector = s;
  time_bar = bar;
  return bar;
}

// True also guarantees that editor and selector are not null; callers dereference both on the
// strength of it without a further test.
bool i_musetime::UpdateShown() {
  const bool shown = editor && selector && editor->IsMusicalTime();
  if (shown)
    Show();
  else
    Hide();
  return shown;
}

timevanda* i_musetime::GetBound() { return dynamic_cast<timevanda*>(settings.member); }

kresult i_musetime::BindItem(timevanda* item) {
  if (!item) {
    settings.Release();
    return K_OK;
  }
  // Binding the same item again leaves the controls alone, so a tempo typed but not yet set is not
  // overwritten.
  if (settings.member == item) return K_OK;
  if (settings.Attach(item, "timevanda") != K_OK) return K_FAIL;
  ShowSettings(item);
  return K_OK;
}

void i_musetime::ShowSettings(timevanda* item) {
  if (!item) return;
  char text[64];
  std::snprintf(text, sizeof text, "%0.3f", item->GetBeatsPerMinute());
  if (bpm_box) bpm_box->SetBoxText(text);
  const struct {
    choice* c;
    int32_t v;
  } counts[] = {{bar_size, item->GetBeatsPerBar()}, {part_size, item->GetBarsPerPart()}, {beat_size, item->GetTicksPerBeat()}};
  for (const auto& c : counts)
    if (c.c) c.c->SetChoice(std::to_string(c.v).c_str());
}

// ---- the settings -------------------------------------------------------------------------------------

int32_t i_musetime::CountOf(choice* c, int32_t fallback) {
  kstring text;
  if (!c || c->GetChoice(&text) != K_OK || !text.HasText()) return fallback;
  const long v = std::atol(text.GetText());
  // Text that is not a number reads as 0 and so gives 1, as "-3" does; "100" gives 64. The
  // fallback serves only a missing choice or empty text.
  return v <= 0 ? 1 : v > 64 ? 64 : static_cast<int32_t>(v);
}

double i_musetime::GetBeatsPerMinute() {
  if (!UpdateShown()) return 120;
  // The stored tempo wins over the text in the box, which has no effect on a bound item until the
  // tempo button is pressed.
  if (timevanda* item = GetBound()) return item->GetBeatsPerMinute();
  kstring text;
  if (bpm_box) bpm_box->GetText(&text);
  return trackedit::typed_tempo(text.HasText() ? text.GetText() : nullptr);
}

int32_t i_musetime::GetBeatsPerBar() {
  if (!UpdateShown()) return 4;
  if (timevanda* item = GetBound()) return item->GetBeatsPerBar();
  return CountOf(bar_size, 4);
}

int32_t i_musetime::GetBarsPerPart() {
  if (!UpdateShown()) return 4;
  if (timevanda* item = GetBound()) return item->GetBarsPerPart();
  return CountOf(part_size, 4);
}

int32_t i_musetime::GetTicksPerBeat() {
  if (!UpdateShown()) return 3;
  if (timevanda* item = GetBound()) return item->GetTicksPerBeat();
  return CountOf(beat_size, 3);
}

trackedit::metre i_musetime::GetMetre() {
  // The values are matched to the fields by position, so this order must follow the declaration of
  // metre.
  return trackedit::metre{GetBeatsPerMinute(), GetBeatsPerBar(), GetBarsPerPart(), GetTicksPerBeat()};
}

ticks i_musetime::GetPosition() {
  if (!UpdateShown()) return 0;
  const ticks now = selector->GetCurrentTime();
  timevanda* item = time_bar ? time_bar->GetTrackItem() : nullptr;
  if (!item) return now;
  // The mark is kept in the item's own time and must be converted before it is subtracted: a mark
  // at 400 in root time and a current time of 1000 give 600. The item here is the time bar's track
  // item, not the one held in settings.
  return trackedit::saturating_sub(now, item->ToRootTime(item->GetMemberLong("SnapPoint", 0)));
}

void i_musetime::SetPosition(ticks p) {
  if (!UpdateShown()) return;
  gui* g = GetGui();
  timevanda* item = time_bar ? time_bar->GetTrackItem() : nullptr;
  const ticks origin = item ? item->ToRootTime(item->GetMemberLong("SnapPoint", 0)) : 0;
  // The time set lies one tick past the position asked for: 600 with the mark at 400 sets 1001.
  // Each addition saturates on its own, so neither can wrap at the end of the range.
  selector->SetCurrentTime(g, trackedit::saturating_add(trackedit::saturating_add(p, 1), origin));
}

// ---- drawing and layout -------------------------------------------------------------------------------

bool i_musetime::GetNeededHeight(gui* g, int32_t* out) {
  // A hidden bar asks for no room and still answers true, as zero is a valid size.
  if (!IsShown()) {
    if (out) *out = 0;
    return true;
  }
  return base::GetNeededHeight(g, out);
}

bool i_musetime::GetNeededWidth(gui* g, int32_t* out) {
  if (!IsShown()) {
    if (out) *out = 0;
    return true;
  }
  return base::GetNeededWidth(g, out);
}

void i_musetime::RefreshPositionText() {
  if (!UpdateShown() || !position_box) return;
  // Recorded with each refresh of the text; without it OnTick would go on marking the bar after
  // the new time had been painted.
  last_shown_time = selector->GetCurrentTime();
  position_box->SetBoxText(trackedit::position_text(GetMetre(), GetPosition()).c_str());
}

kresult i_musetime::Draw(gui* g) {
  // Leaving before the refresh also leaves last_shown_time as it was, so if the time moved during
  // the job, a later tick still finds the difference.
  if (job_running(editor)) return K_OK;
  RefreshPositionText();
  return base::Draw(g);
}

kresult i_musetime::Layout(gui* g) {
  if (!UpdateShown() || job_running(editor)) return K_OK;
  // The switch takes its state from the editor at each layout, so a change of snap made elsewhere
  // shows here too.
  if (snap_switch) snap_switch->SetState(editor->IsSnapOn());
  const kresult r = base::Layout(g);
  RefreshPositionText();
  auto help = [](gadget* part, const char* key) {
    if (part) part->SetHelpText(mmeditor_text(key));
  };
  help(bpm_box, "bpm");
  help(bpm_button, "bpm");
  help(bar_size, "bpb");
  help(part_size, "bpp");
  help(beat_size, "tpb");
  help(snap_unit, "snapchoice");
  if (position_box) {
    // The names are joined in the order the header gives for the position text, largest unit
    // first, with a colon before each one but the first.
    std::string joined;
    for (const char* key : {"part", "bar", "beat", "tick"}) {
      if (!joined.empty()) joined += ":";
      joined += mmeditor_source_text(key);
    }
    position_box->SetHelpText(joined.c_str());
  }
  return r;
}

kresult i_musetime::OnTick(gui* g, guievent_record* event) {
  (void)event;
  if (!IsShown() || !selector) return K_FAIL;
  // Only marks the bar; the text itself is made anew in Draw, through RefreshPositionText.
  if (selector->GetCurrentTime() != last_shown_time) Invalidate(g);
  return K_OK;
}

kresult i_musetime::OnEvent(gui* g, guievent_record* event) {
  if (job_running(editor)) return K_OK;
  return base::OnEvent(g, event);
}

// ---- input --------------------------------------------------------------------------------------------

void i_musetime::EnterCommands() {
  // Must run after the parts are created, since their pointers are read now and kept in the
  // commands. Clearing first keeps a second call from adding to the earlier entries.
  parts.Clear();
  // Every press acts on the bound item; without one the part is not taken.
  auto on = [this](gadget* part, std::function<void(gui*, timevanda*, object*)> run) {
    parts.Add(part, [this, run](gui* g, object* sender) {
      // The item is looked up at the press, not when the command is entered, so rebinding needs no
      // new commands. False lets Input pass the sender on to the base class.
      timevanda* item = GetBound();
      if (!item) return false;
      run(g, item, sender);
      return true;
    });
  };
  on(snap_switch, [this](gui* g, timevanda*, object*) {
    editor->SetSnapOn(!editor->IsSnapOn());
    Invalidate(g);
  });
  on(bpm_button, [this](gui* g, timevanda* item, object*) {
    kstring text;
    if (bpm_box) bpm_box->GetText(&text);
    const double tempo = trackedit::typed_tempo(text.HasText() ? text.GetText() : nullptr);
    // The closure refers to locals of this handler, so it may be run only before the handler
    // returns.
    const auto set = [&] { return item->SetMemberFloat("BeatsPerMinute", tempo); };  // a float: no member form
    (void)edit_project(editor, g, item, set);  // noticed when made
  });
  // The count choices are stored as chosen; the item's accessors hold the counts on reading.
  const struct {
    choice* part;
    const char* member;
  } counts[] = {{bar_size, "BeatsPerBar"}, {part_size, "BarsPerPart"}, {beat_size, "TicksPerBeat"}};
  // The part and member name are copied into the closure because this array ends with the
  // function, while the press comes later.
  for (const auto& c : counts)
    on(c.part, [this, part = c.part, member = c.member](gui* g, timevanda* item, object*) {
      kstring text;
      part->GetChoice(&text);
      // Empty text stores 0, and the limits of CountOf are not applied here.
      const int64_t count = text.HasText() ? std::atoi(text.GetText()) : 0;
      (void)edit_member(editor, g, item, {member, count, member_kind::int_member});  // noticed when made
    });
  // The arrows step the position by the snap unit.
  auto step = [this](bool forward) {
    // The direction is captured by value because the returned closure outlives this call.
    return [this, forward](gui*, timevanda*, object*) {
      kstring text;
      if (snap_unit) snap_unit->GetChoice(&text);
      const trackedit::unit u = trackedit::unit_named(text.HasText() ? text.GetText() : nullptr);
      // An unknown or empty unit leaves the time where it is. Otherwise the step starts from the
      // position relative to the mark, and SetPosition adds the mark back.
      if (u != trackedit::unit::none) SetPosition(trackedit::step_position(GetMetre(), u, GetPosition(), forward));
    };
  };
  on(back_button, step(false));
  on(fore_button, step(true));
}

object* i_musetime::Input(object* sender) {
  if (job_running(editor)) return sender;
  gui* g = GetGui();
  timevanda* item = GetBound();
  // UpdateShown comes last because it can show or hide the bar; the cheaper tests that change
  // nothing go first.
  if (!g || !item || !sender || !UpdateShown()) return base::Input(sender);
  if (bool taken = false; parts.Run(g, sender, &taken) && taken) return sender;
  return base::Input(sender);
}

// ---- building -----------------------------------------------------------------------------------------

kresult i_musetime::OnAttach(gui* g) {
  // The base result is kept and returned only at the end, so the parts are built even when the
  // base reports a failure.
  const kresult r = base::OnAttach(g);
  if (!g) return K_FAIL;
  SetAlign(17);
  SetBorderStyle(0);
  SetSizeFlags(320);
  SetFlags(1u << 1, false);
  a_class* editor_class = find_class("mmeditor");
  // Makes a choice of 1 to 64, the same range CountOf allows. The list is filled before the
  // initial value is chosen, and the name doubles as the style name.
  auto count_choice = [&](const char* name, const char* initial) -> choice* {
    auto* c = dynamic_cast<choice*>(CreateChild(g, "choice", name));
    if (!c) return nullptr;
    c->SetStyleName(name);
    c->ClearStrings();
    for (int32_t i = 1; i <= 64; i++) c->AddString(std::to_string(i).c_str());
    c->RefreshStrings();
    c->SetChoice(initial);
    c->SetPeer(this);
    return c;
  };
  auto editor_button = [&](const char* key, const char* style, int32_t pattern) -> gadget* {
    gadget* b = AddButtonFor(g, editor_class, key);
    if (!b) return nullptr;
    if (auto* pb = dynamic_cast<button*>(b)) pb->SetPattern(pattern);
    b->SetStyleName(style);
    b->SetPeer(this);
    return b;
  };
  bpm_box = dynamic_cast<stringbox*>(AddStringBox(g, "string", "bpm_box", "120", false));
  // A part that cannot be made ends the building here or at a later check, before EnterCommands,
  // so no press has a command then.
  if (!bpm_box) return K_FAIL;
  bpm_box->SetStyleName("bpm_box");
  bpm_box->SetPeer(this);
  bpm_button = AddButton(g, "bpm", mmeditor_source_text("bpm"));
  if (!bpm_button) return K_FAIL;
  bpm_button->SetStyleName("bpm_set");
  bpm_button->SetPeer(this);
  bar_size = count_choice("bar_size", "4");
  part_size = count_choice("part_size", "4");
  snap_unit = dynamic_cast<choice*>(CreateChild(g, "choice", "snap_bbp"));
  if (!bar_size || !part_size || !snap_unit) return K_FAIL;
  snap_unit->SetStyleName("snap_bbp");
  snap_unit->ClearStrings();
  for (const char* u : kUnits) {
    snap_unit->AddString(u);
    // The list holds the plain key and the display map pairs it with the text to show, so the word
    // handed to unit_named does not depend on the language.
    snap_unit->DisplayMap().Set(u, mmeditor_text(u));
  }
  snap_unit->RefreshStrings();
  snap_unit->SetChoice("part");
  snap_unit->SetPeer(this);
  back_button = editor_button("muti_back", "pbbt_prev", pattern_left);
  position_box = dynamic_cast<stringbox*>(AddStringBox(g, "string", "pbbt_pos", "00:00:00:00", true));
  fore_button = editor_button("muti_fore", "pbbt_next", pattern_right);
  if (!back_button || !position_box || !fore_button) return K_FAIL;
  position_box->SetStyleName("pbbt_pos");
  snap_switch = dynamic_cast<toggle*>(AddToggleFor(g, editor_class, "snaponoff"));
  if (!snap_switch) return K_FAIL;
  snap_switch->SetStyleName("snaponoff");
  snap_switch->SetPeer(this);
  beat_size = count_choice("beat_size", "3");
  if (!beat_size) return K_FAIL;
  EnterCommands();
  return r;
}

// ---- registration -------------------------------------------------------------------------------------

object* i_musetime_factory() { return new (std::nothrow) i_musetime(); }

kresult register_i_musetime_class() {
  // The class is registered before the strip table names it; if that fails the table is left
  // untouched.
  if (!register_class("i_musetime", "gadget", i_musetime_factory)) return K_FAIL;
  // A later registration (the mixer's strip) replaces this entry.
  return strip_class_table().Set("MediaMixer", "i_musetime");
}
