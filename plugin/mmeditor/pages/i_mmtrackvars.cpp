// mmtrackvars: the variable page.
#include "plugin/mmeditor/pages/i_mmtrackvars.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_button.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "plugin/mmeditor/timeline/separator_button.h"
#include "sos/ktext/kresult.h"

namespace {

// Gives "" for a null object or one without a class, so the result can be passed on as a class
// name without a null test.
const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

// The parts a float variable needs and a text variable hides.
constexpr const char* kFloatParts[] = {"plus",       "minus",      "mul",        "div",          "var_setmin",
                                       "var_setmax", "var_adjup",  "var_adjdown", "esc_minmax",  "esc_mindft",
                                       "esc_dftmax", "env_invert", "envplus",    "envminus",     "envmul",
                                       "envdiv",     "align_botmin", "align_botdft", "align_topdft", "align_topmax"};
// Layout enables these only when the variable has keys in the selected range. "env_paste" is not
// among them, as it depends on the clipboard's keys and not on the variable's.
constexpr const char* kFloatEnvelopeParts[] = {"env_cut",    "env_copy",   "envequal",   "envplus",
                                               "envminus",   "envmul",     "envdiv",     "esc_minmax",
                                               "esc_mindft", "esc_dftmax", "env_invert", "align_botmin",
                                               "align_botdft", "align_topdft", "align_topmax"};

// A null part is skipped, here and in set_shown, so the name tables can be run through Part
// without testing each result.
void set_enabled(gadget* part, bool on) {
  if (part) part->SetEnabled(on);
}

void set_shown(gadget* part, bool on) {
  if (!part) return;
  if (on) part->Show();
  else part->Hide();
}

}  // namespace

mmtrackvars::~mmtrackvars() = default;

// The lookup uses find and not the index operator, so asking for an unknown name gives null and
// adds no empty entry to the map.
gadget* mmtrackvars::Part(const char* name) const {
  if (!name) return nullptr;
  auto it = named.find(name);
  return it == named.end() ? nullptr : it->second;
}

// ---- building -----------------------------------------------------------------------------------------

gadget* mmtrackvars::Button(gui* g, gadget* row, const char* name, const char* caption, const char* style,
                            int32_t pattern) {
  // A missing row gives a null button, so OnAttach needs to test only the button to notice that
  // either could not be made.
  gadget* b = row ? row->AddButton(g, name, caption) : nullptr;
  if (!b) return nullptr;
  b->SetStyleName(style);
  b->SetPeer(this);
  // Pattern 0 leaves the button as AddButton made it; the arithmetic buttons pass 0 and show their
  // caption.
  if (pattern > 0)
    if (auto* p = dynamic_cast<button*>(b)) p->SetPattern(pattern);
  named[name] = b;
  return b;
}

gadget* mmtrackvars::EditorButton(gui* g, gadget* row, const char* key, const char* style, int32_t pattern) {
  // Unlike Button, this leaves the making to MakeEditorButton. The key serves both as its argument
  // and as the name under which Part finds the button later.
  gadget* b = MakeEditorButton(g, row, key, false, pattern, nullptr);
  if (!b) return nullptr;
  b->SetStyleName(style);
  named[key] = b;
  return b;
}

stringbox* mmtrackvars::Box(gui* g, gadget* row, const char* name, const char* style, bool read_only) {
  // The cast gives null when the row returns something other than a string box. Such a part is not
  // entered in the map, and OnAttach fails.
  auto* b = row ? dynamic_cast<stringbox*>(row->AddStringBox(g, "string", name, " ", read_only)) : nullptr;
  if (!b) return nullptr;
  b->SetStyleName(style);
  b->SetBoxText("");
  named[name] = b;
  return b;
}

