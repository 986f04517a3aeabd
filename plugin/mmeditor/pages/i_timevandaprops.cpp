// TimevandaProps: the track property page.
#include "plugin/mmeditor/pages/i_timevandaprops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_num.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_choice.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/variable_math.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/missing_media.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_edit.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/timeline/separator_button.h"
#include "sos/ktext/kresult.h"

namespace {

// Shows one track item's title, file, times, picture, sound and flags, and turns presses on the
// page into project edits. Layout rebinds to the editor's current strip and rebuilds the enabled
// state; BindItem does its work only when the strip changes, and ReadItem brings the stored times
// and sizes into the boxes. Presses arrive in Input, which checks for a job, an item and BoundHere
// before it runs the handlers OnAttach registered, so the handlers use the item and the editor
// without testing them again. Typed sizes live in private copies until UpdateSize commits them.
constexpr int64_t kOneSecond = 1000000;
// The pseudo-depth bit of "tsflags".
constexpr int32_t kDepthBit = 0x100;
// The frame sizes the page stores, as the export's.
constexpr int32_t kLeastSide = 8;
// Both limits are multiples of 4, so props_frame_side can clamp after rounding and still give a
// multiple of 4.
constexpr int32_t kGreatestSide = 32000;

// Accepts null, so the result of Part can be passed straight in.
void set_enabled(gadget* part, bool on) {
  if (part) part->SetEnabled(on);
}

void set_shown(gadget* part, bool on) {
  if (!part) return;
  if (on) part->Show();
  else part->Hide();
}

// The width and height boxes: string boxes that take no input while the editor runs a job. The page's
// other inputs wait for the job in its Input; a box writes its peer at every key, so it refuses the keys
// itself.
class props_sizebox : public stringbox {
 public:
  // Worked out at each call from the panel's job state, so nothing has to be restored when the job
  // ends. Without a trackpanel above it the box follows the usual rule.
  bool IsReadOnly() override {
    auto* page = dynamic_cast<trackpanel*>(FindAncestorOfClass("trackpanel", false));
    return (page && page->JobRunning()) || stringbox::IsReadOnly();
  }
};

// A sum or difference of ticks, refused when it leaves the 64-bit range.
bool checked_add(int64_t a, int64_t b, int64_t* out) { return !__builtin_add_overflow(a, b, out); }
// The builtin returns true on overflow, hence the negation. The output is written even then, so
// callers must test the result before using it.
bool checked_sub(int64_t a, int64_t b, int64_t* out) { return !__builtin_sub_overflow(a, b, out); }

}  // namespace

// Works out which member an entry changes and its new value, without touching the project. The
// typed number is in seconds and the times are in ticks of a millionth of a second. With a start
// of 2 s, a mix point of 0.5 s, '+' and 1.5, the new start is 3.5 s, the shift 1.5 s, and MixPoint
// becomes 2,000,000. The outputs are written only on success.
bool props_time_change(const char* which, char op, double v, int64_t start, int64_t length, int64_t mix,
                       const char** member, int64_t* value) {
  if (!which || !member || !value || !std::isfinite(v)) return false;
  double base = 0;
  if (std::strcmp(which, "start") == 0) base = static_cast<double>(start);
  else if (std::strcmp(which, "duration") == 0) base = static_cast<double>(length);
  else if (std::strcmp(which, "end") == 0) base = static_cast<double>(start) + static_cast<double>(length);
  else return false;
  // Brought to seconds first, so that '*' and '/' as well as '+' and '-' work in the unit the user
  // types.
  base /= 1000000.0;
  varmath::op o = varmath::op::equal;
  switch (op) {
    case '+': o = varmath::op::plus; break;
    case '-': o = varmath::op::minus; break;
    case '*': o = varmath::op::mul; break;
    case '/': o = varmath::op::div; break;
    case '=': o = varmath::op::equal; break;
    default: return false;
  }
  double seconds = 0;
  if (!varmath::apply(o, base, v, &seconds)) return false;
  const double scaled = seconds * 1000000.0;
  // Beyond these the cast has no meaning: such a time is refused like any other.
  if (!std::isfinite(scaled) || scaled >= 9.2e18 || scaled <= -9.2e18) return false;
  // The cast cuts toward zero, so a part of a tick is dropped.
  const int64_t n = static_cast<int64_t>(scaled);
  if (std::strcmp(which, "start") == 0) {
    // The mix point gets the shift and not the new start itself, because the two may differ: with
    // a start of 10 s and a mix point of 4 s, '=' 12 gives a mix point of 6 s. The length stays as
    // it was.
    int64_t moved = 0, result = 0;
    if (!checked_sub(n, start, &moved) || !checked_add(mix, moved, &result)) return false;
    *member = "MixPoint";
    *value = result;
    return true;
  }
  if (std::strcmp(which, "duration") == 0) {
    // A length under one second is refused and not raised to the limit, so '=' 0.5 changes
    // nothing.
    if (n < kOneSecond) return false;
    *member = "ContentLength";
    *value = n;
    return true;
  }
  // Moving the end keeps the start and changes the length. With a start of 5 s, '=' 8 gives a
  // length of 3 s, while '=' 5.5 is refused because the end must lie at least one second after the
  // start.
  int64_t least = 0, result = 0;
  if (!checked_add(start, kOneSecond, &least) || n < least || !checked_sub(n, start, &result)) return false;
  *member = "ContentLength";
  *value = result;
  return true;
}

