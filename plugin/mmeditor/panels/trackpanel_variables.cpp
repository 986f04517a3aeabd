// trackpanel: the shown variables and the operations on them at the current content time, and the
// handlers of the shared controls and of keys on a variable row.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_floatmmd.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/mmeditor/panels/i_choice_tweener.h"
#include "plugin/mmeditor/panels/i_trackpanel.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_edit.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

namespace {

// The property's class name: the name the item keeps it under.
const char* variable_name(object* v) { return v && v->GetClass() ? v->GetClass()->GetName() : ""; }

// A null object or one that is no primitive counts as not keyed, so callers can pass any entry of
// the shown list.
bool keyed_at(object* v, ticks t) {
  auto* p = dynamic_cast<primitive*>(v);
  return p && p->HasKeyAt(t);
}

// A clipboard text read as a number: false for anything but one finite number.
bool read_real(const char* text, double* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  while (end && (*end == ' ' || *end == '\t')) end++;
  // A remaining character, such as the x of "1.5x", rejects the text. strtod also accepts "inf"
  // and "nan" and turns "1e999" into infinity, hence the finite test, which keeps such values out
  // of the keys.
  if (!end || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

// ---- the shown variables ------------------------------------------------------------------------------

kresult trackpanel::ShowVariableObject(object* variable) {
  // An object already shown is refused, so the loops over the shown list visit a variable once.
  // K_FAIL means the object was unsuitable or already there, K_NOMEM that the list could not take
  // it.
  if (!variable || !variable->IsType("primitive") || shown.Contains(variable)) return K_FAIL;
  return shown.Add(variable, "shown") == K_OK ? K_OK : K_NOMEM;
}

kresult trackpanel::ShowVariable(const char* name) {
  timevanda* item = GetTrackItem();
  if (!item || !name || !*name) return K_FAIL;
  return ShowVariableObject(item->FindTimedProperty(name));
}

// With an empty list PrepareVariables fails, so the key and clipboard operations do nothing until
// a variable is shown again.
void trackpanel::ClearShownVariables() {
  shown.Clear();
}

object* trackpanel::ShownAt(int32_t i) const {
  return shown.At(i);
}

// Looks in the current item, not in the shown list, so a variable need not be shown to be found.
// The output may be null when only existence matters, and is untouched on failure.
kresult trackpanel::FindVariable(const char* name, object** out) {
  timevanda* item = GetTrackItem();
  object* v = item && name && *name ? item->FindTimedProperty(name) : nullptr;
  if (!v || !v->IsType("primitive")) return K_FAIL;
  if (out) *out = v;
  return K_OK;
}

kresult trackpanel::FindFloatVariable(const char* name, object** out) {
  object* v = nullptr;
  if (FindVariable(name, &v) != K_OK || !v->IsType("floatmmd")) return K_FAIL;
  if (out) *out = v;
  return K_OK;
}

// The current time belongs to the selection strip; the variables' keys are in the item's content
// time, so it is converted before any key is looked up or set. The key searches convert the other
// way with ToRootTime.
kresult trackpanel::GetContentTime(ticks* out) {
  timevanda* item = GetTrackItem();
  VEES* line = GetSelectionStrip();
  if (!item || !GetItem() || !line || !out) return K_FAIL;
  *out = item->ToContentTime(line->GetCurrentTime());
  return K_OK;
}

// The common gate of the operations on the shown variables. Once it succeeds, GetTrackItem is
// known to be non-null, which the callers below rely on.
kresult trackpanel::PrepareVariables(ticks* ct) {
  if (shown.Count() == 0) return K_FAIL;
  return GetContentTime(ct);
}

// Gives the value in effect at the current time, whether or not a key stands there. It works only
// for floatmmd variables.
kresult trackpanel::GetVariableValue(const char* name, double* out) {
  object* v = nullptr;
  ticks ct = 0;
  if (!out || GetContentTime(&ct) != K_OK || FindFloatVariable(name, &v) != K_OK) return K_FAIL;
  auto* f = dynamic_cast<i_float*>(v);
  if (!f) return K_FAIL;
  *out = f->GetValueAt(ct);
  return K_OK;
}

kresult trackpanel::SetVariableValue(const char* name, double value) {
  object* v = nullptr;
  ticks ct = 0;
  gui* g = GetGui();
  viewedititem* strip = GetItem();
  if (!strip || GetContentTime(&ct) != K_OK || FindFloatVariable(name, &v) != K_OK) return K_FAIL;
  auto* f = dynamic_cast<i_float*>(v);
  if (!f) return K_FAIL;
  // The variable is selected before the edit, so it stays selected even if the edit then fails.
  // Nothing is selected if the variable or the time could not be found.
  strip->SelectVariable(g, name, false);
  return edit_project(editor, g, GetTrackItem(), [&] { return f->SetKeyframe(ct, value); });
}

bool trackpanel::VariableHasKeyAtCurrentTime(const char* name) {
  object* v = nullptr;
  ticks ct = 0;
  return GetContentTime(&ct) == K_OK && FindVariable(name, &v) == K_OK && keyed_at(v, ct);
}

bool trackpanel::AnyKeyAtCurrentTime() {
  ticks ct = 0;
  if (PrepareVariables(&ct) != K_OK) return false;
  for (object* v : shown)
    if (keyed_at(v, ct)) return true;
  return false;
}

// Only ever sets the flag; finding no key leaves it as it was. AddKeys, DeleteKeys and
// SetDefaultKeys clear it.
bool trackpanel::MarkKeyAtCurrentTime(gui*) {
  if (!AnyKeyAtCurrentTime()) return false;
  key_at_time = true;
  return true;
}

// ---- key navigation -----------------------------------------------------------------------------------

kresult trackpanel::FindNextKey(gui* g, ticks* out) {
  ticks ct = 0;
  if (!out || PrepareVariables(&ct) != K_OK) return K_FAIL;
  // The bound doubles as the mark for nothing found. From content time 2000000, with next keys at
  // 5000000 and 3000000 in two variables, best ends as 3000000.
  ticks best = kKeySearchBound;
  for (object* v : shown) {
    auto* p = dynamic_cast<primitive*>(v);
    timevalues* keys = p ? p->GetKeyList() : nullptr;
    timevalue* key = keys ? keys->FindKeyAfter(ct, nullptr) : nullptr;
    int64_t t = 0;
    // Strictly later than the current time: a key at the current time would otherwise be found
    // again, and repeated presses would not move on.
    if (key && key->GetTime(&t) && t > ct && t < best) best = t;
  }
  // The view is told of the search even when it finds no key, so this stands before the failure
  // return.
  if (editor) editor->ViewChanged(g, view_change::key_search);
  if (best >= kKeySearchBound) return K_FAIL;
  *out = GetTrackItem()->ToRootTime(best);
  return K_OK;
}

kresult trackpanel::FindPreviousKey(gui* g, ticks* out) {
  ticks ct = 0;
  if (!out || PrepareVariables(&ct) != K_OK) return K_FAIL;
  // The mirror image of FindNextKey: starting from the negative bound, the latest key strictly
  // before the current time wins.
  ticks best = -kKeySearchBound;
  for (object* v : shown) {
    auto* p = dynamic_cast<primitive*>(v);
    timevalues* keys = p ? p->GetKeyList() : nullptr;
    timevalue* key = keys ? keys->FindKeyBefore(ct, nullptr) : nullptr;
    int64_t t = 0;
    if (key && key->GetTime(&t) && t < ct && t > best) best = t;
  }
  if (editor) editor->ViewChanged(g, view_change::key_search);
  if (best <= -kKeySearchBound) return K_FAIL;
  *out = GetTrackItem()->ToRootTime(best);
  return K_OK;
}

kresult trackpanel::SelectFirstKeyedVariable(gui* g) {
  ticks ct = 0;
  viewedititem* strip = GetItem();
  if (!strip || PrepareVariables(&ct) != K_OK) return K_FAIL;
  // The first shown variable is the fallback when none has a key at the current time.
  object* chosen = ShownAt(0);
  for (object* v : shown)
    if (keyed_at(v, ct)) {
      chosen = v;
      break;
    }
  return strip->SelectVariable(g, variable_name(chosen), false);
}

// Finding no further key is an ordinary outcome, so the press counts as handled either way and the
// time stays where it is.
bool trackpanel::GoToKey(gui* g, bool next) {
  ticks t = 0;
  if ((next ? FindNextKey(g, &t) : FindPreviousKey(g, &t)) != K_OK) return true;
  // The time must move first, because SelectFirstKeyedVariable looks for keys at the strip's
  // current time.
  if (VEES* line = GetSelectionStrip()) line->SetCurrentTime(g, t);
  SelectFirstKeyedVariable(g);
  if (editor) editor->ViewChanged(g, view_change::current);  // the variable keyed there
  return true;
}

// ---- keys and values ----------------------------------------------------------------------------------

kresult trackpanel::AddKeys(gui*) {
  ticks ct = 0;
  if (PrepareVariables(&ct) != K_OK) return K_FAIL;
  key_at_time = false;
  project_edit edit(editor);  // the keys come at once for any render; they change no frame
  // Each float variable is keyed with the value it already has at this time. Shown variables that
  // are not floats are passed over.
  for (object* v : shown)
    if (auto* f = dynamic_cast<i_float*>(v)) f->SetKeyframe(ct, f->GetValueAt(ct));
  return K_OK;
}

kresult trackpanel::DeleteKeys(gui* g) {
  ticks ct = 0;
  if (PrepareVariables(&ct) != K_OK) return K_FAIL;
  key_at_time = false;
  return edit_project(editor, g, GetTrackItem(), [&] {
    // Works on every shown primitive, not only floats, and within one edit for all of them.
    for (object* v : shown)
      if (auto* p = dynamic_cast<primitive*>(v)) p->RemoveKeyAt(ct);
    return K_OK;
  });
}

kresult trackpanel::SetDefaultKeys(gui* g) {
  ticks ct = 0;
  if (PrepareVariables(&ct) != K_OK) return K_FAIL;
  key_at_time = false;
  return edit_project(editor, g, GetTrackItem(), [&] {
    // Needs floatmmd rather than any float, as the default value is asked of that type.
    for (object* v : shown)
      if (auto* f = dynamic_cast<floatmmd*>(v)) f->SetKeyframe(ct, f->GetDefault());
    return K_OK;
  });
}

kresult trackpanel::CopyValues(gui*) {
  ticks ct = 0;
  if (PrepareVariables(&ct) != K_OK) return K_FAIL;
  // Cleared before copying, so the clipboard holds only this copy. If no shown float has a key
  // here, the clipboard ends up empty and the call still returns K_OK.
  clipboard.Clear();
  for (object* v : shown) {
    auto* f = dynamic_cast<i_float*>(v);
    if (!f || !keyed_at(v, ct)) continue;
    char text[64];
    // Values travel as text with 16 significant digits; 0.1 is stored as "0.1" and 2 as "2".
    // PasteValues turns them back through read_real.
    std::snprintf(text, sizeof text, "%0.16g", f->GetValueAt(ct));
    clipboard.Set(variable_name(v), text);
  }
  return K_OK;
}

kresult trackpanel::CutValues(gui* g) {
  ticks ct = 0;
  // The copy must come first, since it reads the keys that are about to be removed; if it fails,
  // nothing is deleted.
  if (CopyValues(g) != K_OK || PrepareVariables(&ct) != K_OK) return K_FAIL;
  return edit_project(editor, g, GetTrackItem(), [&] {
    for (object* v : shown)
      if (auto* p = dynamic_cast<primitive*>(v); p && p->HasKeyAt(ct)) p->RemoveKeyAt(ct);
    return K_OK;
  });
}

kresult trackpanel::PasteValues(gui* g) {
  ticks ct = 0;
  if (clipboard.GetCount() == 0 || PrepareVariables(&ct) != K_OK) return K_FAIL;
  return edit_project(editor, g, GetTrackItem(), [&] {
    // Values are matched by the variable's class name, so they can be pasted at another time or
    // into another item. A shown variable without a readable entry is left alone, and the
    // clipboard keeps its contents for further pastes.
    for (object* v : shown) {
      auto* f = dynamic_cast<i_float*>(v);
      kstring text;
      double value = 0;
      if (f && clipboard.Get(variable_name(v), &text) == K_OK && read_real(text.GetText(), &value))
        f->SetKeyframe(ct, value);
    }
    return K_OK;
  });
}

kresult trackpanel::ApplyTweener(gui* g) {
  ticks ct = 0;
  timevanda* item = GetTrackItem();
  a_class* tweener = tweener_choice ? tweener_choice->GetChosenClass() : nullptr;
  // The content time serves only as a check here: SetInterpolator receives the variable's name and
  // the tweener's class name, but no time.
  if (!tweener || !item || PrepareVariables(&ct) != K_OK) return K_FAIL;
  return edit_project(editor, g, item, [&] {
    for (object* v : shown) item->SetInterpolator(variable_name(v), tweener->GetName());
    return K_OK;
  });
}

// ---- handlers -----------------------------------------------------------------------------------------

bool trackpanel::RunVariableOperation(gui* g, kresult (trackpanel::*operation)(gui*)) {
  // An operation that changes the keys of several variables changes them all in one edit.
  (this->*operation)(g);
  if (editor) editor->Redraw(g);  // keying or copying the values shown changes no frame: no render
  // The operation's own result is dropped, so a press that could change nothing still counts as
  // handled.
  return true;
}

// K_OK needs both a successful run and a handler that took the part; an unregistered part must not
// pass as handled.
kresult trackpanel::OnPanelInput(object* part) {
  bool taken = false;
  return panel_parts.Run(GetGui(), part, &taken) && taken ? K_OK : K_FAIL;
}

// While a job runs the press is answered with K_OK without being carried out, so the caller treats
// it as dealt with.
kresult trackpanel::OnVariableButton(gui* g, object* part) {
  // A running export reads the variables: nothing changes them until it ends.
  if (JobRunning()) return K_OK;
  bool taken = false;
  return variable_parts.Run(g, part, &taken) && taken ? K_OK : K_FAIL;
}

kresult trackpanel::OnVariableKey(gui* g, guievent_record* event, object* variable) {
  viewedititem* strip = GetItem();
  if (!strip || !g || !event || !variable || !variable->GetClass()) return K_FAIL;
  const char* name = variable_name(variable);
  // Called only inside the branches that act on the key, so a key that is not recognised leaves
  // the selection as it was.
  auto select = [&] { strip->SelectVariable(g, name, false); };
  if (event->type == GE_ASCII_CHAR && event->value == ' ') {
    select();
    if (editor) editor->ViewChanged(g, view_change::current);
    return K_OK;
  }
  if (event->IsPageUp(g) || event->IsLeft(g)) {
    select();
    strip->GoToPreviousKey(g);
    return K_OK;
  }
  if (event->IsPageDown(g) || event->IsRight(g)) {
    select();
    strip->GoToNextKey(g);
    return K_OK;
  }
  if (event->IsPlus(g)) {
    select();
    strip->KeyCurrentValue(g, variable);
    return K_OK;
  }
  if (event->IsMinus(g) || event->IsDelete(g)) {
    select();
    strip->DeleteKeyAtCurrentTime(g);
    return K_OK;
  }
  // For a variable with a range, Down goes to its minimum, Enter to its default and Up to its
  // maximum; the modified Down and Up do the same. Another key clears keyed and falls through to
  // the F1 test.
  if (auto* range = dynamic_cast<floatmmd*>(variable)) {
    double target = 0;
    bool keyed = true;
    if (event->IsDown(g) || event->IsModDown(g)) target = range->GetMinimum();
    else if (event->IsEnter(g)) target = range->GetDefault();
    else if (event->IsUp(g) || event->IsModUp(g)) target = range->GetMaximum();
    else keyed = false;
    if (keyed) {
      select();
      strip->KeyCurrentValue(g, variable);
      strip->SetVariableValue(g, target, variable);
      return K_OK;
    }
  }
  if (event->IsF1(g)) {
    select();
    // The names are percent-encoded: a class name can never change the address it is put into.
    kstring address(kQx7SearchUrl), part;
    url_encode_query(name, &part);
    // The plus is appended raw between two separately encoded names, because it separates the
    // search terms; encoded with them it would become a literal plus.
    address.Append(part.GetText());
    address.Append("+");
    url_encode_query(GetClass() ? GetClass()->GetName() : "trackpanel", &part);
    address.Append(part.GetText());
    open_web_page(address.GetText());
    return K_OK;
  }
  return K_FAIL;
}

// Returns null unless the item has an audio reader and the entry's peek is a "document_audiopeek",
// so callers need not check the type again.
object* trackpanel::GetAudioPeek() {
  timevanda* item = GetTrackItem();
  viewedititem* strip = GetItem();
  editoritem* entry = strip ? strip->GetEditorItem() : nullptr;
  if (!item || !entry || !item->GetAudioReader()) return nullptr;
  object* peek = entry->GetPeek();
  return peek && peek->IsType("document_audiopeek") ? peek : nullptr;
}