kresult mmtrackvars::OnAttach(gui* g) {
  SetVertical(true);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // Both tables hold pointers to parts of an earlier build, so they are emptied before new parts
  // are entered.
  named.clear();
  own.Clear();
  a_class* editor_class = find_class("mmeditor");
  // Each row takes the next item number when it is called, so the calls below must stay in the
  // order the rows are to have.
  auto row = [&](const char* style) {
    gadget* r = AddRow(g, NextItemNumber());
    if (r) r->SetStyleName(style);
    return r;
  };
  // 1: the name; 2: the description.
  gadget* r1 = row("ttf_row_name");
  name_box = Box(g, r1, "var_name", "ttf_var_name", true);
  gadget* r2 = row("ttf_row_desc");
  desc_box = Box(g, r2, "var_desc", "ttf_var_desc", true);
  if (!name_box || !desc_box) return K_FAIL;

  // 3: the interpolator and the range.
  minmax_row = row("ttf_row_mmd");
  if (!minmax_row || AddTweenerChoice(g, minmax_row) != K_OK) return K_FAIL;
  min_box = Box(g, minmax_row, "min", "ttf_text_min", true);
  max_box = Box(g, minmax_row, "max", "ttf_text_max", true);
  dft_box = Box(g, minmax_row, "dft", "ttf_text_dft", true);
  if (!min_box || !max_box || !dft_box) return K_FAIL;

  // 4: the change and the value.
  gadget* r4 = row("ttf_row_change");
  if (!r4) return K_FAIL;
  // The two labels use the same keys as the change and value boxes but are not entered in the part
  // map, so Part("var_change") and Part("var_value") give the boxes.
  for (const char* key : {"var_value", "var_change"}) {
    auto* label = dynamic_cast<stringbox*>(r4->AddNumberedStringBox(g, NextItemNumber(), "string", mmeditor_source_text(key), true));
    if (!label) return K_FAIL;
    label->SetStyleName("ttf_valcur");
    label->SetBoxText(mmeditor_source_text(key));
    label->SetHelpText(editor_class ? class_text(editor_class, key) : "");
  }
  change_box = Box(g, r4, "var_change", "ttf_var_change", false);
  if (!change_box) return K_FAIL;
  change_box->SetRedrawRoot(r4);
  if (!EditorButton(g, r4, "browse", "ttf_browse", 0)) return K_FAIL;
  struct op_button {
    const char* name;
    const char* caption;
    const char* style;
  };
  // These five act on the value at the current time, while the "env" five after the value box act
  // on the keys of the selected range. EnterParts looks them up by these names, so a rename must
  // be made in both places.
  for (const op_button& b : {op_button{"plus", "+", "ttf_plus"}, op_button{"minus", "-", "ttf_minus"},
                             op_button{"mul", "*", "ttf_mul"}, op_button{"div", "/", "ttf_div"},
                             op_button{"equal", "=", "ttf_equal"}})
    if (!Button(g, r4, b.name, b.caption, b.style, 0)) return K_FAIL;
  value_box = Box(g, r4, "var_value", "ttf_var_value", true);
  if (!value_box) return K_FAIL;
  value_box->SetBoxText("0.000");
  for (const op_button& b : {op_button{"envplus", "+", "env_plus"}, op_button{"envminus", "-", "env_minus"},
                             op_button{"envmul", "*", "env_mul"}, op_button{"envdiv", "/", "env_div"},
                             op_button{"envequal", "=", "env_equal"}})
    if (!Button(g, r4, b.name, b.caption, b.style, 0)) return K_FAIL;
  if (!add_separator_button(g, r4)) return K_FAIL;
  if (!EditorButton(g, r4, "align_botmin", "ttf_align_botmin", pattern_down_bar) ||
      !EditorButton(g, r4, "align_botdft", "ttf_align_botdft", pattern_down) ||
      !EditorButton(g, r4, "align_topdft", "ttf_align_topdft", pattern_up) ||
      !EditorButton(g, r4, "align_topmax", "ttf_align_topmax", pattern_up_bar))
    return K_FAIL;

  // 5: the tools.
  gadget* r5 = row("ttf_row_tool");
  if (!r5 || AddKeyNavButtons(g, r5) != K_OK || !add_separator_button(g, r5)) return K_FAIL;
  // The chain adds the parts from left to right and stops at the first failure. Its order is
  // therefore the order in the row, with the set-default button between the two adjusting ones.
  if (!EditorButton(g, r5, "var_setmin", "ttf_var_setmin", pattern_down_bar) ||
      !EditorButton(g, r5, "var_adjdown", "ttf_var_adjdown", pattern_down) || AddSetDefaultButton(g, r5) != K_OK ||
      !EditorButton(g, r5, "var_adjup", "ttf_var_adjup", pattern_up) ||
      !EditorButton(g, r5, "var_setmax", "ttf_var_setmax", pattern_up_bar) || !add_separator_button(g, r5) ||
      AddKeyButtons(g, r5) != K_OK || !add_separator_button(g, r5) || AddClipboardButtons(g, r5) != K_OK ||
      !add_separator_button(g, r5))
    return K_FAIL;
  if (!EditorButton(g, r5, "env_cut", "ttf_env_cut", pattern_cut) ||
      !EditorButton(g, r5, "env_copy", "ttf_env_copy", pattern_up) ||
      !EditorButton(g, r5, "env_paste", "ttf_env_paste", pattern_down) || !add_separator_button(g, r5) ||
      !EditorButton(g, r5, "esc_minmax", "ttf_esc_minmax", pattern_left) ||
      !EditorButton(g, r5, "esc_mindft", "ttf_esc_mindft", pattern_down) ||
      !EditorButton(g, r5, "esc_dftmax", "ttf_esc_dftmax", pattern_up) ||
      !EditorButton(g, r5, "env_invert", "ttf_env_invert", pattern_right))
    return K_FAIL;
  // The trackpanel's helpers made these parts and did not enter them in this page's map. Entering
  // them here lets Part find them by name like the others.
  named["var_keyprev"] = GetKeyPrevButton();
  named["var_keynext"] = GetKeyNextButton();
  named["var_setdft"] = GetSetDefaultButton();
  named["var_keyadd"] = GetKeyAddButton();
  named["var_keydel"] = GetKeyDelButton();
  named["var_cut"] = GetCutButton();
  named["var_copy"] = GetCopyButton();
  named["var_paste"] = GetPasteButton();
  // This has to come last: it binds handlers to the parts found by name, and a part not yet
  // entered would be looked up as null.
  EnterParts();
  return K_OK;
}