// Rounds down to a multiple of 4 and then clamps: 723 gives 720, 5 gives 8, and 50000 gives 32000.
// The 64-bit input is clamped before it is narrowed, so a huge entry cannot wrap; zero and
// negative numbers give 8.
int32_t props_frame_side(int64_t entered) {
  const int64_t side = std::clamp<int64_t>(entered / 4 * 4, kLeastSide, kGreatestSide);
  return static_cast<int32_t>(side);
}

TimevandaProps::~TimevandaProps() = default;

// Finds parts by the key they were stored under while the page was built. A null or unknown name
// gives null.
gadget* TimevandaProps::Part(const char* name) const {
  if (!name) return nullptr;
  auto it = named.find(name);
  return it == named.end() ? nullptr : it->second;
}

// ---- building -----------------------------------------------------------------------------------------

gadget* TimevandaProps::Label(gui* g, gadget* row, const char* key, const char* suffix, bool help) {
  // A null row gives null, so OnAttach can test for a failed row and a failed label in one
  // condition.
  gadget* box = row ? row->AddStringBox(g, "string", key, mmeditor_source_text(key), true) : nullptr;
  if (!box) return nullptr;
  if (suffix) NameChild(box, suffix);
  if (help) box->SetHelpText(mmeditor_text(key));
  named[key] = box;
  return box;
}

// Stored under the same key as its text, which is how OnAttach finds the button again to give it a
// handler.
gadget* TimevandaProps::EditorButton(gui* g, gadget* row, const char* key, const char* style, bool is_toggle) {
  gadget* b = MakeEditorButton(g, row, key, is_toggle, 0, nullptr);
  if (!b) return nullptr;
  if (style) b->SetStyleName(style);
  named[key] = b;
  return b;
}

gadget* TimevandaProps::SizeBox(gui* g, gadget* row, const char* name, const char* text) {
  // As a plain editable box of an "int" is made.
  auto* box = row ? dynamic_cast<stringbox*>(row->CreateChild(g, "propsizebox", name)) : nullptr;
  // Null as well when the class made under that name is no string box, so the page then fails to
  // attach.
  if (!box) return nullptr;
  box->GetPeerObject("int");
  // Only a starting text: the first bind writes the item's own size over it.
  box->SetBoxText(text);
  box->SetBorderStyle(0);
  box->SetFlags(FBIT_READONLY, false);
  named[name] = box;
  return box;
}

