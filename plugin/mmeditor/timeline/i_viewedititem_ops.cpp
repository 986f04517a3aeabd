// viewedititem: the strip's operations: its buttons and drops, its keys, the editor's pages, the
// current time, the selected variable and its keys.
#include <cstring>

#include "kernel/a_class.h"
#include "kernel/i_float.h"
#include "kernel/i_num.h"
#include "kernel/i_primitive.h"
#include "kernel/i_timevalues.h"
#include "kernel/i_timevanda.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_stringbox.h"
#include "plugin/mmeditor/jobs/export_page.h"
#include "plugin/mmeditor/jobs/export_panel.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/mmeditor_texts.h"
#include "plugin/mmeditor/project/project_edit.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

namespace {

using timeline::cut_to_thousandths;

// The class record a dragged effect class arrives as, or null.
a_class* as_class_record(object* o) {
  // A class record is an object whose own class is named "class". An ordinary effect object has a
  // class of some other name and gives null, as does an object without a class.
  return o && o->GetClass() && std::strcmp(o->GetClass()->GetName(), "class") == 0 ? dynamic_cast<a_class*>(o)
                                                                                   : nullptr;
}

// The key list of a primitive value, or null.
timevalues* key_list(object* variable) {
  // The null and type tests come before the cast, so callers only have to test the returned list.
  // Null means there is no variable, it is not a primitive, or it has no key list.
  auto* p = variable && variable->IsType("primitive") ? dynamic_cast<primitive*>(variable) : nullptr;
  return p ? p->GetKeyList() : nullptr;
}

// A ranged float value that has a key at exactly t, or null.
i_float* keyed_float(object* variable, ticks t) {
  // Nudging and setting a value both start here, so they can only rewrite a key that already
  // stands at exactly t. Making a new key is left to KeyCurrentValue, which does not use this
  // test.
  if (!variable || !variable->IsType("floatmmd")) return nullptr;
  auto* p = dynamic_cast<primitive*>(variable);
  return p && p->HasKeyAt(t) ? dynamic_cast<i_float*>(variable) : nullptr;
}

// The value held to the variable's range.
double within_range(i_float* v, double x) {
  // The lower bound is applied before the upper one, so the maximum wins if the two ever cross.
  // NaN fails both comparisons and comes back unchanged.
  const double lo = v->GetMinimum(), hi = v->GetMaximum();
  if (x < lo) x = lo;
  if (x > hi) x = hi;
  return x;
}

// Gives an empty text instead of null, so the result can go straight into name comparisons and URL
// encoding.
const char* class_name_of(object* o) { return o && o->GetClass() ? o->GetClass()->GetName() : ""; }

}  // namespace

// ---- buttons and drops --------------------------------------------------------------------------------

void viewedititem::EnterParts() {
  // The table is emptied first, so entering the parts again does not leave handlers from an
  // earlier call beside the new ones.
  parts.Clear();
  // Turns a page method into a handler of the shape the table takes. The method's result is
  // dropped and the handler reports true, so Input counts the press as taken even when the page
  // could not be shown.
  auto page = [this](kresult (viewedititem::*show)(gui*)) {
    // The method pointer is captured by value because the handler runs long after this call has
    // returned. The strip itself is held only as a plain pointer.
    return [this, show](gui* g, object*) {
      (this->*show)(g);
      return true;
    };
  };
  parts.Add(GetChildGadget("sho_props"), page(&viewedititem::ShowPropertiesPage));
  parts.Add(GetChildGadget("sho_rect"), page(&viewedititem::ShowRectanglesPage));
  parts.Add(GetChildGadget("sho_view"), page(&viewedititem::ShowViewPage));
  parts.Add(GetChildGadget("sho_expo"), page(&viewedititem::ShowExportPage));
  parts.Add(GetChildGadget("sho_vars"), page(&viewedititem::ShowVariablesPage));
  parts.Add(GetChildGadget("sho_preview"), page(&viewedititem::StartPreview));
}