// ---- the selected variable ----------------------------------------------------------------------------

kresult mmtrackvars::ShowVariableInfo(object* variable) {
  // The name shown is the raw "Text" member of the class's translation entry; the description is
  // what class_text makes of the same entry. With no class, no entry or an empty text, both boxes
  // show "?".
  a_class* cls = variable ? variable->GetClass() : nullptr;
  object* entry = cls ? cls->GetText("translation") : nullptr;
  kstring source;
  if (entry) entry->GetMemberString("Text", &source, "");
  if (!entry || !source.HasText()) {
    if (name_box) name_box->SetBoxText("?");
    if (desc_box) desc_box->SetBoxText("?");
    return K_FAIL;
  }
  if (name_box) name_box->SetBoxText(source.GetText());
  if (desc_box) desc_box->SetBoxText(class_text(cls, "translation"));
  return K_OK;
}

// The variable is found anew from the strip on each call, and the member is cleared first, so a
// failure never leaves an older variable behind. K_OK also promises that float_variable casts to
// i_float, which the operations below use without testing.
kresult mmtrackvars::SelectFloat() {
  float_variable = nullptr;
  viewedititem* strip = GetItem();
  object* v = strip ? strip->GetVariable() : nullptr;
  if (!v || !v->GetClass() || !v->IsType("floatmmd") || !dynamic_cast<i_float*>(v)) return K_FAIL;
  float_variable = v;
  // The name and description are rewritten only when another variable comes up. SelectString
  // shares shown_variable, so a change between a number and a text is noticed too.
  if (shown_variable != v) {
    shown_variable = v;
    ShowVariableInfo(v);
  }
  return K_OK;
}

// The counterpart of SelectFloat for text variables. It leaves float_variable alone, so callers
// try SelectFloat first, and that call clears it when the variable is no number.
kresult mmtrackvars::SelectString() {
  string_variable = nullptr;
  viewedititem* strip = GetItem();
  object* v = strip ? strip->GetVariable() : nullptr;
  // The cast to primitive is tested here because Layout counts the keys through the same cast
  // without a test of its own.
  if (!v || !v->GetClass() || !v->IsType("string") || !dynamic_cast<primitive*>(v)) return K_FAIL;
  string_variable = v;
  if (shown_variable != v) {
    shown_variable = v;
    ShowVariableInfo(v);
  }
  return K_OK;
}

// This sets the enabled state for the page as a whole. BindItem ends with it, so Layout must set
// single parts after the base layout, which binds again.
void mmtrackvars::UpdateEnabled(gui* g) {
  const bool on = SelectFloat() == K_OK || SelectString() == K_OK;
  SetEnabledRecursive(on);
  Invalidate(g);
}

// It reads string_variable as it stands, so SelectString must have succeeded just before. A plain
// text variable gets no browse button; only a "localfile" does, and only where the GUI has a file
// dialog.
bool mmtrackvars::BrowseOffered(gui* g) {
  return g && string_variable && g->HasOpenFileDialog() && string_variable->IsType("localfile");
}

