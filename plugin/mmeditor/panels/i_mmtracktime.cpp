// mmtracktime: the time bar of a track panel.
#include "plugin/mmeditor/panels/i_mmtracktime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "kernel/a_class.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_statusbar.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_musetime.h"
#include "plugin/mmeditor/panels/trackedit_math.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"

namespace {

// Builds the time bar's rows, lays them out against the bound item's extent and turns presses into
// new current times. OnAttach creates the children and then enters a command for each part that
// can be pressed; Input finds the sender's command, which writes the new time to the selection
// strip. The widgets are brought up to date in Layout, which rebinds to the editor's current strip
// and reads the time and selection again. Both directions depend on Extent: without a bound item a
// press goes on to the gadget and the knob rests at 0.
constexpr int32_t kTimeRowNumber = 1;
constexpr int32_t kSecondsRowNumber = 2;
// The order is that of the five times in Layout: entry i names the read-out that receives
// shown[i], so the two lists must change together.
constexpr const char* kReadoutNames[5] = {"tedit_tick_left_edge", "tedit_tick_start_sel", "tedit_tick_current_pos",
                                          "tedit_tick_end_sel", "tedit_tick_right_edge"};

// A null part is skipped, so callers need not check for a child that was not built. With layout
// false the part gets its rectangle only, for a row whose children the caller places itself.
void place(gadget* part, const gfxrect& r, gui* g, bool layout = true) {
  if (!part) return;
  part->SetRect(&r);
  if (layout) part->Layout(g);
}

}  // namespace

// The table is made from the members at each call, so it follows what OnAttach has stored; a known
// name still gives null until its button exists.
gadget* mmtracktime::GetButton(const char* name) const {
  if (!name) return nullptr;
  const struct {
    const char* name;
    gadget* part;
  } named[] = {{"tedit_to_start", to_start}, {"tedit_prev_frame", prev_frame}, {"tedit_next_frame", next_frame},
               {"tedit_to_end", to_end},     {"mmts_back", back},              {"mmts_set", set},
               {"mmts_fore", fore}};
  for (const auto& n : named)
    if (std::strcmp(n.name, name) == 0) return n.part;
  return nullptr;
}

// ---- building -----------------------------------------------------------------------------------------

kresult mmtracktime::OnAttach(gui* g) {
  if (base::OnAttach(g) != K_OK || !g) return K_FAIL;
  SetVertical(true);
  time_row = AddRow(g, kTimeRowNumber);
  if (!time_row) return K_FAIL;
  time_row->SetStyleName("tedit_timebar");
  time_row->SetPeer(this);
  // The key serves as the style name too. A null result is not reported here but caught by the one
  // check after the whole row is made.
  auto plain = [&](const char* name, int32_t pattern) -> gadget* {
    gadget* b = time_row->AddButton(g, name, name);
    if (!b) return nullptr;
    if (auto* pb = dynamic_cast<button*>(b)) pb->SetPattern(pattern);
    b->SetStyleName(name);
    b->SetPeer(this);
    return b;
  };
  to_start = plain("tedit_to_start", pattern_left_bar);
  prev_frame = plain("tedit_prev_frame", pattern_left);
  timeline = AddSlider(g, time_row, "tedit_timeline", false);
  next_frame = plain("tedit_next_frame", pattern_right);
  to_end = plain("tedit_to_end", pattern_right_bar);
  if (!to_start || !prev_frame || !timeline || !next_frame || !to_end) return K_FAIL;
  timeline->SetStyleName("tedit_timeline");

  tick_bar = CreateChild(g, "statusbar", "tedit_tickbar");
  if (!tick_bar) return K_FAIL;
  tick_bar->SetStyleName("tedit_tickbar");
  if (auto* bar = dynamic_cast<statusbar*>(tick_bar)) bar->SetVertical(false);
  for (int32_t i = 0; i < 5; i++) {
    // A child of another class fails the attach here, since Layout calls SetTime on the read-outs.
    readouts[i] = dynamic_cast<tickstring*>(tick_bar->CreateChild(g, "tickstring", kReadoutNames[i]));
    if (!readouts[i]) return K_FAIL;
    readouts[i]->SetStyleName(kReadoutNames[i]);
  }

  seconds_row = AddRow(g, kSecondsRowNumber);
  if (!seconds_row) return K_FAIL;
  seconds_row->SetStyleName("tedit_mmtsbar");
  seconds_box = dynamic_cast<stringbox*>(seconds_row->AddStringBox(g, "string", "mmts_string", "1", false));
  if (!seconds_box) return K_FAIL;
  seconds_box->SetStyleName("mmts_string");
  a_class* editor_class = find_class("mmeditor");
  // The table holds the address of each member so that the loop can store the finished button in
  // it; a failure leaves the remaining members as they were.
  const struct {
    const char* name;
    int32_t pattern;
    gadget** field;
  } seconds_buttons[] = {{"mmts_back", pattern_left, &back}, {"mmts_set", pattern_stop, &set}, {"mmts_fore", pattern_right, &fore}};
  for (const auto& s : seconds_buttons) {
    gadget* b = seconds_row->AddButtonFor(g, editor_class, s.name);
    if (!b) return K_FAIL;
    if (auto* pb = dynamic_cast<button*>(b)) pb->SetPattern(s.pattern);
    b->SetStyleName(s.name);
    b->SetPeer(this);
    *s.field = b;
  }
  // The commands keep the gadget pointers as they are now, so they are entered only after the
  // slider and all the buttons exist.
  EnterCommands();
  // The musical time bar joins once its class exists.
  if (find_class("i_musetime")) {
    musical_time = CreateChild(g, "i_musetime", "i_musetime");
    if (!musical_time) return K_FAIL;
    musical_time->SetStyleName("musetime");
  }
  return K_OK;
}

