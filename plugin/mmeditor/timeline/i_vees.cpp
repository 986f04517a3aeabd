// VEES: the selection strip's time, view, commands, strip relations and registration. Its parts and
// drawing are in i_vees_layout.cpp, its input in i_vees_input.cpp.
#include "plugin/mmeditor/timeline/i_vees.h"

#include <cmath>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/draw/i_sprite.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

namespace {

using timeline::kSecond;
using timeline::sat_add;
using timeline::sat_sub;

a_class* vees_record = nullptr;  // set once by the registration

// The texts of the class's buttons, in the order of its text table.
constexpr struct {
  // The key under which register_vees_class enters the text into the class record.
  const char* key;
  const char* text;
} kTexts[] = {
    {"a", "show all of the timeline [a]"},
    {"d", "remove selection [ESC]"},
    {"s", "start selection at current time [s]"},
    {"e", "end selection at current time [e]"},
    {"z", "zoom into selection [z]"},
    {"i", "zoom in [i]"},
    {"o", "zoom out [o]"},
    {"m", "mark point [m]"},
    {"t", "set time to mark [t]"},
    {"p", "snap mark to position [p]"},
    {"c", "trim up to mark [c]"},
    {"k", "trim beginning to current position [k]"},
    {"n", "trim current position to end [n]"},
    {"le", "mark loop end"},
    {"ls", "turn loop on/off"},
    {"lb", "enter blend/crossfade seconds for loop beginning/end"},
    {"lbs", "set/store blend/crossfade seconds"},
    {"ds", "turn pseudo-depth on/off"},
};

// The low limit is tested first.
ticks clamp_ticks(ticks t, ticks low, ticks high) { return t < low ? low : t > high ? high : t; }

}  // namespace

// Null until register_vees_class has succeeded.
a_class* vees_class_record() { return vees_record; }

VEES::VEES() = default;

// The gui keeps the cursor sprites in its list: once the strip is gone they are drawn no more.
VEES::~VEES() { HideCursorSprites(); }

bool VEES::JobRunning() const { return editor && editor->IsJobRunning(); }

// ---- time and selection -------------------------------------------------------------------------------

timeline::span VEES::GetSpan() const { return timeline::effective_span(project_start, project_end); }

ticks VEES::GetProjectLength() const { return timeline::project_length(GetSpan()); }

// Only the returned value is held to the span; the stored selection stays as it was set. In a span
// of 0 to 60 s, a stored selection of 5 s to 90 s reads as 5 s to 60 s.
ticks VEES::GetSelectionStart() const {
  const timeline::span s = GetSpan();
  return clamp_ticks(selection_start, s.start, s.end);
}

ticks VEES::GetSelectionEnd() const {
  const timeline::span s = GetSpan();
  return clamp_ticks(selection_end, s.start, s.end);
}

kresult VEES::GetValidSelection(ticks* start, ticks* end) const {
  // Both results are cleared before any test, so a caller that ignores K_FAIL reads 0 and 0.
  // Either pointer may be null when the caller needs only one end or just the answer.
  if (start) *start = 0;
  if (end) *end = 0;
  const timeline::span s = GetSpan();
  if (selection_start < 0 || selection_start >= selection_end || selection_start < s.start || selection_end >= s.end)
    return K_FAIL;
  if (start) *start = selection_start;
  if (end) *end = selection_end;
  return K_OK;
}

// The result is relative to the strip's left edge and depends on the view of the last ComputeView
// and on the present width. It is out of date once either changes, so callers should not keep it.
int32_t VEES::TimeToX(ticks t) {
  gfxrect r;
  GetRect(&r);
  return timeline::time_to_x(t, view_start, view_end, r.Width());
}

// Expects x counted from the strip's own left edge, not from the gui's; SetTimeFromMouse takes off
// the gui position before it calls this.
ticks VEES::XToTime(int32_t x) {
  gfxrect r;
  GetRect(&r);
  return timeline::x_to_time(x, view_start, view_end, r.Width());
}