// Fills the page from the strip: first the trackpanel's binding, then the boxes for a number or a
// text, and the enabled state last. Without a GUI it fails even when the base binding succeeded.
kresult mmtrackvars::BindItem(viewedititem* strip) {
  gui* g = GetGui();
  if (base::BindItem(strip) != K_OK || !g) return K_FAIL;
  // The button starts hidden because an earlier file variable may have left it shown; only the
  // text branch below brings it back.
  gadget* browse = Part("browse");
  set_shown(browse, false);
  set_enabled(browse, false);
  const ticks t = strip->GetContentTimeNow();
  // A value at a time is evaluated into the variable, as a render evaluates it: under the render lock,
  // so that a job rendering the item meanwhile (the page is bound whenever it is shown) reads its own.
  mutex* tree = editor ? &editor->RenderLock() : nullptr;
  // A number is tried first. string_variable is then cleared, since SelectString does not run on
  // this path and would leave an earlier text variable in place.
  if (SelectFloat() == K_OK) {
    string_variable = nullptr;
    auto* v = dynamic_cast<i_float*>(float_variable);
    double value = 0;
    {
      // The lock covers only the evaluation; the boxes are written after its release, so a render
      // does not wait for them.
      scopedlock hold(tree);
      value = v->GetValueAt(t);
    }
    // The size bounds what snprintf writes, so a very large number is cut to 95 characters. A
    // value of 0.5 is shown as "( 0.50000  )".
    char text[96];
    std::snprintf(text, sizeof text, "( %5.5f  )", value);
    if (value_box) value_box->SetBoxText(text);
    // The %g format drops trailing zeros, so a maximum of 100.0 reads "max=100" and a default of
    // 0.25 reads "dft=0.25".
    const struct {
      stringbox* box;
      const char* format;
      double value;
    } limits[] = {{min_box, "min=%g", v->GetMinimum()}, {max_box, "max=%g", v->GetMaximum()},
                  {dft_box, "dft=%g", v->GetDefault()}};
    for (const auto& l : limits) {
      std::snprintf(text, sizeof text, l.format, l.value);
      if (l.box) l.box->SetBoxText(text);
    }
    if (choice_tweener* c = GetTweenerChoice()) {
      c->Fill(float_variable->GetClass(), float_variable);
      c->SetEnabled(true);
    }
    set_shown(minmax_row, true);
  } else {
    // A text variable, or none, has no range and no interpolator, so the limits are emptied and
    // their whole row is hidden.
    for (stringbox* b : {min_box, max_box, dft_box})
      if (b) b->SetBoxText("");
    set_enabled(GetTweenerChoice(), false);
    set_shown(minmax_row, false);
    timevanda* item = GetTrackItem();
    kstring text;
    // It stays K_FAIL when there is no text variable or no track item, and the value box is then
    // emptied below.
    kresult read = K_FAIL;
    if (SelectString() == K_OK && item) {
      scopedlock hold(tree);
      read = item->GetTextAt(t, class_name_of(string_variable), &text);
    }
    if (read == K_OK) {
      // The brackets tell an empty text from none: an empty one is shown as "()", while a failed
      // read leaves the box blank.
      std::string shown = std::string("(") + text.GetText() + ")";
      if (value_box) value_box->SetBoxText(shown.c_str());
      const bool offered = BrowseOffered(g);
      set_shown(browse, offered);
      set_enabled(browse, offered);
    } else if (value_box) {
      value_box->SetBoxText("");
    }
  }
  UpdateEnabled(g);
  return K_OK;
}

// ---- layout -------------------------------------------------------------------------------------------

bool mmtrackvars::TimelineSpan(ticks* from, ticks* to) {
  // The selection in time-line time. On false the two values must not be used; callers then pass
  // null for both ends.
  VEES* line = GetSelectionStrip();
  return line && line->GetValidSelection(from, to) == K_OK;
}

// The same selection in the item's own time, in which the variable's keys are kept. The clipboard
// envelopes need TimelineSpan instead, and mixing the two would pick the wrong keys by the item's
// offset.
bool mmtrackvars::ContentRange(ticks* from, ticks* to) {
  timevanda* item = GetTrackItem();
  if (!item || !TimelineSpan(from, to)) return false;
  *from = item->ToContentTime(*from);
  *to = item->ToContentTime(*to);
  return true;
}

kresult mmtrackvars::Layout(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  VEES* line = editor ? editor->GetSelectionStrip() : nullptr;
  if (!line || !editor->GetCurrentStrip()) {
    const kresult r = base::Layout(g);
    // Nothing to edit: the page says so.
    UpdateEnabled(g);
    return r;
  }
  gadget* browse = Part("browse");
  // Browse is hidden before the base layout so that one left from an earlier variable does not
  // stay. The binding inside that layout, and the text branch below, show it again when it is
  // offered.
  set_shown(browse, false);
  set_enabled(browse, false);
  // The trackpanel's layout binds again (and selects the variable anew).
  const kresult r = base::Layout(g);
  const bool is_float = SelectFloat() == K_OK;
  const bool is_string = !is_float && SelectString() == K_OK;
  // Showing goes by the kind of variable and enabling, further down, by the keys. A number without
  // keys in the range therefore keeps its envelope buttons in view but disabled.
  for (const char* name : kFloatParts) set_shown(Part(name), is_float);
  set_shown(minmax_row, is_float);
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  const ticks* lo = ranged ? &from : nullptr;
  const ticks* hi = ranged ? &to : nullptr;
  // The clipboard envelopes are kept in time-line time.
  ticks span_from = 0, span_to = 0;
  const bool spanned = TimelineSpan(&span_from, &span_to);
  // This counts with the time-line span, not with lo and hi, which are in item time. A clipboard
  // member that is missing or is no primitive counts as having no keys.
  auto clip_has_keys = [&](const char* member) {
    auto* clip = dynamic_cast<primitive*>(line->GetMember(member));
    return clip && clip->CountKeys(spanned ? &span_from : nullptr, spanned ? &span_to : nullptr) > 0;
  };
  // All are switched off first, so a strip whose variable is neither a number nor a text leaves
  // them off.
  for (const char* name : kFloatEnvelopeParts) set_enabled(Part(name), false);
  set_enabled(Part("env_paste"), false);
  if (is_float) {
    const bool keys = dynamic_cast<primitive*>(float_variable)->CountKeys(lo, hi) > 0;
    for (const char* name : kFloatEnvelopeParts) set_enabled(Part(name), keys);
    set_enabled(Part("env_paste"), clip_has_keys("EnvelopeClipBoard"));
  } else if (is_string) {
    const bool keys = dynamic_cast<primitive*>(string_variable)->CountKeys(lo, hi) > 0;
    for (const char* name : {"env_cut", "env_copy", "envequal"}) set_enabled(Part(name), keys);
    set_enabled(Part("env_paste"), clip_has_keys("StrilopeClipBoard"));
    const bool offered = BrowseOffered(g);
    set_shown(browse, offered);
    set_enabled(browse, offered);
  }
  return r;
}

