// The class viewer's module entry.
#pragma once

#include "kernel/a_class.h"

// Registers classitem, classview, viewclassinfo, viewclass, viewtrans and vektrans, adds the class tree
// to the side bar and the two class views to the object views of class items, classes and class names;
// once only (later calls return the first result): the "classitem" record, or null.
a_class* gadclsview_module_init(kclassloader* loader);
