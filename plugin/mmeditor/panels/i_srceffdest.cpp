// SrcEffDest: the source/effect/destination page.
#include "plugin/mmeditor/panels/i_srceffdest.h"

#include <new>
#include <string>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/widgets/i_panes.h"
#include "plugin/mmeditor/panels/i_bananacrop.h"
#include "plugin/mmeditor/panels/i_mtancestry.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/project/project_session.h"
#include "plugin/mmeditor/timeline/i_viewedititem.h"
#include "sos/ktext/kresult.h"

// Joins two views of the current track on one page and keeps them bound to the same strip. Layout
// fetches the editor's current strip and BindItem passes it to the page, the ancestry view and the
// destination in turn; a refusal by one unbinds all three. The views exist only after OnAttach, so
// the methods that use them test for null, and OnAttach repeats SetEditor for an editor given
// earlier. Input turns a dropped class into an effect on the bound strip.
void SrcEffDest::SetEditor(project_session* e, const char* name) {
  trackpanel::SetEditor(e);
  if (ancestry) {
    ancestry->SetEditor(e);
    ancestry->SetOwner(this);
  }
  if (destination) {
    destination->SetEditor(e);
    destination->SetOwner(this);
    destination->SetPartNames((std::string(name ? name : "") + "_dst").c_str());
  }
}

// The fixed K_FAIL lets BindItem return this call directly from its failing paths.
kresult SrcEffDest::UnbindAll() {
  UnbindItem();
  if (ancestry) ancestry->Unbind();
  if (destination) destination->UnbindItem();
  return K_FAIL;
}

kresult SrcEffDest::BindItem(viewedititem* strip) {
  if (!strip || base::BindItem(strip) != K_OK) return UnbindAll();
  // The ancestry view is bound first, so a refusal by the destination has to undo it as well.
  if ((ancestry && ancestry->BindItem(strip) != K_OK) || (destination && destination->BindItem(strip) != K_OK))
    return UnbindAll();
  return K_OK;
}

kresult SrcEffDest::OnAttach(gui* g) {
  SetVertical(false);
  if (base::OnAttach(g) != K_OK) return K_FAIL;
  // Its own peer: the screen offers drops to the peers of the gadgets under the pointer.
  SetPeer(this);
  panes_part = dynamic_cast<panes*>(CreateChild(g, "panes", "panes"));
  // Both panes are needed because each becomes the parent of one view below.
  if (!panes_part || !panes_part->GetFirstPane() || !panes_part->GetSecondPane()) return K_FAIL;
  panes_part->MakeHorizontal();
  panes_part->SetStyleName("projpain");
  if (gadget* knob = panes_part->GetKnob()) knob->SetStyleName("projpainknob");
  ancestry = dynamic_cast<mtancestry*>(panes_part->GetFirstPane()->CreateChild(g, "mtancestry", "anc"));
  destination = dynamic_cast<bananacrop*>(panes_part->GetSecondPane()->CreateChild(g, "bananacrop", "dst"));
  if (!ancestry || !destination) return K_FAIL;
  ancestry->SetStyleName("sfd_bnc_anc");
  destination->SetStyleName("sfd_bnc_dst");
  ancestry->SetOwner(this);
  destination->SetOwner(this);
  // An editor set before this point reached only the page, as the views were still null. The style
  // name serves as the prefix: "page" gives "page_dst".
  if (editor) SetEditor(editor, GetStyleName());
  return K_OK;
}

kresult SrcEffDest::Layout(gui* g) {
  // The result is not needed: a failed binding leaves everything unbound, and the panes are still
  // laid out.
  BindItem(editor ? editor->GetCurrentStrip() : nullptr);
  if (!panes_part) return K_OK;
  gfxrect r;
  GetRect(&r);
  // Only the size is kept, as the panes are placed relative to the page: 300 by 200 at 10, 20
  // becomes 0, 0, 300, 200.
  r = gfxrect(0, 0, r.Width(), r.Height());
  panes_part->SetRect(&r);
  return panes_part->Layout(g);
}

kresult SrcEffDest::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  DrawBackground(g);
  return panes_part ? panes_part->Draw(g) : K_OK;
}

kresult SrcEffDest::QueryInput(object* offered) { return offered && offered->IsType("QX7Effect") ? K_OK : K_FAIL; }

object* SrcEffDest::Input(object* sender) {
  if (JobRunning()) return sender;
  gui* g = GetGui();
  viewedititem* strip = GetItem();
  // Stays null unless the sender is itself a class record; other senders go on to the gadget's
  // input.
  auto* effect_class = sender && sender->GetClass() && std::string(sender->GetClass()->GetName()) == "class"
                           ? dynamic_cast<a_class*>(sender)
                           : nullptr;
  if (g && strip && GetTrackItem() && effect_class) {
    editoritem* entry = strip->GetEditorItem();
    // Without an editor item the drop is still taken but changes nothing.
    if (entry) (void)entry->AddEffect(g, effect_class);  // noticed when made
    return sender;
  }
  return gadget::Input(sender);
}

object* srceffdest_factory() { return new (std::nothrow) SrcEffDest(); }

kresult register_srceffdest_class() {
  a_class* c = register_class("SrcEffDest", "trackpanel", srceffdest_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "source, effects, destination");
  return K_OK;
}