kresult TimevandaProps::OnAttach(gui* g) {
  SetVertical(true);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // The map and the handlers point at gadgets of an earlier attach, so both are emptied before new
  // parts are made.
  named.clear();
  own.Clear();
  // Without this the next BindItem could take the strip for bound already and leave the new boxes
  // unfilled.
  bound_strip = nullptr;
  sizes_read = false;
  // The size boxes use this member as their peer while no item is bound, so the page cannot work
  // without it.
  if (!GetMember("dummy")) return K_FAIL;
  // Released before they are constructed again, so a second attach starts with fresh copies.
  width_copy.Release();
  height_copy.Release();
  if (width_copy.Construct("int", "width", 0, A_REF_HERE) != K_OK ||
      height_copy.Construct("int", "height", 0, A_REF_HERE) != K_OK)
    return K_FAIL;
  // Returns null when the row cannot be made; the style is then skipped and the caller decides.
  auto row = [&](const char* style) {
    gadget* r = AddRow(g, NextItemNumber());
    if (r) r->SetStyleName(style);
    return r;
  };
  // 1: label and file.
  gadget* r1 = row("ttf_row_tracklabels");
  if (!r1 || !Label(g, r1, "tracklabel", "tracklabel", false) || !AddTrackTitleEditor(g, r1) ||
      !Label(g, r1, "trackfilename", "trackfilename", false))
    return K_FAIL;
  named["track_title_change"] = GetTitleChangeButton();

  // 2: the times.
  gadget* r2 = row("ttf_row_tracktimes");
  if (!r2 || !Label(g, r2, "tracktimes", nullptr, false) || !Label(g, r2, "trackpos", nullptr, false)) return K_FAIL;
  position_box = dynamic_cast<tickstring*>(r2->CreateChild(g, "tickstring", "tstrackpos"));
  if (!position_box) return K_FAIL;
  position_box->SetStyleName("prj_mixpos");
  position_box->SetFlags(FBIT_READONLY, true);
  named["tstrackpos"] = position_box;
  if (!Label(g, r2, "tracklen", nullptr, false)) return K_FAIL;
  length_box = dynamic_cast<tickstring*>(r2->CreateChild(g, "tickstring", "tstracklen"));
  if (!length_box) return K_FAIL;
  length_box->SetStyleName("prj_seglen");
  length_box->SetFlags(FBIT_READONLY, true);
  named["tstracklen"] = length_box;

  // 3: the time arithmetic.
  change_row = row("ttf_row_change");
  dimension_choice = change_row ? dynamic_cast<choice*>(change_row->CreateChild(g, "choice", "choice")) : nullptr;
  if (!dimension_choice) return K_FAIL;
  dimension_choice->SetStyleName("dim_choice");
  dimension_choice->ClearStrings();
  // The stored strings are the very words props_time_change compares, and only the display map
  // carries the shown text. Putting a shown text in as the string would make the time change fail.
  for (const char* key : {"start", "end", "duration"}) {
    if (dimension_choice->AddString(key) != K_OK) return K_FAIL;
    dimension_choice->DisplayMap().Set(key, mmeditor_source_text(key));
  }
  dimension_choice->RefreshStrings();
  dimension_choice->SetChoice("start");
  named["choice"] = dimension_choice;
  gadget* change = change_row->AddStringBox(g, "string", "var_change", " ", false);
  if (!change) return K_FAIL;
  change->SetStyleName("dim_var_change");
  if (auto* box = dynamic_cast<stringbox*>(change)) box->SetBoxText("");
  named["var_change"] = change;
  struct op_button {
    const char* name;
    const char* caption;
    const char* style;
    char op;
  };
  for (const op_button& b : {op_button{"plus", "+", "ttf_plus", '+'}, op_button{"minus", "-", "ttf_minus", '-'},
                             op_button{"mul", "*", "ttf_mul", '*'}, op_button{"div", "/", "ttf_div", '/'},
                             op_button{"equal", "=", "ttf_equal", '='}}) {
    gadget* p = change_row->AddButton(g, b.name, b.caption);
    if (!p) return K_FAIL;
    p->SetStyleName(b.style);
    p->SetPeer(this);
    named[b.name] = p;
    // Copied out of the loop, since b refers to a table entry that is gone by the time the button
    // is pressed.
    const char op = b.op;
    own.Add(p, [this, op](gui* gg, object*) { return TimeArithmetic(gg, op); });
  }

  // 4: the picture.
  gadget* r4 = row("trackprops_video");
  gadget* expvid = EditorButton(g, r4, "expvid", "prj_expvid", true);
  if (!expvid) return K_FAIL;
  expvid->SetCaption(mmeditor_source_text("expvid"));
  expvid->SetHelpText(mmeditor_text("expvid"));
  if (!Label(g, r4, "dims", nullptr, false) || !Label(g, r4, "width", nullptr, true)) return K_FAIL;
  gadget* wbox = SizeBox(g, r4, "prjwbox", "720");
  if (!wbox) return K_FAIL;
  wbox->SetStyleName("prj_widthbox");
  if (!Label(g, r4, "height", nullptr, false)) return K_FAIL;
  gadget* hbox = SizeBox(g, r4, "prjhbox", "576");
  if (!hbox) return K_FAIL;
  hbox->SetStyleName("prj_heightbox");
  // The buttons beside the boxes they act on: the row is wider than a 960-pixel window, and what
  // falls off its end is only the frame rate, which cannot be changed here.
  if (!EditorButton(g, r4, "update", "prj_changedims", false) || !EditorButton(g, r4, "sad", "prj_sad", false))
    return K_FAIL;
  if (!Label(g, r4, "fps", "prjfps", false)) return K_FAIL;
  gadget* fps = r4->AddStringBox(g, "float", "expfpsbox", "15", true);
  if (!fps) return K_FAIL;
  fps->SetStyleName("prj_fpsbox");
  named["expfpsbox"] = fps;

  // 5: the sound.
  gadget* r5 = row("trackprops_audio");
  gadget* expaud = EditorButton(g, r5, "expaud", "prj_expaud", true);
  if (!expaud || !Label(g, r5, "channels", "prj_channels", false)) return K_FAIL;
  gadget* channels = r5->AddStringBox(g, "int", "channelsbox", "2", true);
  if (!channels) return K_FAIL;
  channels->SetStyleName("prj_channelsbox");
  named["channelsbox"] = channels;

  // 6: order, clipboard, depth and the flags.
  gadget* r6 = row("trackprops_toolbar");
  if (!r6) return K_FAIL;
  const struct {
    const char* key;
    const char* style;
  } tools[] = {{"rtop", "render_render_top"}, {"rup", "render_render_up"}, {"rdown", "render_render_down"},
               {"rbottom", "render_render_bottom"}, {nullptr, nullptr}, {"tcut", "render_track_cut"},
               {"tcopy", "render_track_copy"}, {"tpaste", "render_track_paste"}, {nullptr, nullptr}};
  for (const auto& t : tools) {
    // An entry without a key stands for a separator in the row.
    if (!t.key) {
      if (!add_separator_button(g, r6)) return K_FAIL;
      continue;
    }
    if (!EditorButton(g, r6, t.key, t.style, false)) return K_FAIL;
  }
  gadget* depth = r6->AddToggleFor(g, vees_class_record(), "ds");
  if (!depth) return K_FAIL;
  depth->SetStyleName("td_depthswitch");
  depth->SetPeer(this);
  named["ds"] = depth;
  if (!add_separator_button(g, r6) || AddInputFlagToggles(g, r6) != K_OK || AddDrawFlagToggles(g, r6) != K_OK)
    return K_FAIL;

  // The handlers.
  own.Add(GetTitleChangeButton(), [this](gui* gg, object*) {
    kstring text;
    if (stringbox* box = GetTitleEditBox()) box->GetText(&text);
    // Trimmed, so a title of blanks alone stores an empty label.
    text.Trim();
    timevanda* item = GetTrackItem();
    const auto label = [&] { return item->SetMemberString("tracklabel", text.GetText()); };  // a string: no member form
    (void)edit_project(editor, gg, item, label);  // noticed when made
    return true;
  });
  own.Add(expaud, [this](gui* gg, object*) {
    timevanda* item = GetTrackItem();
    // Returning false leaves the press to the panel's own input, which Input tries next.
    if (!item->HasAudio()) return false;
    if (ItemHasAudio()) {
      // The edit lives in this inner block, so it has ended before the page asks for the redraw.
      project_edit edit(editor);
      item->SetMuteAudio(!item->IsAudioMuted());
    }
    editor->Redraw(gg);  // the sound changes no frame: drawn again without a render
    return true;
  });
  own.Add(expvid, [this](gui* gg, object*) {
    timevanda* item = GetTrackItem();
    if (!item->HasVideo()) return false;
    // Goes through edit_project, unlike the sound above, since muting the picture changes the
    // frame.
    if (ItemHasVideo()) {
      (void)edit_project(editor, gg, item, [&] {  // noticed when made
        item->SetMuteVideo(!item->IsVideoMuted());
        return K_OK;
      });
    }
    return true;
  });
  own.Add(Part("update"), [this](gui* gg, object*) { return UpdateSize(gg, false); });
  own.Add(Part("sad"), [this](gui* gg, object*) { return UpdateSize(gg, true); });
  own.Add(depth, [this, depth](gui* gg, object*) {
    timevanda* item = GetTrackItem();
    // Exclusive or flips the depth bit and leaves the others: 0x101 becomes 0x001, and 0x001
    // becomes 0x101.
    const int32_t flags = item->GetMemberInt("tsflags", 0) ^ kDepthBit;
    (void)edit_member(editor, gg, item, {"tsflags", flags, member_kind::int_member});  // noticed when made
    if (auto* t = dynamic_cast<toggle*>(depth)) t->SetState((flags & kDepthBit) != 0);
    return true;
  });
  // The numbers 0 to 3 are the cases of the switch in Reorder: first, up, down, last.
  own.Add(Part("rtop"), [this](gui* gg, object*) { return Reorder(gg, 0); });
  own.Add(Part("rup"), [this](gui* gg, object*) { return Reorder(gg, 1); });
  own.Add(Part("rdown"), [this](gui* gg, object*) { return Reorder(gg, 2); });
  own.Add(Part("rbottom"), [this](gui* gg, object*) { return Reorder(gg, 3); });
  own.Add(Part("tcut"), [this](gui* gg, object*) {
    editoritem* current = editor->GetCurrentItem();
    // The removal the cut makes is noticed when made; a cut that fails leaves the item and the
    // clipboard as they were, and the page as it is.
    if (!current->IsProjectItem()) (void)current->Cut(gg);
    return true;
  });
  own.Add(Part("tcopy"), [this](gui* gg, object*) {
    // Copying edits nothing in the project, so no notice follows and the page marks itself for
    // drawing.
    editor->GetCurrentItem()->Copy(gg);
    Invalidate(gg);
    return true;
  });
  own.Add(Part("tpaste"), [this](gui* gg, object*) {
    (void)editor->GetCurrentItem()->Paste(gg);  // noticed when made
    return true;
  });
  // Until an item is bound the size boxes sit on the dummy member and take no input, and the time
  // boxes show their resting values.
  SetWidthObject(nullptr, true);
  SetHeightObject(nullptr, true);
  SetPositionObject(nullptr, true);
  SetLengthObject(nullptr, true);
  return K_OK;
}