kresult viewedititem::QueryInput(object* offered) {
  if (!offered) return K_FAIL;
  if (offered->IsType("QX7Effect")) return K_OK;  // a class record answers for the class it describes
  // The import button is accepted before the item is asked, since Input deals with it through the
  // editor and not through the item's drop handling.
  if (editor && offered == editor->GetImportButton()) return K_OK;
  timevanda* item = GetItem();
  // Whatever else the item answers is reduced to K_FAIL, as it is when the strip has no item.
  return item && item->AcceptDrop(0, offered) == K_OK ? K_OK : K_FAIL;
}

// Returns the sender once the strip has dealt with it and otherwise leaves the answer to
// gadget::Input. The tests run from the most specific to the most general: own buttons, effect
// classes, the import button, then anything the item accepts.
object* viewedititem::Input(object* sender) {
  if (JobRunning()) {
    // The strip takes nothing while a job runs; a press of Preview hears why.
    if (sender && sender == GetChildGadget("sho_preview"))
      refuse_busy_export(editor, editor ? dynamic_cast<export_panel*>(editor->GetTrackExport()) : nullptr);
    return sender;
  }
  gui* g = GetGui();
  timevanda* item = GetItem();
  if (!item || !g || !sender) return gadget::Input(sender);
  // The strip's own buttons are tried first, so a press on one of them is not offered to the item
  // as a drop.
  if (parts.Run(g, sender, nullptr)) return sender;
  editoritem* tree_item = GetEditorItem();
  if (a_class* effect = as_class_record(sender)) {
    // An effect class dragged from the effect list.
    if (tree_item) (void)tree_item->AddEffect(g, effect);  // noticed when made
    // The record counts as taken even when there is no tree item to add the effect to, so it does
    // not go on to the item's drop handling.
    return sender;
  }
  if (editor && sender == editor->GetImportButton()) {
    if (!tree_item) return sender;
    editor->SetCurrentItem(g, tree_item);  // drawn again even when nothing can be added
    editor->AddSelectionToProject(g);
    return sender;
  }
  if (item->AcceptDrop(0, sender) == K_OK) {
    const ticks now = editor ? editor->GetCurrentTime() : 0;
    (void)edit_project(editor, g, item, [&] {  // noticed when made
      (void)item->HandleTool(now, sender);
      return K_OK;  // drawn again as before whatever the tool made of the item
    });
    return sender;
  }
  return gadget::Input(sender);
}

// ---- pages --------------------------------------------------------------------------------------------

kresult viewedititem::ShowTrackPage(gui* g, gadget* page) {
  // Both levels of pages and the target must exist before anything is switched, so a failure
  // leaves the display as it was. Callers pass a null page when they have no editor, which ends in
  // the same K_FAIL.
  viewselect* main = editor ? editor->GetMainPages() : nullptr;
  viewselect* tracks = editor ? editor->GetTrackPages() : nullptr;
  if (!main || !tracks || !page) return K_FAIL;
  // The outer pages turn to the track pages first, then the track pages turn to the wanted one.
  // Selecting only the inner page would leave it hidden behind another main page.
  main->SelectView(g, tracks);
  tracks->SelectView(g, page);
  main->Invalidate(g);
  return K_OK;
}

kresult viewedititem::ShowPropertiesPage(gui* g) {
  // The item is made current only after its page could be shown. The rectangles, view, export and
  // variables pages keep the same order.
  if (ShowTrackPage(g, editor ? editor->GetTrackProps() : nullptr) != K_OK) return K_FAIL;
  return SelectInEditor(g);
}

kresult viewedititem::ShowRectanglesPage(gui* g) {
  if (ShowTrackPage(g, editor ? editor->GetSrcEffDest() : nullptr) != K_OK) return K_FAIL;
  return SelectInEditor(g);
}

kresult viewedititem::ShowViewPage(gui* g) {
  if (ShowTrackPage(g, editor ? editor->GetTrackEdit() : nullptr) != K_OK) return K_FAIL;
  return SelectInEditor(g);
}

