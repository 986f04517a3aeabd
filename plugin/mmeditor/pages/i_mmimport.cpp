// MMImport: the editor's import page.
#include "plugin/mmeditor/pages/i_mmimport.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/kresult.h"

MMImport::MMImport() { import_mode = 1; }

object* mmimport_factory() { return new (std::nothrow) MMImport(); }

kresult register_mmimport_class() {
  a_class* c = register_class("MMImport", "showaudio", mmimport_factory);
  if (!c) return K_FAIL;
  (void)c->SetText("translation", "Import");
  return K_OK;
}