void VEES::SetSliderFromTime(ticks t) {
  if (!timeline_slider) return;
  // The same total and page go into SliderToTime. Both have to use the same pair, or a knob set
  // from a time would read back as a different one.
  timeline_slider->SetHorizontalRange(
      kTimelineSliderTotal, kTimelineSliderPage,
      timeline::slider_position(t, GetSpan(), kTimelineSliderTotal, kTimelineSliderPage));
}

ticks VEES::SliderToTime() {
  // Without a slider the position counts as 0.
  const int32_t position = timeline_slider ? timeline_slider->GetHorizontalPosition() : 0;
  return timeline::slider_time(position, GetSpan(), kTimelineSliderTotal, kTimelineSliderPage);
}

void VEES::SetCurrentTime(gui* g, ticks t) {
  // The time is stored before the editor is told, so that whoever reads it during ViewChanged gets
  // the new one. SetCurrentTimeAndShow and SetSelection keep the same order.
  current_time = t;
  SetSliderFromTime(t);
  if (g && editor) editor->ViewChanged(g, view_change::time);
}

void VEES::SetCurrentTimeAndShow(gui* g, ticks t) {
  current_time = t;
  if (current_time_box) current_time_box->SetTime(t);
  SetSliderFromTime(t);
  if (editor) editor->ViewChanged(g, view_change::time);
}

void VEES::SetSelection(gui* g, ticks from, ticks to) {
  selection_start = current_time = from;
  selection_end = to;
  SetSliderFromTime(from);
  if (editor) editor->ViewChanged(g, view_change::time);
}

kresult VEES::SetTimeFromMouse(gui* g) {
  gui* screen = g ? g : GetGui();
  if (!screen) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  int32_t x = screen->PointerPosition().x - get_gui_position(this).x;
  // The pointer can lie outside the strip, so its column is first held to 0 up to the width. The
  // time is then held to the span as well, because the view is a range of its own.
  if (x < 0) x = 0;
  if (x > r.Width()) x = r.Width();
  const timeline::span s = GetSpan();
  current_time = clamp_ticks(XToTime(x), s.start, s.end);
  SetSliderFromTime(current_time);
  return Invalidate(screen) == K_OK ? K_OK : K_FAIL;
}

void VEES::HideCursorSprites() {
  for (sprite* s : {GetPositionSprite(), GetSelectionSprite()})
    if (s) s->active = false;
}