// ---- the boxes' objects -------------------------------------------------------------------------------

void TimevandaProps::SetSizeObject(gadget* box, object* member, bool read_only) {
  // With no member the box moves to the dummy and turns read-only whatever the caller asked, so
  // typing cannot reach the member it edited before.
  if (!box) return;
  if (member) {
    box->SetPeer(member);
    box->SetFlags(FBIT_READONLY, read_only);
  } else {
    box->SetPeer(GetMember("dummy"));
    box->SetFlags(FBIT_READONLY, true);
  }
}

void TimevandaProps::SetWidthObject(object* member, bool read_only) { SetSizeObject(Part("prjwbox"), member, read_only); }
void TimevandaProps::SetHeightObject(object* member, bool read_only) {
  SetSizeObject(Part("prjhbox"), member, read_only);
}

// Without a time the box shows 0 and its read-only flag stays as it was.
void TimevandaProps::SetPositionObject(object* time, bool read_only) {
  if (!position_box) return;
  if (time) {
    position_box->ShowObjectTime(time);
    position_box->SetFlags(FBIT_READONLY, read_only);
  } else {
    position_box->SetTime(0);
  }
}

void TimevandaProps::SetLengthObject(object* time, bool read_only) {
  if (!length_box) return;
  if (time) {
    length_box->ShowObjectTime(time);
    length_box->SetFlags(FBIT_READONLY, read_only);
  } else {
    // One second is the shortest length the page accepts, so the empty state shows a length that
    // could be real.
    length_box->SetTime(kOneSecond);
  }
}