// ---- binding and layout -------------------------------------------------------------------------------

kresult mmtracktime::BindItem(viewedititem* strip) {
  const kresult bound = base::BindItem(strip);
  auto* muse = dynamic_cast<i_musetime*>(musical_time);
  // When the panel's own binding fails the musical bar is handed null, so that it is not given an
  // item the panel is not bound to. A musical bar that does not exist counts as success.
  const kresult handed = muse ? muse->BindItem(bound == K_OK ? GetTrackItem() : nullptr) : K_OK;
  return bound == K_OK && handed == K_OK ? K_OK : K_FAIL;
}

void mmtracktime::SetEditorContext(project_session* e) {
  SetEditor(e);
  if (auto* muse = dynamic_cast<i_musetime*>(musical_time))
    muse->SetContext(e, e ? e->GetSelectionStrip() : nullptr, this);
}

// The results are written only on success. The end is a saturating sum, which stops at the limit
// instead of wrapping: a start of 3,000,000 and a length of 5,000,000 give 8,000,000.
kresult mmtracktime::Extent(ticks* start, ticks* end, ticks* length) {
  timevanda* item = GetTrackItem();
  ticks offset = 0, l = 0, s = 0;
  if (!item || item->GetTimeExtent(&offset, &l, &s) != K_OK) return K_FAIL;
  *start = s;
  *length = l;
  *end = trackedit::saturating_add(s, l);
  return K_OK;
}

// The context is handed over afresh at each call, because the editor's selection strip may have
// changed since the last one; only then is the musical bar asked to settle whether it shows.
void mmtracktime::UpdateMusicalTime() {
  if (auto* muse = dynamic_cast<i_musetime*>(musical_time)) {
    SetEditorContext(editor);
    muse->UpdateShown();
  }
}

// A panel measures the bar before laying it out: the musical bar, made shown, must be settled first or
// the first layout counts a row the bar never shows.
bool mmtracktime::GetNeededHeight(gui* g, int32_t* out) {
  UpdateMusicalTime();
  return base::GetNeededHeight(g, out);
}

