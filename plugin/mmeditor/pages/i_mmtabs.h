// mmlistab and mmoptab: the editor's two page selectors of its own, one class registered under two
// names. "mmlistab" shows the project tree, the effect classes, the fonts and the key variables;
// "mmoptab" the options page and the progress of jobs. Their tabs and views take the track pages'
// styles, and they leave events to the plain gadget.
#pragma once
#include <cstdint>

#include "kernel/kresult.h"
#include "plugin/grafix/views/i_objectview.h"

class mmeditor;

class mmlistab : public viewselect {
 public:
  using base = viewselect;
  mmlistab() = default;
  ~mmlistab() override = default;
  // The view selector's build; then "Tabs" is styled "mmtraxpanelz" and "Views" "mmtraxpanelviewz".
  [[nodiscard]] int32_t OnAttach(gui* g) override;
  // The plain gadget's: the view selector's own event handling is skipped.
  [[nodiscard]] int32_t OnEvent(gui* g, guievent_record* event) override;

  mmeditor* GetEditor() const { return editor; }
  void SetEditor(mmeditor* e) { editor = e; }

 private:
  mmeditor* editor = nullptr;  // the editor owns this page
};

object* mmlistab_factory();
// "mmlistab" and "mmoptab" from "viewselect": 0, or 1 when either cannot be registered.
[[nodiscard]] kresult register_mmlistab_class();
[[nodiscard]] kresult register_mmoptab_class();