// ---- events and parts ---------------------------------------------------------------------------------

kresult mmtrackvars::OnEvent(gui* g, guievent_record* event) {
  // While a job runs, events are reported as handled and go no further, so neither this page nor
  // the trackpanel acts on them.
  if (JobRunning()) return K_OK;
  // Only key and character events are offered to the number variable first. One that OnVariableKey
  // does not take goes on to the trackpanel, as do all other events. SelectFloat runs here so that
  // float_variable is current for the call.
  if (event && (event->type == GE_KEYBOARD || event->type == GE_ASCII_CHAR) && SelectFloat() == K_OK &&
      OnVariableKey(g, event, float_variable) == K_OK)
    return K_OK;
  return base::OnEvent(g, event);
}

// False means the box is missing or could not be read. An empty box still gives true with an empty
// string, so callers that need some text test for that themselves.
bool mmtrackvars::ChangeText(std::string* out) {
  kstring text;
  if (!change_box || change_box->GetText(&text) != K_OK) return false;
  text.Trim();
  *out = text.GetText();
  return true;
}

// Runs only through the wrappers in EnterParts, which have just selected the number, and after
// Input has found an item; hence neither is tested here. False, for an empty box, leaves the press
// to the gadget, while true means taken, even if nothing changed.
bool mmtrackvars::ValueOp(gui* g, varmath::op o) {
  std::string text;
  double v = 0, result = 0;
  if (!ChangeText(&text) || text.empty()) return false;
  viewedititem* strip = GetItem();
  auto* f = dynamic_cast<i_float*>(float_variable);
  // A text that is no number, or a result that is none, changes nothing.
  if (!varmath::read_change(text.c_str(), &v)) return true;
  const ticks t = strip->GetContentTimeNow();
  // The result is worked out from the value before either call below, since those calls may change
  // what GetValueAt returns.
  if (!varmath::apply(o, f->GetValueAt(t), v, &result)) return true;
  // Keying comes first and the new value second; SetToLimit, Nudge, SetText and Browse keep the
  // same order.
  strip->KeyCurrentValueNamed(g, "");
  strip->SetVariableValueNamed(g, result, "");
  return true;
}

// Works like ValueOp on the typed number, but changes the keys in the selected range instead of
// the value at the current time. Without a selection both bounds are null.
bool mmtrackvars::EnvelopeOp(gui* g, varmath::op o) {
  std::string text;
  double v = 0;
  if (!ChangeText(&text) || text.empty()) return false;
  if (!varmath::read_change(text.c_str(), &v)) return true;
  auto* p = dynamic_cast<primitive*>(float_variable);
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  const ticks* lo = ranged ? &from : nullptr;
  const ticks* hi = ranged ? &to : nullptr;
  double factor = 0;
  // Multiplying and dividing share one scaling call, so the factor is worked out beforehand. If
  // none can be formed, the method ends before any edit begins.
  if ((o == varmath::op::mul || o == varmath::op::div) && !varmath::envelope_factor(o, v, &factor)) return true;
  (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
    // The lambda refers to this method's locals, so it is good only while edit_project has not
    // returned. Subtracting is adding the negative: minus with 3 typed adds -3 to the key values.
    switch (o) {
      case varmath::op::plus: p->AddToKeyValues(v, lo, hi); break;
      case varmath::op::minus: p->AddToKeyValues(-v, lo, hi); break;
      case varmath::op::mul:
      case varmath::op::div: p->ScaleKeyValues(factor, lo, hi); break;
      case varmath::op::equal: p->SetKeyValues(v, lo, hi); break;
    }
    return K_OK;
  });
  return true;
}

// Only the sign of which counts: negative takes the minimum, zero the default and positive the
// maximum.
bool mmtrackvars::SetToLimit(gui* g, int which) {
  auto* f = dynamic_cast<i_float*>(float_variable);
  const double target = which < 0 ? f->GetMinimum() : which > 0 ? f->GetMaximum() : f->GetDefault();
  viewedititem* strip = GetItem();
  strip->KeyCurrentValueNamed(g, "");
  strip->SetVariableValueNamed(g, target, "");
  return true;
}

// EnterParts passes -1.0 or 1.0; how far that moves the variable is left to NudgeVariableNamed.
bool mmtrackvars::Nudge(gui* g, double amount) {
  viewedititem* strip = GetItem();
  strip->KeyCurrentValueNamed(g, "");
  strip->NudgeVariableNamed(g, amount, "");
  return true;
}

