// MMImport: the editor's import page.
#include "plugin/mmeditor/pages/i_mmimport.h"

#include <new>

#include "kernel/a_class.h"
#include "sos/ktext/kresult.h"

MMImport::MMImport() { import_mode = 1; }

object* mmimport_factory() { return new (std::nothrow) MMImport(); }

kresult register_mmimport_class() {
  a_class* c = register_class("MMImport", "showaudio", mmimport_factory);
  if (!c) return K_FAIL;
  c->SetText("translation", "Import");
  // Why a file handed to the page shows nothing (the editor's status line says it).
  c->SetText("errnoreader", "no module reads files ending in");
  c->SetText("errnoextension", "no module reads files without an extension");
  c->SetText("errunreadable", "it cannot be read as sound or video");
  return K_OK;
}
