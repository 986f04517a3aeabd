// mmlistab and mmoptab: the editor's page selectors.
#include "plugin/mmeditor/pages/i_mmtabs.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

kresult mmlistab::OnAttach(gui* g) {
  const kresult r = base::OnAttach(g);
  if (r != K_OK) return r;
  // The two parts are looked up after the base has built them. One that is missing is left
  // unstyled and does not fail the attach.
  if (gadget* tabs = GetTabs()) tabs->SetStyleName("mmtraxpanelz");
  if (gadget* views = GetViews()) views->SetStyleName("mmtraxpanelviewz");
  return K_OK;
}

kresult mmlistab::OnEvent(gui* g, guievent_record* event) { return gadget::OnEvent(g, event); }

object* mmlistab_factory() { return new (std::nothrow) mmlistab(); }

kresult register_mmlistab_class() {
  a_class* c = register_class("mmlistab", "viewselect", mmlistab_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Lists");
  return K_OK;
}

kresult register_mmoptab_class() {
  // Uses the factory of "mmlistab", so objects of both names have the same C++ type. A
  // dynamic_cast cannot tell them apart; the registered class name can.
  a_class* c = register_class("mmoptab", "viewselect", mmlistab_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Options");
  return K_OK;
}