// Serves both cut and copy. The clipboard is emptied, filled and shifted to time-line time before
// the variable loses its keys, so the removal cannot affect what was copied.
bool mmtrackvars::EnvelopeCut(gui* g, bool remove) {
  VEES* line = GetSelectionStrip();
  timevanda* item = GetTrackItem();
  auto* clip = line ? dynamic_cast<primitive*>(line->GetMember("EnvelopeClipBoard")) : nullptr;
  auto* p = dynamic_cast<primitive*>(float_variable);
  if (!clip || !item) return true;
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  const ticks* lo = ranged ? &from : nullptr;
  const ticks* hi = ranged ? &to : nullptr;
  // The clipboard holds one envelope: an earlier one would otherwise be moved by this item's origin
  // too.
  clip->RemoveKeys(nullptr, nullptr);
  // A failed copy ends here, before the removal, so a cut does not take away keys that were not
  // copied.
  if (clip->CopyKeysFrom(p, lo, hi) != K_OK) return true;
  // Moves the copied keys from item time to time-line time. With an item origin of 1000, a key at
  // 200 is kept at 1200.
  clip->ShiftKeys(item->ToRootTime(0));
  if (remove) {
    (void)edit_project(editor, g, item, [&] {  // noticed when made
      p->RemoveKeys(lo, hi);
      return K_OK;
    });
  } else {
    // A copy leaves the project's keys as they are, so it needs a redraw but no edit_project.
    Invalidate(g);
    // The bar shows the clipboard envelope at its next drawing.
    if (gadget* bar = line->GetSelectionBar()) bar->Invalidate(g);
  }
  return true;
}

// Replaces the variable's keys in the selected range with the clipboard's keys from the same
// stretch of the time line. Without a clipboard list or an item the press is taken and nothing
// changes.
bool mmtrackvars::EnvelopePaste(gui* g) {
  VEES* line = GetSelectionStrip();
  timevanda* item = GetTrackItem();
  auto* clip = line ? dynamic_cast<primitive*>(line->GetMember("EnvelopeClipBoard")) : nullptr;
  auto* f = dynamic_cast<i_float*>(float_variable);
  timevalues* keys = clip ? clip->GetKeyList() : nullptr;
  if (!keys || !item || !f) return true;
  ticks span_from = 0, span_to = 0;
  const bool spanned = TimelineSpan(&span_from, &span_to);
  const ticks origin = item->ToRootTime(0);
  // The keys to paste, read first: the variable's own list is changed below.
  struct key {
    ticks t;
    double v;
  };
  std::vector<key> pasted;
  {
    // The read lock is held just while the clipboard's keys are gathered, and is released before
    // the edit changes the variable's list.
    keys_lock::reading hold(keys->Keys());
    for (int32_t i = 0; i < keys->GetKeyCount(); i++) {
      timevalue* k = keys->KeyAt(i);
      int64_t t = 0;
      auto* value = k ? dynamic_cast<num*>(k->GetValueObject()) : nullptr;
      // Entries without a readable time or whose value is no number are passed over, so the others
      // can still be pasted.
      if (!k || !value || !k->GetTime(&t)) continue;
      // The span includes its start and excludes its end: from 1000 to 2000, a key at 1000 is
      // pasted and one at 2000 is not.
      if (spanned && (t < span_from || t >= span_to)) continue;
      // Undoes the shift made by EnvelopeCut, using the origin of the item pasted into. A key kept
      // at 1200 lands at 500 in an item whose origin is 700, so it keeps its place on the time
      // line. The subtraction saturates instead of overflowing.
      pasted.push_back(key{timeline::sat_sub(t, origin), value->GetDouble()});
    }
  }
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  // The keys change at once for any render; noticed when made.
  (void)edit_project(editor, g, item, [&] {
    // The old keys of the range go first, so the pasted envelope replaces them and is not mixed in
    // among them.
    dynamic_cast<primitive*>(float_variable)->RemoveKeys(ranged ? &from : nullptr, ranged ? &to : nullptr);
    for (const key& k : pasted) f->SetKeyframe(k.t, k.v);
    return K_OK;
  });
  return true;
}

bool mmtrackvars::Fit(gui* g, int which) {
  auto* f = dynamic_cast<i_float*>(float_variable);
  const double m = f->GetMinimum(), M = f->GetMaximum(), d = f->GetDefault();
  // The rows are indexed by which, so it must be 0 to 3. With minimum 0, default 4 and maximum 10
  // they are {0, 10}, {0, 4}, {4, 10} and {10, 0}; the last has its ends swapped, which is how
  // "env_invert" shares this call.
  const double targets[4][2] = {{m, M}, {m, d}, {d, M}, {M, m}};
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
    (void)dynamic_cast<primitive*>(float_variable)
        ->FitKeyValues(targets[which][0], targets[which][1], ranged ? &from : nullptr, ranged ? &to : nullptr);
    return K_OK;  // drawn again as before whatever the fit made of the keys
  });
  return true;
}