kresult viewedititem::ShowExportPage(gui* g) {
  if (ShowTrackPage(g, editor ? editor->GetTrackExport() : nullptr) != K_OK) return K_FAIL;
  return SelectInEditor(g);
}

kresult viewedititem::ShowVariablesPage(gui* g) {
  if (ShowTrackPage(g, editor ? editor->GetTrackVars() : nullptr) != K_OK) return K_FAIL;
  // The editor needs no test from here on, because ShowTrackPage has already failed if it was
  // null. The key list is optional: without it the variables page is still shown.
  if (viewselect* lists = editor->GetListPages(); lists && editor->GetKeyVars())
    lists->SelectView(g, editor->GetKeyVars());
  editor->Invalidate(g);
  return SelectInEditor(g);
}

kresult viewedititem::StartPreview(gui*) {
  // The export page, bound to this strip and marked a preview, gives the job its settings; this strip
  // hears when it has ended.
  return editor ? editor->QueuePreview(this) : K_FAIL;
}

// Being a parent or child takes precedence over being current. The colours come from the editor's
// selection strip, and 0 stands for no relation colour.
argb viewedititem::RelationColor(bool is_current) {
  VEES* line = editor ? editor->GetSelectionStrip() : nullptr;
  if (!line) return 0;
  if (relation == STRIP_PARENT) return line->ColorParent();
  if (relation == STRIP_CHILD) return line->ColorChild();
  return is_current ? line->ColorCurrent() : 0;
}

kresult viewedititem::SelectInEditor(gui* g) {
  editoritem* tree_item = GetEditorItem();
  // The comparison avoids selecting the same item again. A strip without a tree item or editor
  // still gets K_OK, so the page methods do not fail on that account.
  if (tree_item && editor && editor->GetCurrentItem() != tree_item) editor->SetCurrentItem(g, tree_item);
  return K_OK;
}

// ---- the current time ---------------------------------------------------------------------------------

ticks viewedititem::GetContentTimeNow() {
  // Converts the time line's current time into the item's own time: subtract the strip's start,
  // add the offset into the content. With the time line at 5 s, a start of 2 s and an offset of
  // 0.5 s, the result is 3.5 s. Without a time extent the time line's time is used as it is.
  ticks t = timeline ? timeline->GetCurrentTime() : 0;
  timevanda* item = GetItem();
  ticks offset = 0, length = 0, start = 0;
  if (item && item->GetClass() && item->GetTimeExtent(&offset, &length, &start) == K_OK)
    t = timeline::sat_add(timeline::sat_sub(t, start), offset);
  // Before the strip's start the sum can be negative: at 1 s, with a start of 2 s and no offset,
  // it is -1 s and becomes 0.
  return t < 0 ? 0 : t;
}

void viewedititem::GoToStart(gui* g) {
  if (timeline) timeline->SetCurrentTimeAndShow(g, cached_start);
}

void viewedititem::GoToEnd(gui* g) {
  // The end is start plus length, and the saturating sum keeps a very long strip from wrapping
  // round to a negative time.
  if (timeline) timeline->SetCurrentTimeAndShow(g, timeline::sat_add(cached_start, cached_length));
}

void viewedititem::GoToContentTime(gui* g, ticks v) {
  if (!timeline) return;
  const ticks now = timeline->GetCurrentTime();
  // Moves the time line by the distance between the wanted and the present content time. At 5 s on
  // the time line and 3.5 s in the content, asking for 4 s goes to 5.5 s.
  timeline->SetCurrentTimeAndShow(g, timeline::sat_sub(timeline::sat_add(v, now), GetContentTimeNow()));
}