// ---- binding and layout -------------------------------------------------------------------------------

kresult TimevandaProps::BindItem(viewedititem* strip) {
  // Layout comes through here at each pass. Binding the same strip again would clear sizes_read
  // and write the stored size over a number the user is still typing.
  if (strip && strip == bound_strip && GetItem() == strip) return K_OK;
  // Cleared before the base binds, so after a failure the next call tries again instead of taking
  // the short way out.
  bound_strip = nullptr;
  if (base::BindItem(strip) != K_OK) return K_FAIL;
  bound_strip = strip;
  timevanda* item = GetTrackItem();
  set_enabled(change_row, true);
  // Shown again first, because a mixer bound earlier may have hidden the row.
  set_shown(change_row, true);
  SetItemIsMixer(item->IsType("MediaMixer"));
  if (ItemIsMixer()) set_shown(change_row, false);
  // The boxes edit copies of the item's size: typing changes nothing of the project until "update" or
  // "sad" commits the copies.
  SetWidthObject(width_copy.member, ItemHasVideoReader());
  SetHeightObject(height_copy.member, ItemHasVideoReader());
  for (const char* name : {"update", "sad"}) {
    set_enabled(Part(name), !ItemHasVideoReader());
    set_shown(Part(name), !ItemHasVideoReader());
  }
  // Makes ReadSize fill both boxes for the new item, even if its numbers equal those of the one
  // before.
  sizes_read = false;
  ReadItem();
  return K_OK;
}

