// classview_QX7Effect: the effect list.
#include "plugin/mmeditor/pages/i_effectclassview.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/a_ref.h"
#include "kernel/kitem.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_vees.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/platform/shell.h"

// A view without an editor counts as having no job, so it behaves as a plain class view until
// SetEditor is called.
bool effect_classview::JobRunning() const { return editor && editor->IsJobRunning(); }

// Names the gadget's method directly, so a CallMethod of the class view itself would be bypassed.
object* effect_classview::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  return gadget::CallMethod(process, method, input, output);
}

object* effect_classview::Input(object* input) { return JobRunning() ? input : base::Input(input); }

kresult effect_classview::OnSelect(gui* g, bool selected) {
  if (selected && editor) {
    viewselect* strips = editor->GetStripPages();
    if (strips && editor->GetSelectionStrip()) {
      // The page is switched first and then invalidated, so the redraw shows the time line.
      // Without strip pages or a selection strip nothing happens, and the result is still K_OK.
      strips->SelectView(g, editor->GetSelectionStrip());
      strips->Invalidate(g);
    }
  }
  return K_OK;
}

kresult effect_classview::OnAttach(gui* g) { return base::OnAttach(g); }

// The "or" binds tighter than the "?:", so either condition alone skips the base call.
kresult effect_classview::Draw(gui* g) { return IsNotDrawable(g) || JobRunning() ? K_OK : base::Draw(g); }

kresult effect_classview::Layout(gui* g) { return IsNotDrawable(g) || JobRunning() ? K_OK : base::Layout(g); }

kresult effect_classview::OnEvent(gui* g, guievent_record* event) {
  return JobRunning() ? K_OK : base::OnEvent(g, event);
}

kresult effect_classview::CollectAtPoint(gfxpoint point, klist* list, kobjlist* references) {
  if (!JobRunning()) return base::CollectAtPoint(point, list, references);
  if (!list || !rect_.Contains(point.x, point.y)) return K_OK;
  // The reference is added after the list has accepted the view, so a failed append leaves no
  // reference behind.
  if (list->AddLast(kslot(this)) == K_OK && references) add_member_ref(references, this, "stashed", A_REF_HERE);
  return K_OK;
}

// For an item of class "QX7VideoEffect" the search address ends in
// "QX7VideoEffect+classview_QX7Effect". The plus is appended unencoded because it separates the
// two search words; encoded, it would be a literal plus sign.
kresult effect_classview::OnItemHelp(gui*, classitem* item) {
  a_class* shown = item ? item->GetClassRecord() : nullptr;
  if (!shown) return K_FAIL;
  kstring address(kQx7SearchUrl), part;
  url_encode_query(shown->GetName(), &part);
  address.Append(part.GetText());
  address.Append("+");
  url_encode_query(GetClass() ? GetClass()->GetName() : "classview_QX7Effect", &part);
  address.Append(part.GetText());
  open_web_page(address.GetText());
  return K_OK;
}

object* effect_classview_factory() { return new (std::nothrow) effect_classview(); }

kresult register_effect_classview_class() {
  // Needs "QX7Effect" to be registered already, which is why slot 32 of the module's list comes
  // after slot 28.
  a_class* c = register_classview_for("QX7Effect", CLASSVIEW_FLAG_TRANSLATED, effect_classview_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Effects");
  return K_OK;
}
