// trackpanel: the builders of the shared controls, the sliders and the refreshers.
#include <cstdio>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_slider.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/gadget_sizes.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/timeline/separator_button.h"
#include "sos/ktext/kresult.h"

namespace {

// The sliders' background: a dark groove.
constexpr argb kSliderGroove = 0xFF383838u;

// One row per flag toggle. The name serves as both the gadget's name and its style name, the
// caption is the button's text, and bit is the mask the toggle flips in the item's "tsflags"
// member.
struct flag_toggle_row {
  const char* name;
  const char* caption;
  int32_t bit;
};
// The table is indexed by the TP_FLAG_ constants, while its rows come in the order of
// TRACKPANEL_FLAG_TOGGLES (the id is dropped by the row macro). The two orders must agree, or a
// toggle would show one caption and flip another's bit.
constexpr flag_toggle_row kFlagToggles[TP_FLAG_COUNT] = {
#define TRACKPANEL_FLAG_ROW(id, name, caption, bit) {name, caption, bit},
    TRACKPANEL_FLAG_TOGGLES(TRACKPANEL_FLAG_ROW)
#undef TRACKPANEL_FLAG_ROW
};

// Looked up afresh on each call. A null result makes the builders below give up: MakeEditorButton
// returns null and AddFlagToggle returns K_FAIL.
a_class* editor_class() { return find_class("mmeditor"); }

}  // namespace

// ---- buttons and toggles ------------------------------------------------------------------------------

gadget* trackpanel::MakeEditorButton(gui* g, gadget* parent, const char* key, bool is_toggle, int32_t pattern,
                                     const char* caption) {
  a_class* cls = editor_class();
  if (!g || !parent || !cls) return nullptr;
  gadget* b = is_toggle ? parent->AddToggleFor(g, cls, key) : parent->AddButtonFor(g, cls, key);
  if (!b) return nullptr;
  // The style follows from the key: "var_keyprev" is styled by "ttf_var_keyprev". Renaming a key
  // therefore also changes which style the button asks for.
  const std::string style = std::string("ttf_") + key;
  b->SetStyleName(style.c_str());
  b->SetPeer(this);
  // A pattern of 0 means a button with text only. The key buttons pass a pattern and no caption;
  // the clipboard buttons and the use toggles pass 0 and a caption.
  if (pattern > 0)
    if (auto* pressable = dynamic_cast<button*>(b)) pressable->SetPattern(pattern);
  if (caption) b->SetCaption(caption);
  return b;
}

kresult trackpanel::AddKeyPrevButton(gui* g, gadget* parent) {
  key_prev_button = MakeEditorButton(g, parent, "var_keyprev", false, pattern_left, nullptr);
  // Handlers in variable_parts are run by OnVariableButton, which holds them back while a job
  // runs; those in panel_parts are run by OnPanelInput, which has no such check. The handler uses
  // the gui it is given at the press, not the one the button was built with.
  variable_parts.Add(key_prev_button, [this](gui* gg, object*) { return GoToKey(gg, false); });
  return key_prev_button ? K_OK : K_FAIL;
}

kresult trackpanel::AddKeyNextButton(gui* g, gadget* parent) {
  key_next_button = MakeEditorButton(g, parent, "var_keynext", false, pattern_right, nullptr);
  variable_parts.Add(key_next_button, [this](gui* gg, object*) { return GoToKey(gg, true); });
  return key_next_button ? K_OK : K_FAIL;
}

// Stops at the first failure: without the previous-key button the next-key button is not
// attempted, and its field keeps its old value.
kresult trackpanel::AddKeyNavButtons(gui* g, gadget* parent) {
  if (AddKeyPrevButton(g, parent) != K_OK) return K_FAIL;
  return AddKeyNextButton(g, parent);
}

kresult trackpanel::AddKeyButtons(gui* g, gadget* parent) {
  key_add_button = MakeEditorButton(g, parent, "var_keyadd", false, pattern_plus, nullptr);
  // The operation is passed as a member pointer, so RunVariableOperation gives every such button
  // the same redraw after the work.
  variable_parts.Add(key_add_button, [this](gui* gg, object*) { return RunVariableOperation(gg, &trackpanel::AddKeys); });
  if (!key_add_button) return K_FAIL;
  key_del_button = MakeEditorButton(g, parent, "var_keydel", false, pattern_minus, nullptr);
  variable_parts.Add(key_del_button,
                     [this](gui* gg, object*) { return RunVariableOperation(gg, &trackpanel::DeleteKeys); });
  return key_del_button ? K_OK : K_FAIL;
}

