// The alpha shapes and the polygon alpha masks.
#include "plugin/mmeditor/effects/bmfilter/i_viff_alphashape.h"

#include <new>

#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

// Each instantiation is a factory without arguments, as the registration table needs, with the
// shape and the masked side fixed at compile time; a failed allocation gives null.
template <shape_kind Kind, bool Outside>
object* make_shape() {
  return new (std::nothrow) viff_shalpha(fx::shape_mask{Kind, Outside});
}

template <bool Outside>
object* make_polygon() {
  return new (std::nothrow) viff_polialpha(fx::polygon_mask{Outside});
}

}  // namespace

// Expects the group viff_alphashape, named as parent here, to be registered already. The Outside
// flag decides the side, not the name's ending: viff_shalpha_circli is the outside circle, while
// viff_shalpha_recti has the flag false.
kresult register_viff_alphashape_classes() {
  const struct {
    const char* name;
    kfactory factory;
    shape_kind kind;
  } shapes[] = {
      {"viff_shalpha_circle", make_shape<shape_kind::circle, false>, shape_kind::circle},
      {"viff_shalpha_circli", make_shape<shape_kind::circle, true>, shape_kind::circle},
      {"viff_shalpha_recti", make_shape<shape_kind::rectangle, false>, shape_kind::rectangle},
      {"viff_shalpha_recto", make_shape<shape_kind::rectangle, true>, shape_kind::rectangle},
      {"viff_shalpha_elli", make_shape<shape_kind::ellipse, false>, shape_kind::ellipse},
      {"viff_shalpha_ello", make_shape<shape_kind::ellipse, true>, shape_kind::ellipse},
      {"viff_shalpha_rlini", make_shape<shape_kind::line, false>, shape_kind::line},
      {"viff_shalpha_rlino", make_shape<shape_kind::line, true>, shape_kind::line},
  };
  // The kind is given twice, inside the factory and to the class, so both entries of a row have to
  // agree.
  for (const auto& s : shapes) register_shape_class(s.name, "viff_alphashape", s.factory, s.kind);
  register_effect_leaf("viff_polialph", "viff_alphashape", make_polygon<false>);
  register_effect_leaf("viff_polialpo", "viff_alphashape", make_polygon<true>);
  return K_OK;
}