void TimevandaProps::ReadSize(timevanda* item, const char* member, gadget* box, int32_t* read) {
  // The stored number, read without writing it (a notice may come while a job renders the item).
  const auto now = static_cast<int32_t>(cached_int64(item->GetMember(member), 0));
  // Writes the box only when the stored number has changed since the last read. With 720 stored
  // and 640 typed, a notice about the title finds 720 again and leaves the 640 alone; a stored
  // change to 800 replaces it.
  if (sizes_read && now == *read) return;
  *read = now;
  if (auto* b = dynamic_cast<stringbox*>(box)) b->SetBoxText(std::to_string(now).c_str());
}

void TimevandaProps::ReadItem() {
  timevanda* item = GetTrackItem();
  if (!item) return;
  timevanda_member_cache cache;
  item->GetMemberCache(&cache);
  SetPositionObject(cache.mix_point, true);
  SetLengthObject(cache.content_length, true);
  ReadSize(item, "Width", Part("prjwbox"), &read_width);
  ReadSize(item, "Height", Part("prjhbox"), &read_height);
  // Set only after both reads. Set between them, the height would be compared with the number left
  // from the former item and might not be written.
  sizes_read = true;
  Invalidate(GetGui());
}

kresult TimevandaProps::Layout(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  // Brings the page to the current strip before any part is filled; without one the bind fails and
  // the parts are set for an empty page.
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  // Starts with these parts disabled and enables them again below as the item allows, so nothing
  // stays usable from the item shown before.
  for (const char* name : {"expvid", "dims", "width", "height", "prjwbox", "prjhbox", "fps", "expfpsbox", "expaud",
                           "channels", "channelsbox", "tcut", "tcopy", "tpaste"})
    set_enabled(Part(name), false);
  for (const char* name : {"expvid", "expaud"})
    if (auto* t = dynamic_cast<toggle*>(Part(name))) t->SetState(false);
  timevanda* item = GetTrackItem();
  if (item) {
    kstring label, file;
    if (stringbox* title = GetTitleEditBox()) {
      get_track_label(item, &label);
      title->SetBoxText(label.HasText() ? label.GetText() : " ");
    }
    item->GetMemberString("digfilename", &file, "");
    file.Trim();
    // A file that was not found is named as missing: the clip shows and sounds nothing.
    viewedititem* strip = GetItem();
    if (file.HasText() && strip && strip->GetEditorItem() && strip->GetEditorItem()->IsMediaMissing()) {
      // This local string hides the page's map of the same name inside the block.
      kstring named(missing_file_text());
      named.Append(" ");
      named.Append(file.GetText());
      file.SetText(named.GetText());
    }
    if (auto* box = dynamic_cast<stringbox*>(Part("trackfilename"))) box->SetBoxText(file.HasText() ? file.GetText() : " ");
    if (ItemHasVideo()) {
      for (const char* name : {"expvid", "dims", "width", "height", "prjwbox", "prjhbox", "fps"}) set_enabled(Part(name), true);
      auto* fps = dynamic_cast<stringbox*>(Part("expfpsbox"));
      // The rate box is missing from the list enabled above: a mixer has no single rate, so it
      // shows the "na" text in a disabled box, and other items enable it below.
      if (fps && ItemIsMixer()) {
        fps->SetBoxText(mmeditor_source_text("na"));
        fps->SetHelpText(mmeditor_text("na"));
      } else if (fps) {
        double rate = 0;
        // A rate that cannot be read, or is not finite, shows as 0.
        if (item->GetMediaFrameRate(&rate) != K_OK || !std::isfinite(rate)) rate = 0;
        char text[64];
        // Six significant digits without trailing zeros: 25 shows as 25 and 23.976024 as 23.976.
        std::snprintf(text, sizeof text, "%g", rate);
        fps->SetBoxText(text);
        fps->SetHelpText("");
        fps->SetEnabled(true);
      }
      // The toggle means that the picture is on, so it is the reverse of the mute flag.
      if (auto* t = dynamic_cast<toggle*>(Part("expvid"))) t->SetState(!item->IsVideoMuted());
    }
    // A mixer gets its sound parts even when no sound was found in it.
    if (ItemHasAudio() || ItemIsMixer()) {
      for (const char* name : {"expaud", "channels", "channelsbox"}) set_enabled(Part(name), true);
      if (auto* t = dynamic_cast<toggle*>(Part("expaud"))) t->SetState(!item->IsAudioMuted());
    }
    if (auto* t = dynamic_cast<toggle*>(Part("ds"))) t->SetState((item->GetMemberInt("tsflags", 0) & kDepthBit) != 0);
    // Cut, copy and paste act on the editor's current item, so they stay disabled while the page
    // shows another one.
    if (BoundHere()) {
      editoritem* current = editor->GetCurrentItem();
      editorview* view = current->GetEditorView();
      set_enabled(Part("tcut"), !current->IsProjectItem());
      // Paste needs a view that holds something in its clipboard; the project item can be copied
      // but not cut.
      set_enabled(Part("tpaste"), view && view->Clipboard().HasText());
      set_enabled(Part("tcopy"), true);
    }
  }
  UpdateFlagToggles(g);
  return base::Layout(g);
}