kresult trackpanel::AddSetDefaultButton(gui* g, gadget* parent) {
  set_default_button = MakeEditorButton(g, parent, "var_setdft", false, pattern_stop, nullptr);
  variable_parts.Add(set_default_button,
                     [this](gui* gg, object*) { return RunVariableOperation(gg, &trackpanel::SetDefaultKeys); });
  return set_default_button ? K_OK : K_FAIL;
}

kresult trackpanel::AddClipboardButtons(gui* g, gadget* parent) {
  // The keys' source texts name them "var_cut" and so on; the buttons say the verb alone.
  struct clip_button {
    const char* key;
    const char* caption;
    // The address of the panel's own field, so that the loop can store each new button where
    // UpdateClipboardButtons later looks for it.
    gadget** field;
    kresult (trackpanel::*operation)(gui*);
  };
  const clip_button buttons[] = {{"var_cut", "cut", &cut_button, &trackpanel::CutValues},
                                 {"var_copy", "copy", &copy_button, &trackpanel::CopyValues},
                                 {"var_paste", "paste", &paste_button, &trackpanel::PasteValues}};
  for (const clip_button& c : buttons) {
    *c.field = MakeEditorButton(g, parent, c.key, false, 0, c.caption);
    // A failure part way leaves the earlier buttons in place with their handlers registered; the
    // remaining fields are not written.
    if (!*c.field) return K_FAIL;
    // Copied out of the row because the table is local to this call, while the handler runs long
    // after it has returned.
    const auto operation = c.operation;
    variable_parts.Add(*c.field, [this, operation](gui* gg, object*) { return RunVariableOperation(gg, operation); });
  }
  return K_OK;
}

kresult trackpanel::AddTweenerChoice(gui* g, gadget* parent) {
  if (!g || !parent) return K_FAIL;
  // The field is overwritten by the cast's result, so a gadget of another class leaves it null,
  // and ApplyTweener then fails without touching the item.
  tweener_choice = dynamic_cast<choice_tweener*>(parent->CreateChild(g, "choice_tweener", "var_tweener"));
  if (!tweener_choice) return K_FAIL;
  tweener_choice->SetStyleName("ttf_tweener");
  tweener_choice->SetPeer(this);
  auto apply = [this](gui* gg, object*) {
    (void)ApplyTweener(gg);  // noticed when made
    return true;
  };
  // The choice is registered in both tables, so the same change is applied whether its input
  // arrives through OnVariableButton or OnPanelInput.
  variable_parts.Add(tweener_choice, apply);
  panel_parts.Add(tweener_choice, apply);
  return K_OK;
}

// Builds the "A" and "V" toggles. They show muting, not use: UpdateUseToggles sets a toggle on
// when its medium is muted, and a press inverts the item's mute setting.
kresult trackpanel::AddUseToggles(gui* g, gadget* parent) {
  struct use_toggle {
    const char* key;
    const char* caption;
    toggle** field;
    bool audio;
  };
  const use_toggle toggles[] = {{"use_audio", "A", &use_audio_toggle, true}, {"use_video", "V", &use_video_toggle, false}};
  for (const use_toggle& u : toggles) {
    *u.field = dynamic_cast<toggle*>(MakeEditorButton(g, parent, u.key, true, 0, u.caption));
    if (!*u.field) return K_FAIL;
    const bool audio = u.audio;
    panel_parts.Add(*u.field, [this, audio](gui* gg, object*) {
      // The item is fetched at each press, since the panel may show another one than when the
      // toggle was built. It may be null here; the edit's body tests for that before using it.
      timevanda* item = GetTrackItem();
      (void)edit_project(editor, gg, item, [&] {  // noticed when made
        if (!item || !(audio ? item_has_audio : item_has_video)) return K_FAIL;
        if (audio) item->SetMuteAudio(!item->IsAudioMuted());
        else item->SetMuteVideo(!item->IsVideoMuted());
        return K_OK;
      });
      // Runs whether or not the edit succeeded, so the toggle returns to the item's real state
      // after a refused press.
      UpdateUseToggles(gg);
      return true;
    });
  }
  return K_OK;
}

