// point and rect: registration of the geometry value classes.
#include "plugin/grafix/core/i_point.h"

#include "kernel/a_class.h"
#include "plugin/grafix/core/registries.h"
#include "sos/ktext/kresult.h"

namespace {
// Registers classes that have no C++ type of their own: instances come from the plain factory, and
// each listed name becomes an int property, added in list order. Nothing is added when the
// registration fails.
kresult register_int_members(const char* name, std::initializer_list<const char*> members) {
  a_class* c = register_class(name, "gfxobject", gfx_plain_factory);
  if (!c) return K_FAIL;
  for (const char* m : members) c->AddProperty("int", m, 0, nullptr, false, false, false);
  return K_OK;
}
}  // namespace

kresult register_point_class() { return register_int_members("point", {"X", "Y"}); }

kresult register_rect_class() { return register_int_members("rect", {"Left", "Top", "Right", "Bottom"}); }
