// mmdrawtool: the drawing-tool toggle of the current-clip panel.
#include "plugin/mmeditor/pages/i_mmdrawtool.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

mmdrawtool::mmdrawtool() { Hide(); }

// Turns whatever error code the toggle gives into K_FAIL, so callers see two results.
kresult mmdrawtool::OnAttach(gui* g) { return base::OnAttach(g) == K_OK ? K_OK : K_FAIL; }

object* mmdrawtool_factory() { return new (std::nothrow) mmdrawtool(); }

kresult register_mmdrawtool_class() {
  a_class* c = register_class("mmdrawtool", "toggle", mmdrawtool_factory);
  if (!c) return K_FAIL;
  // The member is declared when the lookup finds none, so a second run on the same record does not
  // declare it twice.
  if (!c->FindDeclaration("dragtool", true))
    c->AddProperty("dragtool", "dragtool", 0, nullptr, false, false, false);
  c->SetText("translation", "drawing tool");
  return K_OK;
}