// which must lie in [0, TP_FLAG_COUNT), as it indexes both kFlagToggles and flag_toggles. Unlike
// MakeEditorButton, the style here is the row's name with no "ttf_" before it.
kresult trackpanel::AddFlagToggle(gui* g, gadget* parent, int32_t which) {
  const flag_toggle_row& row = kFlagToggles[which];
  a_class* cls = editor_class();
  auto* t = g && parent && cls ? dynamic_cast<toggle*>(parent->AddToggleFor(g, cls, row.name)) : nullptr;
  // Stored before the test, so a failed build leaves null in the slot; PressFlagToggle and
  // UpdateFlagToggles skip such slots.
  flag_toggles[which] = t;
  if (!t) return K_FAIL;
  t->SetCaption(row.caption);
  t->SetStyleName(row.name);
  t->SetPeer(this);
  panel_parts.Add(t, [this, which](gui* gg, object*) { return PressFlagToggle(gg, which); });
  return K_OK;
}

// The toggles are created in the order of this list, followed by a separator. The first failure
// ends the group and leaves what was already built.
kresult trackpanel::AddInputFlagToggles(gui* g, gadget* parent) {
  for (int32_t which : {TP_FLAG_FLIP_X, TP_FLAG_FLIP_Y, TP_FLAG_MAXIMUM_A_IN, TP_FLAG_MINIMUM_A_IN, TP_FLAG_REVERSE_A_IN,
                        TP_FLAG_UNLACE_A_IN})
    if (AddFlagToggle(g, parent, which) != K_OK) return K_FAIL;
  return add_separator_button(g, parent) ? K_OK : K_FAIL;
}

kresult trackpanel::AddDrawFlagToggles(gui* g, gadget* parent) {
  for (int32_t which : {TP_FLAG_DRAW_UNDER, TP_FLAG_LIGHT_OPAQUE, TP_FLAG_DARK_OPAQUE})
    if (AddFlagToggle(g, parent, which) != K_OK) return K_FAIL;
  // Separators on both sides set this toggle apart from the three before it, which exclude one
  // another; this one is built as a group of its own.
  if (!add_separator_button(g, parent) || AddFlagToggle(g, parent, TP_FLAG_MT_ABSOLUTE) != K_OK) return K_FAIL;
  return add_separator_button(g, parent) ? K_OK : K_FAIL;
}

// Flips one flag of the item and brings the affected toggles in line. It returns true on every
// path, so a press with no item or a failed edit still counts as handled.
bool trackpanel::PressFlagToggle(gui* g, int32_t which) {
  timevanda* item = GetTrackItem();
  if (!g || !GetItem() || !item) return true;
  const int32_t bit = kFlagToggles[which].bit;
  // The exclusive-or turns the pressed bit over and leaves the others. If A is on and B of the
  // same exclusive group is pressed, this gives A|B, and the mask below then removes A. Pressing B
  // again only clears B, because the mask applies only when the bit has just been set.
  int32_t flags = item->GetMemberInt("tsflags", 0) ^ bit;
  // Draw under, light opaque and dark opaque: setting one clears the other two.
  if ((bit & kExclusiveDrawBits) && (flags & bit)) flags &= ~(kExclusiveDrawBits & ~bit);
  // Noticed when made.
  if (edit_member(editor, g, item, {"tsflags", flags, member_kind::int_member}) != K_OK) return true;
  // Only the pressed toggle and the exclusive group can have changed, so only these are set and
  // redrawn. After a failed edit this is not reached and the toggles keep their state.
  for (int32_t i = 0; i < TP_FLAG_COUNT; i++)
    if (flag_toggles[i] && (i == which || (kFlagToggles[i].bit & kExclusiveDrawBits))) {
      flag_toggles[i]->SetState((flags & kFlagToggles[i].bit) != 0);
      flag_toggles[i]->Invalidate(g);
    }
  return true;
}

// ---- title boxes and the time bar ---------------------------------------------------------------------

gadget* trackpanel::AddTrackTitle(gui* g, gadget* parent) {
  if (!g || !parent) return nullptr;
  title_box = dynamic_cast<stringbox*>(parent->AddStringBox(g, "string", "track_title", "title", true));
  if (!title_box) return nullptr;
  // The style name is built from the panel's class name, so each derived panel can style its title
  // apart; with no class it is "trackpanel_tracktitle".
  const std::string style = std::string(GetClass() ? GetClass()->GetName() : "trackpanel") + "_tracktitle";
  title_box->SetStyleName(style.c_str());
  return title_box;
}