object* viewedititem::FindNextKey(gui*) {
  timevalues* keys = key_list(GetVariable());
  // The search starts from the content time because the keys are stored in it. The result is the
  // key's "Time" object, or null when there is no list, no later key or no "long" member of that
  // name.
  timevalue* key = keys ? keys->FindKeyAfter(GetContentTimeNow(), nullptr) : nullptr;
  object* time = key ? key->GetMember("Time") : nullptr;
  return time && time->IsType("long") ? time : nullptr;
}

object* viewedititem::FindPreviousKey(gui*) {
  timevalues* keys = key_list(GetVariable());
  timevalue* key = keys ? keys->FindKeyBefore(GetContentTimeNow(), nullptr) : nullptr;
  object* time = key ? key->GetMember("Time") : nullptr;
  return time && time->IsType("long") ? time : nullptr;
}

void viewedititem::GoToNextKey(gui* g) {
  // With no later key the jump goes to the strip's end, so repeated presses walk through the keys
  // and finish there. GoToPreviousKey mirrors this and finishes at the start.
  if (auto* key = dynamic_cast<num*>(FindNextKey(g))) GoToContentTime(g, key->GetInt64());
  else GoToEnd(g);
}

void viewedititem::GoToPreviousKey(gui* g) {
  if (auto* key = dynamic_cast<num*>(FindPreviousKey(g))) GoToContentTime(g, key->GetInt64());
  else GoToStart(g);
}

void viewedititem::MarkSnapPoint(gui* g) {
  timevanda* item = GetItem();
  if (!item || !timeline) return;
  // The snap point is kept in the item's content time, not in time line time. The strip is redrawn
  // only if the edit succeeded.
  if (edit_member(editor, g, item, {"SnapPoint", item->ToContentTime(timeline->GetCurrentTime())}) == K_OK)
    Invalidate(g);
}

kresult viewedititem::DeleteKeyAtCurrentTime(gui* g) {
  timevalues* keys = key_list(GetVariable());
  if (!keys) return K_FAIL;
  // The time is fixed before the edit begins. Only a missing key list makes this method fail; the
  // outcome of the removal itself goes to edit_project.
  const ticks t = GetContentTimeNow();
  (void)edit_project(editor, g, GetItem(), [&] { return keys->RemoveKeyAt(t); });  // noticed when made
  return K_OK;
}

// ---- the variable -------------------------------------------------------------------------------------

kresult viewedititem::BindVariable(object* v) {
  // Any object may be the variable: the reference takes no type from the one before.
  variable_ref.ReleaseAndUntype();
  // The old reference is already gone at this point, so binding null clears the variable and
  // reports K_FAIL.
  if (!v) return K_FAIL;
  return variable_ref.Attach(v, "object");
}

kresult viewedititem::SelectVariable(gui* g, const char* name, bool show_page) {
  timevanda* item = GetItem();
  editoritem* tree_item = GetEditorItem();
  if (!item || !tree_item) return K_FAIL;
  object* property = item->FindTimedProperty(name);
  if (!property || !property->GetClass()) return K_FAIL;
  // The name kept is that of the property's class, which may differ from the text passed in.
  // Nudging and text keys identify a variable by this same class name.
  variable_name.SetText(property->GetClass()->GetName());
  BindVariable(property);
  tree_item->SetSelected(g, 1, 0);  // its strip is shown
  SelectInEditor(g);
  if (show_page) ShowVariablesPage(g);
  return K_OK;
}

object* viewedititem::VariableNamed(const char* name) {
  timevanda* item = GetItem();
  if (!item) return nullptr;
  // A null or empty name means the variable selected at the moment. The four methods ending in
  // Named get their variable here and fail if there is none.
  return name && *name ? item->FindTimedProperty(name) : GetVariable();
}