// The binding and the musical bar come first, since the bar's height is needed for the rows; then
// the rows, the time row's contents and the slider's values. While a job runs nothing is touched
// and the old places stand.
kresult mmtracktime::Layout(gui* g) {
  if (JobRunning()) return K_OK;
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  UpdateMusicalTime();
  gfxrect rect;
  GetRect(&rect);
  // Children are placed in the bar's own coordinates, so only the size is kept. Each carve takes
  // its strip out of rect and leaves the remainder for the next.
  rect = gfxrect(0, 0, rect.Width(), rect.Height());
  gfxrect part;
  carve_rect(&part, &rect, needed_height_or(seconds_row, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
  place(seconds_row, part, g);
  gfxrect row;
  // The time row keeps a rectangle of its own, as its size is needed again below for the buttons
  // and the slider.
  carve_rect(&row, &rect, needed_height_or(time_row, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
  place(time_row, row, g, false);
  carve_rect(&part, &rect, needed_height_or(tick_bar, g, kMmeditorDefaultStrip), GFX_SIDE_TOP);
  place(tick_bar, part, g);
  if (musical_time) {
    int32_t h = 0;
    if (!musical_time->GetNeededHeight(g, &h) || h < 0) h = 0;
    carve_rect(&part, &rect, h, GFX_SIDE_TOP);
    place(musical_time, part, g);
  }

  // Inside the time row (its own coordinates): squares for the four buttons, the rest the slider.
  gfxrect inner(0, 0, row.Width(), row.Height());
  // The outer buttons are carved before the inner ones. In a row 400 wide and 20 high to_start
  // gets 0 to 20, to_end 380 to 400, prev_frame 20 to 40 and next_frame 360 to 380, which leaves
  // 40 to 360 for the slider.
  const int32_t h = inner.Height();
  gfxrect square;
  carve_rect(&square, &inner, h, GFX_SIDE_LEFT);
  place(to_start, square, g);
  carve_rect(&square, &inner, h, GFX_SIDE_RIGHT);
  place(to_end, square, g);
  carve_rect(&square, &inner, h, GFX_SIDE_LEFT);
  place(prev_frame, square, g);
  carve_rect(&square, &inner, h, GFX_SIDE_RIGHT);
  place(next_frame, square, g);

  // The slider's range is its own length with a square knob, so it is set from its rectangle before
  // the knob's place is: without a range the knob fills the slider and every fraction reads 0.
  if (timeline) {
    timeline->SetRect(&inner);
    CentreSlider(g, timeline);
    SetSliderFraction(g, timeline, 0.0);
  }
  VEES* line = GetSelectionStrip();
  ticks s = 0, e = 0, l = 0;
  if (timeline && line && Extent(&s, &e, &l) == K_OK) {
    // The upper bound is never below s, because std::clamp needs its low bound to be no greater
    // than its high one. Clamping keeps the knob and the marks within the item when the time or
    // the selection lies outside it.
    const ticks c = std::clamp(line->GetCurrentTime(), s, std::max(s, e));
    const ticks a = std::clamp(line->GetSelectionStart(), s, std::max(s, e));
    const ticks b = std::clamp(line->GetSelectionEnd(), s, std::max(s, e));
    // Lengths below 2 put the knob at the start, which also keeps zero out of the division. An
    // item from 2,000,000 with length 10,000,000 and a current time of 4,500,000 gives 2,500,000 /
    // 10,000,000 = 0.25.
    SetSliderFraction(g, timeline, l < 2 ? 0.0 : static_cast<double>(c - s) / static_cast<double>(l));
    // The marks are offsets from the item's start, not root times.
    timeline->SetMarkedRange(l, a - s, b - s);
    // The current time is shown unclamped, so its read-out can lie outside the item while the knob
    // rests at one end.
    const ticks shown[5] = {s, a, line->GetCurrentTime(), b, e};
    for (int32_t i = 0; i < 5; i++)
      if (readouts[i]) readouts[i]->SetTime(shown[i]);
  }
  if (timeline) timeline->Layout(g);
  return K_OK;
}

// ---- input --------------------------------------------------------------------------------------------

bool mmtracktime::IsTimelineCaptured(gui* g) {
  return g && timeline && timeline->GetKnob() && g->IsCaptured(timeline->GetKnob());
}

kresult mmtracktime::OnTick(gui* g, guievent_record* event) {
  (void)event;
  // Layout sets the knob from the current time, which would pull it away from a drag, so the bar
  // is not marked while the knob is held.
  if (IsTimelineCaptured(g)) return K_OK;
  VEES* line = GetSelectionStrip();
  if (!GetItem() || !line) return K_FAIL;
  if (line->GetCurrentTime() != 0) Invalidate(g);
  return K_OK;
}

// This reverses the fraction set in Layout: 0.25 of an item of length 10,000,000 starting at
// 2,000,000 gives 4,500,000. The product is truncated to whole ticks before the start is added.
kresult mmtracktime::SeekToSlider(gui* g) {
  VEES* line = GetSelectionStrip();
  ticks s = 0, e = 0, l = 0;
  if (!g || !line || !timeline || Extent(&s, &e, &l) != K_OK) return K_FAIL;
  const double f = GetSliderFraction(g, timeline);
  // The time line tells the editor, which renders at the time sought.
  line->SetCurrentTime(g, trackedit::saturating_add(static_cast<ticks>(f * static_cast<double>(l)), s));
  return K_OK;
}

// The extent goes straight into out, so its fields may be used only after a true result.
bool mmtracktime::Where(press_place* out) {
  VEES* line = GetSelectionStrip();
  if (!line || !timeline || Extent(&out->start, &out->end, &out->length) != K_OK) return false;
  out->line = line;
  out->now = line->GetCurrentTime();
  return true;
}

ticks mmtracktime::TypedSeconds() {
  kstring text;
  if (seconds_box) seconds_box->GetText(&text);
  return trackedit::typed_seconds(text.HasText() ? text.GetText() : nullptr);
}

void mmtracktime::EnterCommands() {
  // Commands from an earlier attach are dropped, since they belong to the gadgets of that time.
  parts.Clear();
  auto on = [this](gadget* part, std::function<void(gui*, const press_place&)> run) {
    // The action is copied into the stored command because it runs long after this helper has
    // returned. The place is worked out again at the press, so the action gets the extent and time
    // of that moment.
    parts.Add(part, [this, run](gui* g, object*) {
      press_place at;
      if (!Where(&at)) return false;
      run(g, at);
      return true;
    });
  };
  on(timeline, [this](gui* g, const press_place&) { SeekToSlider(g); });
  on(to_start, [](gui* g, const press_place& at) { at.line->SetCurrentTime(g, at.start); });
  on(to_end, [](gui* g, const press_place& at) { at.line->SetCurrentTime(g, at.end); });
  on(prev_frame, [](gui* g, const press_place& at) {
    at.line->SetCurrentTime(g, trackedit::tenth_step(at.now, at.start, at.end, false));
  });
  on(next_frame, [](gui* g, const press_place& at) {
    at.line->SetCurrentTime(g, trackedit::tenth_step(at.now, at.start, at.end, true));
  });
  // Set takes the typed value as a time on the root time line, while back and fore move by it from
  // the current time. At 5,000,000 with 2,000,000 ticks typed, set asks for 2,000,000, back for
  // 3,000,000 and fore for 7,000,000.
  on(set, [this](gui* g, const press_place& at) { at.line->SetCurrentTime(g, TypedSeconds()); });
  on(back, [this](gui* g, const press_place& at) {
    at.line->SetCurrentTime(g, trackedit::saturating_sub(at.now, TypedSeconds()));
  });
  on(fore, [this](gui* g, const press_place& at) {
    at.line->SetCurrentTime(g, trackedit::saturating_add(at.now, TypedSeconds()));
  });
}

object* mmtracktime::Input(object* sender) {
  gui* g = GetGui();
  press_place at;
  if (!g || !sender || !Where(&at)) return gadget::Input(sender);
  // The press is swallowed only when Run succeeds and reports it taken; otherwise it goes on to
  // the gadget.
  if (bool taken = false; parts.Run(g, sender, &taken) && taken) return sender;
  return gadget::Input(sender);
}

// ---- registration -------------------------------------------------------------------------------------

object* mmtracktime_factory() { return new (std::nothrow) mmtracktime(); }

kresult register_mmtracktime_class() {
  return register_class("mmtracktime", "trackpanel", mmtracktime_factory) ? K_OK : K_FAIL;
}