sprite* VEES::GetPositionSprite() {
  // The member name has to match the one declared in register_vees_class. An empty member or one
  // of another type gives null, which HideCursorSprites passes over.
  object* m = GetMember("SpritePos");
  return m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

sprite* VEES::GetSelectionSprite() {
  object* m = GetMember("SpriteSel");
  return m && m->IsType("sprite") ? dynamic_cast<sprite*>(m) : nullptr;
}

void VEES::ComputeView() {
  // The zoom goes in as a wish and comes back as the value compute_view settled on, so it is
  // stored again. Until this runs, TimeToX and XToTime still work with the old view, even if the
  // zoom, the span or the current time has changed.
  const timeline::view v = timeline::compute_view(GetSpan(), zoom_factor, current_time);
  zoom_factor = v.zoom;
  view_start = v.start;
  view_end = v.end;
  if (view_start_box) view_start_box->SetTime(view_start);
  if (view_end_box) view_end_box->SetTime(view_end);
}

void VEES::Zoom(gui* g, double f) {
  // Written as a negation so that NaN is turned away along with zero and negative factors.
  if (!(f > 0)) return;
  gui* screen = g ? g : GetGui();
  if (screen && screen->IsShiftDown()) f = std::pow(f, 10.0);
  // With Shift and Ctrl together the powers multiply to the 100th: a factor of 1.01 becomes about
  // 1.10 with one of them and about 2.70 with both. Ctrl and Alt together count once.
  if (screen && (screen->IsCtrlDown() || screen->IsAltDown())) f = std::pow(f, 10.0);
  zoom_factor /= f;
  // Zooming out from 0.8 by a factor of 0.5 would give 1.6 and stops at 1.0. The negated test
  // catches NaN too. Only the factor changes here; the view follows at the next ComputeView.
  if (!(zoom_factor <= 1.0)) zoom_factor = 1.0;
  Invalidate(screen);
}

// ---- relations ----------------------------------------------------------------------------------------

kresult VEES::UpdateStripRelations(gui*) {
  // The list is a member used for other searches too, so it is emptied before it is filled.
  scratch.Clear();
  if (FindAllOfClass(&scratch, "viewedititem") < 1) return K_FAIL;
  gadget* current_strip = editor ? editor->GetCurrentStrip() : nullptr;
  // When the current strip is missing or is not a viewedititem, current and parent stay null and
  // every strip ends up unrelated.
  auto* current_view = dynamic_cast<viewedititem*>(current_strip);
  timevanda* current = current_view ? current_view->GetItem() : nullptr;
  timevanda* parent = current ? current->GetTimeParent() : nullptr;
  const gfxrect none;
  for (viewedititem* strip : kitems<viewedititem>(scratch)) {
    // A strip the layout does not place stays out of sight.
    strip->SetRect(&none);
    timevanda* item = strip->GetItem();
    int32_t relation = STRIP_UNRELATED;
    // The null tests keep a strip without an item from matching a missing current item or parent.
    // The first match wins, so the current item is never marked as parent or child.
    if (item && current && item == current) relation = STRIP_CURRENT;
    else if (item && parent && item == parent) relation = STRIP_PARENT;
    else if (item && current && item->GetTimeParent() == current) relation = STRIP_CHILD;
    strip->SetRelation(relation);
  }
  return K_OK;
}

// ---- commands -----------------------------------------------------------------------------------------

timevanda* VEES::CurrentItem() {
  // A result other than null also proves that editor is set, which the commands below rely on when
  // they use it without a test.
  auto* strip = editor ? dynamic_cast<viewedititem*>(editor->GetCurrentStrip()) : nullptr;
  return strip ? strip->GetItem() : nullptr;
}

kresult VEES::MarkPoint(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  // The mark is kept in content time, so the current time, which is project time, is converted
  // first. GoToMark converts the other way.
  const kresult r = edit_member(editor, g, item, {"SnapPoint", item->ToContentTime(current_time)});
  // The strip is asked for again after the edit instead of being held across it, and it is redrawn
  // only when the edit succeeded.
  if (gadget* strip = r == K_OK ? editor->GetCurrentStrip() : nullptr) strip->Invalidate(g);
  return r;
}

kresult VEES::GoToMark(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  SetCurrentTime(g ? g : GetGui(), item->ToRootTime(item->GetMemberLong("SnapPoint", 0)));
  return K_OK;
}

kresult VEES::SnapMarkToCurrent(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  const ticks t = item->ToContentTime(current_time);
  // The item moves and the mark keeps its content time. With the mark at 4 s and the current time
  // at content time 7 s, MixPoint grows by 3 s, which brings the mark under the current time.
  const ticks moved = sat_sub(t, item->GetMemberLong("SnapPoint", 0));
  const member_value move[] = {{"MixPoint", sat_add(item->GetMemberLong("MixPoint", 0), moved)}};
  return edit_members(editor, g, item, move) == K_OK ? K_OK : K_FAIL;
}

namespace {

// Cuts the content before t: what remains keeps its place on the time line. 1 when less than a tick
// would remain.
kresult trim_start_to(project_session* editor, gui* g, timevanda* item, ticks t) {
  const ticks o = item->GetMemberLong("ContentOffset", 0), l = item->GetMemberLong("ContentLength", 0);
  // Negative when t lies before the present offset; the start is then extended instead of cut.
  // With offset 2 s and length 10 s, t at 5 s leaves 7 s, t at 1 s gives 11 s, and t at 12 s fails
  // because nothing would remain.
  const ticks d = sat_sub(t, o);
  if (sat_sub(l, d) < 1) return K_FAIL;
  const member_value trim[] = {{"ContentOffset", t},
                               {"MixPoint", sat_add(item->GetMemberLong("MixPoint", 0), d)},
                               {"ContentLength", sat_sub(l, d)}};
  return edit_members(editor, g, item, trim) == K_OK ? K_OK : K_FAIL;
}

}  // namespace

kresult VEES::TrimStartToCurrent(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  ticks t = item->ToContentTime(current_time);
  // A current time before the content's beginning trims to content time 0, so this command does
  // not set a negative offset.
  if (t < 0) t = 0;
  return trim_start_to(editor, g, item, t);
}

kresult VEES::TrimStartToMark(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  // The mark is already in content time and needs no conversion. Since the new offset equals the
  // mark, the mark ends up exactly at the new start.
  return trim_start_to(editor, g, item, item->GetMemberLong("SnapPoint", 0));
}

kresult VEES::TrimEndToCurrent(gui* g) {
  timevanda* item = CurrentItem();
  if (!item) return K_FAIL;
  const ticks t = item->ToContentTime(current_time);
  const ticks o = item->GetMemberLong("ContentOffset", 0), l = item->GetMemberLong("ContentLength", 0);
  // At least one second of content stays.
  if (t < sat_add(o, kSecond) || t > sat_add(o, l)) return K_FAIL;
  const member_value trim[] = {{"ContentLength", sat_sub(t, o)}};
  return edit_members(editor, g, item, trim) == K_OK ? K_OK : K_FAIL;
}

kresult VEES::ZoomToSelection(gui* g) {
  if (strip_count < 1) return K_FAIL;
  const timeline::span s = GetSpan();
  // The limits are written back into the selection, even when the command then fails. An unset
  // selection of -1 and -1 in a span from 0 gets the start 0, which is not before the end, and so
  // fails.
  if (selection_start < s.start) selection_start = s.start;
  if (selection_end > s.end) selection_end = s.end;
  if (selection_start >= selection_end || s.start >= s.end) return K_FAIL;
  // Half the difference is added to the start because the sum of both ends could overflow.
  current_time = selection_start + (selection_end - selection_start) / 2;
  // Both lengths in thousands of ticks first, as whole numbers; a span of less than a thousand ticks
  // keeps the zoom as it is.
  const ticks whole = sat_sub(s.end, s.start) / 1000;
  // The zoom is the share of the span that is visible, and the factor 1.1 leaves some room around
  // the selection. A selection of 20 s in a span of 100 s gives 1.1 * 20000 / 100000 = 0.22.
  if (whole > 0) zoom_factor = 1.1 * static_cast<double>((selection_end - selection_start) / 1000) / static_cast<double>(whole);
  if (editor) editor->ViewChanged(g, view_change::time);  // the time goes to the selection's middle
  return K_OK;
}

ticks VEES::EnteredSeconds() {
  kstring text;
  if (seconds_box && seconds_box->GetText(&text) == K_OK) text.Trim();
  // A missing or blank box reads as one second.
  const char* digits = text.HasText() ? text.GetText() : "1";
  const double seconds = std::atof(digits);
  const double t = seconds * 1e6;
  if (!std::isfinite(t)) return kSecond;
  // The limits lie just inside the 64-bit range, since converting a double beyond that range is
  // undefined. An entry of 2.5 gives 2500000 ticks, and a negative entry stays negative.
  if (t >= 9.2e18) return INT64_MAX;
  if (t <= -9.2e18) return INT64_MIN;
  return static_cast<ticks>(t);
}

// ---- registration -------------------------------------------------------------------------------------

object* vees_factory() { return new (std::nothrow) VEES(); }

kresult register_vees_class() {
  a_class* c = register_class("VEES", "gadget", vees_factory);
  if (!c) return K_FAIL;
  // Stored only once the class exists, so a failed registration leaves the record as it was.
  vees_record = c;
  // Timeline stands for all five members: when it is already declared, none of them is added
  // again. A new member placed in this block is therefore skipped as well on a record that has
  // Timeline.
  if (!c->FindDeclaration("Timeline", true)) {
    c->AddProperty("slider", "Timeline", 0, nullptr, false, false, false);
    c->AddProperty("sprite", "SpritePos", 0, nullptr, false, false, false);
    c->AddProperty("sprite", "SpriteSel", 0, nullptr, false, false, false);
    c->AddProperty("floatmmd", "EnvelopeClipBoard", 0, nullptr, false, false, false);
    c->AddProperty("string", "StrilopeClipBoard", 0, nullptr, false, false, false);
  }
  // The texts are set outside the test above, so they are entered at each registration.
  c->SetText("Timeline", "time-position within project");
  for (const auto& t : kTexts) c->SetText(t.key, t.text);
  c->SetText("translation", "time line");
  return K_OK;
}