gadget* trackpanel::AddTrackTitleEditor(gui* g, gadget* parent) {
  if (!g || !parent) return nullptr;
  const std::string cls = GetClass() ? GetClass()->GetName() : "trackpanel";
  title_edit_box = dynamic_cast<stringbox*>(parent->AddStringBox(g, "string", "track_title_edit", "title_edit", false));
  if (title_edit_box) {
    title_edit_box->SetStyleName((cls + "_tracktitleedit").c_str());
    title_edit_box->SetRedrawRoot(parent);
  }
  title_change_button = parent->AddButton(g, "track_title_change", "Change");
  if (title_change_button) {
    title_change_button->SetStyleName((cls + "_tracktitlechange").c_str());
    title_change_button->SetHelpText("Click to effect label/title change.");
    title_change_button->SetPeer(this);
  }
  // Both gadgets are needed for success. If only one was made, null is returned but that one stays
  // in its field, and UpdateTrackTitle still fills the edit box if it is there.
  return title_edit_box && title_change_button ? title_edit_box : nullptr;
}

// Can be called repeatedly: a bar that exists is returned as it is. With no gui, or when the
// "mmtracktime" class is not found, the still empty field is returned, so callers must accept
// null.
gadget* trackpanel::AddTrackTime(gui* g) {
  if (track_time || !g || !find_class("mmtracktime")) return track_time;
  track_time = CreateChild(g, "mmtracktime", "tracktime");
  if (!track_time) return nullptr;
  track_time->SetStyleName("tracktime");
  // When the bar is itself a trackpanel it needs the same editor as this panel, because the
  // panels' edits and view notices go through that field.
  if (auto* bar = dynamic_cast<trackpanel*>(track_time)) bar->SetEditor(editor);
  return track_time;
}

kresult trackpanel::LayoutTrackTime(gui* g, gfxrect* rect) {
  if (!track_time || !rect) return K_FAIL;
  gfxrect strip;
  // The bar gets a strip at the bottom of the rectangle, as high as it needs, with
  // kMmeditorDefaultStrip given as the fallback height. The rectangle must be set before Layout,
  // which arranges the bar's contents within it.
  carve_rect(&strip, rect, needed_height_or(track_time, g, kMmeditorDefaultStrip), GFX_SIDE_BOTTOM);
  track_time->SetRect(&strip);
  track_time->Layout(g);
  return K_OK;
}

// ---- sliders ------------------------------------------------------------------------------------------

slider* trackpanel::AddSlider(gui* g, gadget* parent, const char* name, bool vertical) {
  if (!g || !parent || !name || !*name) return nullptr;
  auto* s = dynamic_cast<slider*>(parent->CreateChild(g, "slider", name));
  if (!s) return nullptr;
  s->SetHorizontal(!vertical);
  s->SetVertical(vertical);
  // A vertical slider named "gain" would be styled "adj_gain_vert", a horizontal one
  // "adj_gain_hori". The knob takes the same style name as its slider.
  const std::string style = std::string("adj_") + name + (vertical ? "_vert" : "_hori");
  s->SetStyleName(style.c_str());
  if (gadget* knob = s->GetKnob()) knob->SetStyleName(style.c_str());
  s->SetPeer(this);
  return s;
}

// The name does double duty: it names the gadget, and it is the variable's class name.
// UpdateVariableSlider reads it back from the gadget to find the variable, so it must match the
// class exactly.
slider* trackpanel::AddVariableSlider(gui* g, gadget* parent, const char* name, bool vertical) {
  slider* s = AddSlider(g, parent, name, vertical);
  if (!s) return nullptr;
  CentreSlider(g, s);
  a_class* variable = find_class(name);
  // Only a class derived from primitive with a non-empty "translation" text gives a caption;
  // otherwise the slider keeps none and its tip shows the bare number.
  if (variable && variable->DerivesFrom("primitive")) {
    kstring shown;
    if (variable->TextTable().Get("translation", &shown) == K_OK && shown.HasText()) s->SetCaption(shown.GetText());
  }
  return s;
}

