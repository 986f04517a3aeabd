// The class viewer's module entry: its classes in order, the side-bar view and the object views.
#include "plugin/gadclsview/gadclsview_module.h"

#include "sos/ktext/kresult.h"
#include "plugin/gadclsview/i_classview.h"
#include "plugin/gadclsview/i_vektrans.h"
#include "plugin/gadclsview/i_viewclass.h"
#include "plugin/grafix/views/i_guiapp.h"
#include "plugin/grafix/views/i_objectview.h"

a_class* gadclsview_module_init(kclassloader*) {
  // The entry runs on the thread that starts the class system, before any other thread looks at it.
  static bool ran = false;
  static a_class* record = nullptr;
  if (ran) return record;
  ran = true;
  if (register_classitem_class() != K_OK) return nullptr;
  record = find_class("classitem");
  if (register_classview_class() != K_OK) return record;
  register_viewclassinfo_class();
  register_viewclass_class();
  register_viewtrans_class();
  register_vektrans_class();
  add_sidebar_view("classview");
  for (const char* shown : {"classitem", "class", "classname"})
    for (const char* view : {"viewclass", "viewtrans"}) add_object_view(shown, view);
  return record;
}