// ---- input --------------------------------------------------------------------------------------------

bool TimevandaProps::BoundHere() {
  // The editor's selection can move on before the page is laid out again. Comparing both the item
  // and the strip keeps a press from acting on something other than what is shown. A true result
  // also means that the editor and its current item exist.
  editoritem* current = editor ? editor->GetCurrentItem() : nullptr;
  timevanda* item = GetTrackItem();
  return current && item && current->GetItemObject() == item && editor->GetCurrentStrip() == GetItem();
}

bool TimevandaProps::TimeArithmetic(gui* g, char op) {
  kstring text, which;
  if (auto* box = dynamic_cast<stringbox*>(Part("var_change"))) box->GetText(&text);
  if (dimension_choice) dimension_choice->GetChoice(&which);
  text.Trim();
  which.Trim();
  // An empty entry is not taken, so Input offers the press to the panel next.
  if (!text.HasText() || !which.HasText()) return false;
  timevanda* item = GetTrackItem();
  // The steps below are chained: the extent must be readable, then the typed number, then the
  // change acceptable. The first that fails leaves the project alone, yet the press still counts
  // as taken.
  ticks offset = 0, length = 0, start = 0;
  double v = 0;
  const char* member = nullptr;
  int64_t value = 0;
  // Only this thread changes the project: the extent read here is the one the edit replaces.
  if (item->GetTimeExtent(&offset, &length, &start) == K_OK && varmath::read_change(text.GetText(), &v) &&
      props_time_change(which.GetText(), op, v, start, length, item->GetMemberLong("MixPoint", 0), &member, &value))
    (void)edit_member(editor, g, item, {member, value});  // noticed when made
  return true;
}