// Moves all keys of the range by one and the same amount, so the envelope keeps its shape and only
// its lowest or highest value is brought to the target.
bool mmtrackvars::Align(gui* g, int which) {
  auto* f = dynamic_cast<i_float*>(float_variable);
  auto* p = dynamic_cast<primitive*>(float_variable);
  ticks from = 0, to = 0;
  const bool ranged = ContentRange(&from, &to);
  const ticks* lo = ranged ? &from : nullptr;
  const ticks* hi = ranged ? &to : nullptr;
  double low = 0, high = 0;
  // Without a value range to read there is nothing to align, and the press counts as taken.
  if (p->GetKeyValueRange(&low, &high, lo, hi) != K_OK) return true;
  // Bottom to the minimum or default, top to the default or maximum.
  const double target = which == 0 ? f->GetMinimum() : which == 3 ? f->GetMaximum() : f->GetDefault();
  // Below 2 the lowest key is aligned, otherwise the highest. With keys from 2 to 6, minimum 0,
  // default 5 and maximum 10, the shifts for 0 to 3 are -2, +3, -1 and +4.
  const double from_value = which < 2 ? low : high;
  // An envelope already in place is left alone, so no edit is made for a shift of zero.
  if (from_value == target) return true;
  (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
    p->AddToKeyValues(target - from_value, lo, hi);
    return K_OK;
  });
  return true;
}

// Unlike the number operations it accepts an empty box, so a text variable can be set to an empty
// text.
bool mmtrackvars::SetText(gui* g) {
  std::string text;
  if (!ChangeText(&text)) return false;
  viewedititem* strip = GetItem();
  strip->KeyCurrentValueNamed(g, "");
  strip->SetVariableTextNamed(g, text.c_str(), "");
  return true;
}

bool mmtrackvars::Browse(gui* g) {
  if (g->HasOpenFileDialog()) {
    kstring current, chosen;
    if (change_box) change_box->GetText(&current);
    // The chosen path only becomes the variable's text: nothing is opened here.
    if (g->ChooseFileToOpen("Select File", current.GetText(), nullptr, &chosen) == K_OK && chosen.HasText()) {
      // The path is also put in the change box, so that "equal" would set the same text again.
      // When the dialog is cancelled, neither the box nor the variable is touched.
      if (change_box) change_box->SetBoxText(chosen.GetText());
      viewedititem* strip = GetItem();
      strip->KeyCurrentValueNamed(g, "");
      strip->SetVariableTextNamed(g, chosen.GetText(), "");
    }
  }
  editor->ViewChanged(g, view_change::dialog);  // whatever was chosen
  return true;
}