namespace {

// The slider's axis: its total, page and position.
struct axis {
  int32_t total = 0, page = 0, position = 0;
  bool vertical = false;
};
axis read_axis(slider* s) {
  axis a;
  // A slider flagged both ways, or neither way, is treated as horizontal.
  a.vertical = s->IsVertical() && !s->IsHorizontal();
  a.total = a.vertical ? s->GetVerticalTotal() : s->GetHorizontalTotal();
  a.page = a.vertical ? s->GetVerticalPage() : s->GetHorizontalPage();
  a.position = a.vertical ? s->GetVerticalPosition() : s->GetHorizontalPosition();
  return a;
}
void write_axis(slider* s, const axis& a) {
  if (a.vertical) s->SetVerticalRange(a.total, a.page, a.position);
  else s->SetHorizontalRange(a.total, a.page, a.position);
}

}  // namespace

// Measures the slider in its own pixels with a square knob: the total is the length and the page
// is the thickness. A horizontal slider 200 by 20 gets total 200, page 20 and position (200 - 20)
// / 2 = 90. It depends on the current rectangle, so it must be repeated after the size changes.
void trackpanel::CentreSlider(gui*, slider* s) {
  if (!s) return;
  gfxrect r;
  s->GetRect(&r);
  axis a = read_axis(s);
  const int32_t length = a.vertical ? r.Height() : r.Width();
  const int32_t thickness = a.vertical ? r.Width() : r.Height();
  a.total = length > 0 ? length : 0;
  a.page = thickness > 0 ? thickness : 0;
  a.position = (length - thickness) / 2;
  write_axis(s, a);
}

void trackpanel::SetSliderFraction(gui*, slider* s, double f) {
  if (!s) return;
  if (!(f >= 0)) f = 0;  // NaN too
  if (f > 1) f = 1;
  axis a = read_axis(s);
  const int32_t span = a.total - a.page;
  // Without free travel there is nowhere to put the knob, and the position is left alone.
  if (span <= 0) return;
  // Vertical positions grow downward, so the fraction is turned over to make 1 the top. With total
  // 200 and page 20 the span is 180: a fraction of 0.25 gives 45 on a horizontal slider and 0.75 ×
  // 180 = 135 on a vertical one.
  a.position = static_cast<int32_t>((a.vertical ? 1 - f : f) * span);
  write_axis(s, a);
}

