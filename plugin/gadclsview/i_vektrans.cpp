// vektrans: the translator application's build and layout.
#include "plugin/gadclsview/i_vektrans.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"
#include "plugin/gadclsview/i_classview.h"
#include "plugin/gadclsview/i_viewclass.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/grafix/pictures/i_vekout.h"
#include "plugin/grafix/views/i_objectview.h"
#include "plugin/grafix/widgets/i_panes.h"

// Assembles the translator from existing gadgets: a view selector holding a two-pane page and an
// about box. OnAttach makes the parts from the outside in, then makes the translation view the
// class tree's peer, so a clicked class travels from the tree to that view. The member pointers
// only refer to children; OnAttach and OnDetach both clear them, and Layout fails while there is
// no view selector.
vektrans::vektrans() { version_text.SetText(kVektransVersionText); }

const char* vektrans::GetVersionText() {
  if (!version_text.HasText()) version_text.SetText(kVektransVersionText);
  return version_text.GetText();
}

kresult vektrans::OnAttach(gui* g) {
  // Cleared before the base's build, so an attach that fails halfway leaves null for each part not
  // reached.
  view_select = nullptr;
  panes_page = nullptr;
  class_tree = nullptr;
  trans_view = nullptr;
  about = nullptr;
  if (kresult r = base::OnAttach(g); r != K_OK) return r;
  auto* vs = dynamic_cast<viewselect*>(CreateChild(g, "viewselect", "viewselect"));
  if (!vs) return K_FAIL;
  view_select = vs;
  auto* page = dynamic_cast<panes*>(vs->CreateChild(g, "panes", "panes"));
  if (!page || !page->GetFirstPane() || !page->GetSecondPane()) return K_FAIL;
  panes_page = page;
  page->MakeHorizontal();
  auto* tree = dynamic_cast<classview*>(page->GetFirstPane()->CreateChild(g, "classview", "classview"));
  auto* trans = dynamic_cast<viewtrans*>(page->GetSecondPane()->CreateChild(g, "viewtrans", "viewtrans"));
  if (!tree || !trans) return K_FAIL;
  class_tree = tree;
  trans_view = trans;
  // A click on a class in the tree shows its texts.
  if (tree->SetPeer(trans) != K_OK) return K_FAIL;
  auto* box = dynamic_cast<vekout*>(vs->CreateChild(g, "vekout", "vekout"));
  if (!box) return K_FAIL;
  about = box;
  box->SetProductInfo("prodnam", "vek GUI Translator");
  box->SetProductInfo("prodid", "vektrans");
  // Built again with the product's own name (the box built its default document when it joined).
  box->BuildAboutDocument(g, nullptr);
  return K_OK;
}

kresult vektrans::OnDetach(gui* g) {
  // Dropped before the base detaches, so no getter hands out a part being taken down.
  view_select = nullptr;
  panes_page = nullptr;
  class_tree = nullptr;
  trans_view = nullptr;
  about = nullptr;
  return base::OnDetach(g);
}

kresult vektrans::Layout(gui* g) {
  if (!view_select) return K_FAIL;
  gfxrect r;
  GetRect(&r);
  // Only the size is taken from the rectangle; the selector goes to 0, 0 wherever the application
  // itself lies.
  view_select->SetSize(r.Width(), r.Height());
  view_select->MoveTo(0, 0);
  return view_select->Layout(g);
}

object* vektrans::Input(object* input) { return gadget::Input(input); }

object* vektrans_factory() { return new (std::nothrow) vektrans(); }

kresult register_vektrans_class() { return register_class("vektrans", "guiapp", vektrans_factory) ? K_OK : K_FAIL; }