void mmtrackvars::EnterParts() {
  using varmath::op;
  // The variable is selected again at each press, so a handler works on the one the strip holds
  // now and not on the one last drawn. If it is no number, the handler does not run and false
  // leaves the press untaken.
  auto floats = [this](auto run) {
    return [this, run](gui* g, object*) { return SelectFloat() == K_OK && run(g); };
  };
  auto strings = [this](auto run) {
    // SelectFloat must fail first, which also clears float_variable, so a text handler never runs
    // with a number selected.
    return [this, run](gui* g, object*) { return SelectFloat() != K_OK && SelectString() == K_OK && run(g); };
  };
  // For a button that serves both kinds: the number is tried first, then the text, and with
  // neither the press is not taken.
  auto either = [this](auto on_float, auto on_string) {
    return [this, on_float, on_string](gui* g, object*) {
      if (SelectFloat() == K_OK) return on_float(g);
      if (SelectString() == K_OK) return on_string(g);
      return false;
    };
  };
  own.Add(GetKeyPrevButton(), floats([this](gui* g) {
            GetItem()->GoToPreviousKey(g);
            return true;
          }));
  own.Add(GetKeyNextButton(), floats([this](gui* g) {
            GetItem()->GoToNextKey(g);
            return true;
          }));
  own.Add(GetKeyAddButton(), floats([this](gui* g) {
            GetItem()->KeyCurrentValueNamed(g, "");
            return true;
          }));
  own.Add(GetKeyDelButton(), floats([this](gui* g) {
            GetItem()->DeleteKeyAtCurrentTime(g);
            return true;
          }));
  own.Add(Part("var_setmin"), floats([this](gui* g) { return SetToLimit(g, -1); }));
  own.Add(GetSetDefaultButton(), floats([this](gui* g) { return SetToLimit(g, 0); }));
  own.Add(Part("var_setmax"), floats([this](gui* g) { return SetToLimit(g, 1); }));
  own.Add(Part("var_adjdown"), floats([this](gui* g) { return Nudge(g, -1.0); }));
  own.Add(Part("var_adjup"), floats([this](gui* g) { return Nudge(g, 1.0); }));
  own.Add(GetTweenerChoice(), floats([this](gui* g) {
            choice_tweener* c = GetTweenerChoice();
            // Without a chosen class the press is taken but the interpolator stays as it is.
            a_class* tweener = c ? c->GetChosenClass() : nullptr;
            if (!tweener) return true;
            (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
              (void)GetTrackItem()->SetInterpolator(class_name_of(float_variable), tweener->GetName());
              return K_OK;
            });
            return true;
          }));
  own.Add(GetCutButton(), floats([this](gui* g) {
            viewedititem* s = GetItem();
            const ticks t = s->GetContentTimeNow();
            // The value is read before the key is removed, because the removal can change what the
            // variable gives at this time. Between two keys it is the evaluated value that is
            // kept, though no key stands there.
            value_clipboard = dynamic_cast<i_float*>(float_variable)->GetValueAt(t);
            (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
              (void)dynamic_cast<primitive*>(float_variable)->RemoveKeyAt(t);
              return K_OK;
            });
            return true;
          }));
  own.Add(GetCopyButton(), floats([this](gui*) {
            // This clipboard is a single number held by the page, apart from the envelope
            // clipboard on the time line, so cutting or copying one leaves the other as it was.
            value_clipboard = dynamic_cast<i_float*>(float_variable)->GetValueAt(GetItem()->GetContentTimeNow());
            return true;
          }));
  // The kept number becomes a key at the current time of whichever number variable is selected
  // now, which need not be the one it was copied from.
  own.Add(GetPasteButton(), floats([this](gui* g) {
            (void)edit_project(editor, g, GetTrackItem(), [&] {  // noticed when made
              auto* f = dynamic_cast<i_float*>(float_variable);
              (void)f->SetKeyframe(GetItem()->GetContentTimeNow(), value_clipboard);
              return K_OK;
            });
            return true;
          }));
  own.Add(Part("env_cut"), floats([this](gui* g) { return EnvelopeCut(g, true); }));
  own.Add(Part("env_copy"), floats([this](gui* g) { return EnvelopeCut(g, false); }));
  own.Add(Part("env_paste"), floats([this](gui* g) { return EnvelopePaste(g); }));
  // The numbers passed to Fit here, and to Align below, choose its targets, so they must stay in
  // step with the rows and comparisons there.
  own.Add(Part("esc_minmax"), floats([this](gui* g) { return Fit(g, 0); }));
  own.Add(Part("esc_mindft"), floats([this](gui* g) { return Fit(g, 1); }));
  own.Add(Part("esc_dftmax"), floats([this](gui* g) { return Fit(g, 2); }));
  own.Add(Part("env_invert"), floats([this](gui* g) { return Fit(g, 3); }));
  own.Add(Part("align_botmin"), floats([this](gui* g) { return Align(g, 0); }));
  own.Add(Part("align_botdft"), floats([this](gui* g) { return Align(g, 1); }));
  own.Add(Part("align_topdft"), floats([this](gui* g) { return Align(g, 2); }));
  own.Add(Part("align_topmax"), floats([this](gui* g) { return Align(g, 3); }));
  // "equal" is the one button entered for both kinds: for a number it sets the typed value, for a
  // text the typed text.
  own.Add(Part("equal"), either([this](gui* g) { return ValueOp(g, op::equal); }, [this](gui* g) { return SetText(g); }));
  own.Add(Part("plus"), floats([this](gui* g) { return ValueOp(g, op::plus); }));
  own.Add(Part("minus"), floats([this](gui* g) { return ValueOp(g, op::minus); }));
  own.Add(Part("mul"), floats([this](gui* g) { return ValueOp(g, op::mul); }));
  own.Add(Part("div"), floats([this](gui* g) { return ValueOp(g, op::div); }));
  own.Add(Part("envplus"), floats([this](gui* g) { return EnvelopeOp(g, op::plus); }));
  own.Add(Part("envminus"), floats([this](gui* g) { return EnvelopeOp(g, op::minus); }));
  own.Add(Part("envmul"), floats([this](gui* g) { return EnvelopeOp(g, op::mul); }));
  own.Add(Part("envdiv"), floats([this](gui* g) { return EnvelopeOp(g, op::div); }));
  own.Add(Part("envequal"), floats([this](gui* g) { return EnvelopeOp(g, op::equal); }));
  own.Add(Part("browse"), strings([this](gui* g) { return Browse(g); }));
}

// During a job the press is returned as it came and nothing runs. The tests for an editor, a strip
// and an item stand here because the handlers use them without testing again.
object* mmtrackvars::Input(object* sender) {
  if (JobRunning()) return sender;
  gui* g = GetGui();
  if (!g || !editor || !editor->GetSelectionStrip() || !GetItem()) return gadget::Input(sender);
  bool taken = false;
  // Two things are needed: an entry for the sender, and a handler that took the press. Otherwise
  // it goes to gadget::Input directly, past the trackpanel's own handling.
  if (own.Run(g, sender, &taken) && taken) return sender;
  return gadget::Input(sender);
}

// ---- registration -------------------------------------------------------------------------------------

object* mmtrackvars_factory() { return new (std::nothrow) mmtrackvars(); }

kresult register_mmtrackvars_class() {
  // The class is registered under "trackpanel", whose building, binding and layout this page
  // extends. The factory allocates without throwing, so it returns null when memory runs out.
  a_class* c = register_class("mmtrackvars", "trackpanel", mmtrackvars_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "variable");
  return K_OK;
}