// The inverse of SetSliderFraction: vertical position 135 of 180 is 0.75, turned over to 0.25.
// Because positions are whole numbers, a fraction read back can differ slightly from the one set.
// No slider and no travel both read as 0.
double trackpanel::GetSliderFraction(gui*, slider* s) {
  if (!s) return 0;
  const axis a = read_axis(s);
  const int32_t span = a.total - a.page;
  if (span <= 0) return 0;
  double f = static_cast<double>(a.position) / span;
  if (a.vertical) f = 1 - f;
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

// Reports how far the knob stands from the centre that CentreSlider gives it, positive to the
// right or upward. With a span of 180 the centre is 90, so position 135 gives 45 horizontally and
// -45 vertically. Either output may be null.
kresult trackpanel::GetSliderOffset(gui*, slider* s, int32_t* offset, int32_t* span) {
  if (!s) return K_BADARG;
  const axis a = read_axis(s);
  const int32_t free = a.total - a.page;
  const int32_t centre = free / 2;
  if (offset) *offset = a.vertical ? centre - a.position : a.position - centre;
  if (span) *span = free > 0 ? free : 0;
  return K_OK;
}

// ---- refreshing ---------------------------------------------------------------------------------------

void trackpanel::UpdateUseToggles(gui* g) {
  timevanda* item = GetTrackItem();
  struct use_toggle {
    toggle* t;
    bool has;
    bool muted;
  };
  // The item is tested first in each expression, so a missing item is never asked for its muting
  // and simply disables both toggles.
  const use_toggle toggles[] = {{use_audio_toggle, item && item_has_audio, item && item->IsAudioMuted()},
                                {use_video_toggle, item && item_has_video, item && item->IsVideoMuted()}};
  for (const use_toggle& u : toggles) {
    if (!u.t) continue;
    u.t->SetEnabled(u.has);
    u.t->SetState(u.has && u.muted);
    u.t->Invalidate(g);
  }
}

// Hides and disables every toggle first, then shows again those that suit the current item. With
// no item, or one of another kind, all of them stay hidden.
void trackpanel::UpdateFlagToggles(gui* g) {
  for (toggle* t : flag_toggles)
    if (t) {
      t->Hide();
      t->SetEnabled(false);
    }
  timevanda* item = GetTrackItem();
  if (item && (item_has_video_reader || item->IsType("QX7VideoEffect"))) {
    const int32_t flags = item->GetMemberInt("tsflags", 0);
    for (int32_t i = 0; i < TP_FLAG_COUNT; i++) {
      toggle* t = flag_toggles[i];
      // A "QX7VideoEffect" item without a video reader gets all the toggles but this one.
      if (!t || (i == TP_FLAG_MT_ABSOLUTE && !item_has_video_reader)) continue;
      t->Show();
      t->SetEnabled(true);
      t->SetState((flags & kFlagToggles[i].bit) != 0);
    }
  }
  // Toggles that were only hidden are invalidated too, so that the place they occupied is painted
  // again.
  for (toggle* t : flag_toggles)
    if (t) t->Invalidate(g);
}

kresult trackpanel::UpdateTrackTitle(gui* g) {
  viewedititem* strip = GetItem();
  if (!strip) return K_FAIL;
  const char* name = strip->GetTrackName();
  if (title_edit_box) {
    kstring label;
    timevanda* item = GetTrackItem();
    object* member = item ? item->GetMember("tracklabel") : nullptr;
    if (member) label.SetTrimmed(member->GetText());
    // The edit box prefers the item's own "tracklabel" and falls back to the track name when the
    // label is missing or blank after trimming. The title box below shows the track name in either
    // case.
    title_edit_box->SetBoxText(label.HasText() ? label.GetText() : name);
    title_edit_box->Invalidate(g);
  }
  if (title_box) {
    title_box->SetBoxText(name);
    title_box->Invalidate(g);
  }
  return K_OK;
}

// Paste follows the clipboard, while cut and copy need a key of a shown variable at the current
// time. The result says whether all three buttons exist, not whether one changed.
kresult trackpanel::UpdateClipboardButtons(gui* g) {
  const bool keyed = AnyKeyAtCurrentTime();
  struct state {
    gadget* b;
    bool on;
  };
  // A button already in the right state is skipped, which saves a redraw at every refresh.
  for (const state& s : {state{paste_button, clipboard.GetCount() > 0}, state{cut_button, keyed}, state{copy_button, keyed}})
    if (s.b && s.b->IsEnabled() != s.on) {
      s.b->SetEnabled(s.on);
      s.b->Invalidate(g);
    }
  return paste_button && cut_button && copy_button ? K_OK : K_FAIL;
}

void trackpanel::ShowGroove(slider* s) {
  if (!s) return;
  // A slider of the panel's own background shows only its knob: it gets a groove to run in. A style
  // that gives the slider a background of its own keeps it.
  argb own = 0, panel = 0;
  s->GetBackgroundColor(&own);
  GetBackgroundColor(&panel);
  // The top byte, alpha, is left out of the comparison: 0xFF202020 and 0x00202020 count as the
  // same colour.
  if ((own & 0x00FFFFFFu) == (panel & 0x00FFFFFFu)) s->SetBackgroundColor(kSliderGroove);
}

void trackpanel::UpdateVariableSlider(gui* g, slider* s) {
  if (!s) return;
  // Comes before the knob is coloured, because a knob without a key takes the slider's background,
  // which this call may have just changed.
  ShowGroove(s);
  // Each refresh puts the knob back in the middle. Its place shows a displacement, as
  // GetSliderOffset reads it, and not the variable's value; the value appears in the help text.
  CentreSlider(g, s);
  const char* name = s->GetName();
  gadget* knob = s->GetKnob();
  if (knob) {
    argb fg = 0, bg = 0;
    if (VariableHasKeyAtCurrentTime(name)) {
      // One colour for both makes the whole knob signal a key at exactly the current time;
      // otherwise it takes the slider's colours again.
      fg = bg = key_variable_colour;
    } else {
      s->GetColor(&fg);
      s->GetBackgroundColor(&bg);
    }
    knob->SetColor(fg);
    knob->SetBackgroundColor(bg);
  }
  std::string tip;
  double value = 0;
  if (GetVariableValue(name, &value) == K_OK) {
    char number[64];
    std::snprintf(number, sizeof number, "%0.3f", value);
    // A captioned slider shows, for example, "Gain = 0.500", one without a caption only "0.500".
    // When no value can be read the tip stays empty, which clears an earlier one.
    tip = s->HasOwnCaption() ? std::string(s->GetCaption()) + " = " + number : number;
  }
  s->SetHelpText(tip.c_str());
  s->Layout(g);
  s->Invalidate(g);
}