kresult viewedititem::NudgeVariable(gui* g, double amount, object* variable) {
  // One time serves the key test, the reading of the old value and the writing of the new one, so
  // all three concern the same key.
  const ticks t = GetContentTimeNow();
  i_float* v = keyed_float(variable, t);
  if (!v) return K_FAIL;
  gui* screen = g ? g : GetGui();
  // Counts the held modifiers, 0 to 3; which of them are held makes no difference. Without a gui
  // the count is 0.
  const int32_t held = screen ? (screen->IsShiftDown() ? 1 : 0) + (screen->IsCtrlDown() ? 1 : 0) +
                                    (screen->IsAltDown() ? 1 : 0)
                              : 0;
  const double step = timeline::nudge_step(class_name_of(variable), v->GetMinimum(), v->GetMaximum(), amount, held);
  // The sum is cut first and held to the range afterwards, so a limit that is not a whole
  // thousandth is still reached exactly. For an ordinary variable with range 0 to 100, amount 1
  // and Shift held, the step is 1: from 99.5 the sum is 100.5 and 100 is stored.
  const double value = within_range(v, cut_to_thousandths(v->GetValueAt(t) + step));
  return edit_project(editor, screen, GetItem(), [&] { return v->SetKeyframe(t, value); }) == K_OK ? K_OK : K_FAIL;
}

kresult viewedititem::KeyCurrentValue(gui* g, object* variable) {
  if (!variable) return K_FAIL;
  const ticks t = GetContentTimeNow();
  project_edit edit(editor);
  if (variable->IsType("floatmmd")) {
    // Writes the value the variable already has at t back as a key at t. The value at this moment
    // stays the same, but it is now fixed by a key, and none had to exist before.
    if (auto* v = dynamic_cast<i_float*>(variable)) v->SetKeyframe(t, v->GetValueAt(t));
  } else if (variable->IsType("string")) {
    // A text is keyed through its item: the value class names the property.
    if (timevanda* item = GetItem()) {
      kstring text;
      if (item->GetTextAt(t, class_name_of(variable), &text) == K_OK)
        item->SetTextKeyframe(t, class_name_of(variable), text.GetText());
    }
  }
  // The result reports the editor's redraw, not whether a key was written; types other than the
  // two above write none.
  return editor && editor->Invalidate(g) == K_OK ? K_OK : K_FAIL;
}

kresult viewedititem::SetVariableValue(gui* g, double value, object* variable) {
  const ticks t = GetContentTimeNow();
  i_float* v = keyed_float(variable, t);
  if (!v) return K_FAIL;
  // Same order as in NudgeVariable: with a range of 0 to 10, 12.3456 is cut to 12.345 and then
  // stored as 10.
  const double kept = within_range(v, cut_to_thousandths(value));
  return edit_project(editor, g, GetItem(), [&] { return v->SetKeyframe(t, kept); }) == K_OK ? K_OK : K_FAIL;
}

kresult viewedititem::SetVariableText(gui* g, const char* text, object* variable) {
  const ticks t = GetContentTimeNow();
  timevanda* item = GetItem();
  auto* p = variable && variable->IsType("string") ? dynamic_cast<primitive*>(variable) : nullptr;
  // Like the float setters, this changes only a key that already stands at t. A null text is
  // stored as an empty one.
  if (!item || !p || !p->HasKeyAt(t)) return K_FAIL;
  const auto key_text = [&] { return item->SetTextKeyframe(t, class_name_of(variable), text ? text : ""); };
  return edit_project(editor, g, item, key_text) == K_OK ? K_OK : K_FAIL;
}

kresult viewedititem::NudgeVariableNamed(gui* g, double amount, const char* name) {
  object* v = VariableNamed(name);
  return v ? NudgeVariable(g, amount, v) : K_FAIL;
}

kresult viewedititem::KeyCurrentValueNamed(gui* g, const char* name) {
  object* v = VariableNamed(name);
  return v ? KeyCurrentValue(g, v) : K_FAIL;
}

kresult viewedititem::SetVariableValueNamed(gui* g, double value, const char* name) {
  object* v = VariableNamed(name);
  return v ? SetVariableValue(g, value, v) : K_FAIL;
}

kresult viewedititem::SetVariableTextNamed(gui* g, const char* text, const char* name) {
  object* v = VariableNamed(name);
  return v ? SetVariableText(g, text, v) : K_FAIL;
}