bool TimevandaProps::UpdateSize(gui* g, bool as_default) {
  timevanda* item = GetTrackItem();
  if (!item->HasVideo()) return false;
  gadget* wbox = Part("prjwbox");
  gadget* hbox = Part("prjhbox");
  auto* wpeer = wbox ? dynamic_cast<num*>(wbox->GetMember("Peer")) : nullptr;
  auto* hpeer = hbox ? dynamic_cast<num*>(hbox->GetMember("Peer")) : nullptr;
  // The peers are numbers only while the boxes stand on the copies. On the dummy, which is a
  // string, the cast gives null and nothing is stored.
  if (!wpeer || !hpeer || !wpeer->IsType("int") || !hpeer->IsType("int")) return true;
  // Rounded here and not while typing, so the user can enter any digits first.
  const int32_t w = props_frame_side(wpeer->GetInt64());
  const int32_t h = props_frame_side(hpeer->GetInt64());
  // The order matters, because the edit takes a count from the front: "update" passes the first
  // two, and "sad" passes all four and so sets the defaults as well.
  const member_value sizes[] = {{"Width", w, member_kind::int_member},
                                {"Height", h, member_kind::int_member},
                                {"DefaultWidth", w, member_kind::int_member},
                                {"DefaultHeight", h, member_kind::int_member}};
  // Noticed when made (the notice reads the item into the boxes); refused, the item is as it was and
  // the boxes keep what was typed.
  if (edit_members(editor, g, item, std::span<const member_value>(sizes, as_default ? 4 : 2)) != K_OK) return true;
  // Shows the rounded sizes. With 720 stored and 721 typed the stored number does not change, so
  // ReadSize would leave 721 standing; this puts 720 back.
  for (gadget* box : {wbox, hbox})
    if (auto* b = dynamic_cast<stringbox*>(box)) b->SetBoxText(std::to_string(box == wbox ? w : h).c_str());
  // Remembered as read, so the next ReadSize compares with what was just stored.
  read_width = w;
  read_height = h;
  return true;
}

bool TimevandaProps::Reorder(gui* g, int which) {
  editoritem* current = editor->GetCurrentItem();
  (void)edit_project(editor, g, current->GetItemObject(), [&] {  // noticed when made
    kresult moved = K_FAIL;
    switch (which) {
      case 0: moved = current->MoveToFirst(); break;
      case 1: moved = current->MoveUp(); break;
      case 2: moved = current->MoveDown(); break;
      default: moved = current->MoveToLast(); break;
    }
    // The children are brought into line only after a real move. Returning the result lets
    // edit_project tell a move from a refusal, for instance of an item that could not go further.
    if (moved == K_OK) current->SyncChildOrder();
    return moved;
  });
  return true;
}

object* TimevandaProps::Input(object* sender) {
  // During a job the press is reported as taken and changes nothing.
  if (JobRunning()) return sender;
  gui* g = GetGui();
  // The handlers rely on this test; a press that fails it gets only the plain gadget treatment.
  if (!g || !sender || !GetTrackItem() || !BoundHere()) return gadget::Input(sender);
  bool taken = false;
  // A handler that returns false has declined the press, which then goes on to the panel's shared
  // buttons and last to the gadget.
  if (own.Run(g, sender, &taken) && taken) return sender;
  if (OnPanelInput(sender) == K_OK) return sender;
  return gadget::Input(sender);
}

// ---- registration -------------------------------------------------------------------------------------

object* timevandaprops_factory() { return new (std::nothrow) TimevandaProps(); }

kresult register_timevandaprops_class() {
  // OnAttach makes the size boxes by this name, so the class must be registered before a page is
  // attached.
  if (!register_class("propsizebox", "stringbox", [] { return static_cast<object*>(new (std::nothrow) props_sizebox()); }))
    return K_FAIL;
  a_class* c = register_class("TimevandaProps", "trackpanel", timevandaprops_factory);
  if (!c) return K_FAIL;
  // A string on purpose of UpdateSize's test: a box resting on it is no "int" and cannot be
  // committed as a size.
  c->AddProperty("string", "dummy", 0, nullptr, false, false, false);
  c->SetText("translation", "properties");
  return K_OK;
}
