// dragtool: the base of the drag tools, and the registry of tool kinds on the gadget class.
#include "plugin/grafix/i_dragtool.h"

#include <new>

#include "kernel/a_class.h"
#include "kernel/i_array.h"
#include "kernel/i_classname.h"
#include "kernel/kresult.h"
#include "plugin/grafix/i_gadget.h"

// Provides the drag tool base, which draws no outline of its own, and adds tool classes to the
// DragTools array of the gadget class. That class and its array must exist before a kind can be
// added.
int32_t dragtool::DrawPreview(bitmap*) { return K_FAIL; }

int32_t dragtool::SetBounds(gfxrect b) {
  bounds = b;
  return K_OK;
}

object* dragtool_factory() { return new (std::nothrow) dragtool(); }

int32_t register_dragtool_class() {
  if (!register_class("dragtool", "gfxobject", dragtool_factory)) return K_FAIL;
  (void)register_classname_class("dragtool");
  return K_OK;
}

int32_t add_dragtool_kind(const char* class_name) {
  a_class* g = gadget_class_record();
  auto* tools = g ? dynamic_cast<array*>(g->GetMember("DragTools")) : nullptr;
  a_class* c = class_name && *class_name ? find_class(class_name) : nullptr;
  // The name must belong to a registered class derived from dragtool, since the element is made
  // from the name.
  if (!tools || !c || !c->DerivesFrom("dragtool")) return K_BADARG;
  return tools->CreateElement(class_name, 0) ? K_OK : K_FAIL;
}