// ---- keys and the mouse -------------------------------------------------------------------------------

kresult viewedititem::OnEvent(gui* g, guievent_record* event) {
  // While a job runs, each key and mouse event is reported as handled and goes no further, so
  // neither the strip nor its base class acts on it.
  if (JobRunning()) return K_OK;
  if (!event) return base::OnEvent(g, event);
  gui* screen = g ? g : GetGui();
  if (!screen) return base::OnEvent(g, event);
  if (event->IsHome(screen)) {
    GoToStart(screen);
    return K_OK;
  }
  if (event->IsEnd(screen)) {
    GoToEnd(screen);
    return K_OK;
  }
  if (event->IsLeft(screen)) {
    GoToPreviousKey(screen);
    return K_OK;
  }
  if (event->IsRight(screen)) {
    GoToNextKey(screen);
    return K_OK;
  }
  if (is_typed_letter(*event, 'm')) {
    MarkSnapPoint(screen);
    return K_OK;
  }
  if (event->IsEnter(screen)) {
    SelectInEditor(screen);
    return K_OK;
  }
  editoritem* tree_item = GetEditorItem();
  // Up and Down reorder the strip's tree item, and with Shift held they send it to the first or
  // last place. Without a tree item the keys fall through to the base class.
  if (tree_item && (event->IsUp(screen) || event->IsDown(screen))) {
    const bool shift = screen->IsShiftDown(), up = event->IsUp(screen);
    (void)edit_project(editor, screen, GetItem(), [&] {  // noticed when made
      const kresult moved = up ? (shift ? tree_item->MoveToFirst() : tree_item->MoveUp())
                               : (shift ? tree_item->MoveToLast() : tree_item->MoveDown());
      // The child order is synchronised only after a successful move and still inside the edit.
      // The move's own result is what edit_project receives.
      if (moved == K_OK) tree_item->SyncChildOrder();
      return moved;
    });
    return K_OK;
  }
  const bool shift = screen->IsShiftDown(), ctrl = screen->IsCtrlDown(), alt = screen->IsAltDown();
  if (event->type == GE_MOUSE_DOWN) {
    // The status text is only a hint, shown for a press without modifiers. The press itself still
    // goes to the base class.
    if (!ctrl && !alt && !shift && editor) editor->SetStatus(mmeditor_text("shiftdrag"));
    return base::OnEvent(g, event);
  }
  // The time is set on release, not on press, and only without modifiers. Other releases go on to
  // the base class.
  if (event->type == GE_MOUSE_UP && !ctrl && !alt && !shift && tree_item && timeline) {
    timeline->SetTimeFromMouse(screen);
    if (editor) editor->ViewChanged(screen, view_change::cursor);
    return K_OK;
  }
  if (event->IsF1(screen)) {
    gadget* under = screen->GetGadgetUnderMouse();
    // Help is first offered to the gadget under the mouse. The qualified call runs gadget's own
    // handler directly, bypassing any override in the control's class, and the first K_OK ends the
    // search.
    for (const char* member : {"sho_expo", "sho_preview", "sho_props", "sho_rect", "sho_vars", "sho_view"})
      if (under && under == GetChildGadget(member) && under->gadget::OnEvent(screen, event) == K_OK) return K_OK;
    for (gadget* part : {show_row, static_cast<gadget*>(start_box), static_cast<gadget*>(end_box),
                         static_cast<gadget*>(name_box)})
      if (under && under == part && under->gadget::OnEvent(screen, event) == K_OK) return K_OK;
    if (timevanda* item = GetItem()) {
      kstring name, address(kStripHelpSearchUrl);
      // No part answered, so a web search for the item's class name is opened. The name is encoded
      // first so that its characters cannot break the query.
      url_encode_query(class_name_of(item), &name);
      address.Append(name.GetText());
      open_web_page(address.GetText());
      return K_OK;
    }
  }
  return base::OnEvent(g, event);
}
