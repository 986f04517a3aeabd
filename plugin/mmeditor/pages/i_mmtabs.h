// mmlistab and mmoptab: the editor's two page selectors of its own, one class registered under two
// names. "mmlistab" shows the project tree, the effect classes, the fonts and the key variables;
// "mmoptab" the options page and the progress of jobs. Their tabs and views take the track pages'
// styles, and they leave events to the plain gadget.
#pragma once
#include <cstdint>

#include "plugin/grafix/views/i_objectview.h"
#include "sos/ktext/kresult.h"

class project_session;

class mmlistab : public viewselect {
 public:
  using base = viewselect;
  mmlistab() = default;
  ~mmlistab() override = default;
  // The view selector's build; then "Tabs" is styled "mmtraxpanelz" and "Views" "mmtraxpanelviewz".
  kresult OnAttach(gui* g) override;
  // The plain gadget's: the view selector's own event handling is skipped.
  kresult OnEvent(gui* g, guievent_record* event) override;

  project_session* GetEditor() const { return editor; }
  void SetEditor(project_session* e) { editor = e; }

 private:
  project_session* editor = nullptr;  // the editor owns this page
};

object* mmlistab_factory();
// "mmlistab" and "mmoptab" from "viewselect": K_OK, or K_FAIL when either cannot be registered.
kresult register_mmlistab_class();
kresult register_mmoptab_class();
