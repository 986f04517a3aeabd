// The shape, oval and polygon containers.
#include "plugin/mmeditor/effects/container/i_viff_shapecont.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/renderbands.h"

namespace {

constexpr fx::param<fx::adjmax_params> kAdjMax[] = {
    fx::shared<fx::adjmax_params>("EffAdjMax", &fx::adjmax_params::adjust)};

}  // namespace

namespace fx {

// ---- the boxes ----------------------------------------------------------------------------------------

table<adjmax_params> box::Table() const { return kAdjMax; }

kresult box::compose(const params&, pixelimage& source, pixelimage& work, scratch& s) const {
  // Rows of both images are copied by the source's width and height, so a smaller work image would
  // be read past its end.
  if (source.width != work.width || source.height != work.height) return K_FAIL;
  const int width = source.width;
  const intrect r = s.crop;
  // The rectangle's columns within the frame (none when it is empty or lies outside).
  const int x1 = std::clamp(r.x1, 0, width), x2 = std::clamp(r.x2, x1, width);
  // The lower bound for x2 is x1, so no length below can be negative before it becomes a size_t.
  // In a frame 100 wide, columns -10..30 become 0..30. An empty 50..40 becomes 50..50: the inside
  // form copies nothing and the outside form copies the full row in two parts.
  const bool out = outside;
  const size_t word = sizeof(argb);
  renderbands::ForPixelRows(source.height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* sr = source.Row(y);
      const argb* f = work.Row(y);
      // The lower and right edges are exclusive. y1 and y2 need no clamping because y itself never
      // leaves the frame.
      if (y >= r.y1 && y < r.y2) {
        if (out) {
          std::memcpy(sr, f, static_cast<size_t>(x1) * word);
          std::memcpy(sr + x2, f + x2, static_cast<size_t>(width - x2) * word);
        } else {
          std::memcpy(sr + x1, f + x1, static_cast<size_t>(x2 - x1) * word);
        }
      } else if (out) {
        // Rows above and below the rectangle lie wholly outside it: the outside form takes them
        // complete, the inside form leaves the parent's pixels.
        std::memcpy(sr, f, static_cast<size_t>(width) * word);
      }
    }
  });
  return K_OK;
}

// ---- the ovals --------------------------------------------------------------------------------------

table<adjmax_params> oval::Table() const { return kAdjMax; }

kresult oval::compose(const params&, pixelimage& source, pixelimage& work, scratch& s) const {
  // The two views only test the crop: a rectangle that crop_view refuses for either image ends the
  // call before a pixel is written. The loop addresses full rows instead, because the outside form
  // also writes beyond the rectangle.
  pixelimage into, from;
  const intrect r = s.crop;
  if (source.width != work.width || source.height != work.height || !crop_view(&source, r, &into) ||
      !crop_view(&work, r, &from))
    return K_FAIL;
  // The ellipse inscribed in the crop rectangle, its vertical axis stretched to the width: k = w / h
  // in double (a tall oval keeps its shape).
  const double w = static_cast<double>(r.x2) - r.x1, h = static_cast<double>(r.y2) - r.y1;
  const double cx = (static_cast<double>(r.x1) + r.x2) * 0.5, cy = (static_cast<double>(r.y1) + r.y2) * 0.5;
  // Scaling dy by k turns the ellipse test into a circle test. For the crop 10..50 by 0..80, k =
  // 0.5, radius2 = 400 and the centre is (30, 40). Pixel (30, 70) has dy = 15, and 225 < 400 puts
  // it inside; (30, 0) has dy = -20, and 400 is not below 400, so it is outside.
  const double k = w / h, radius2 = (w * 0.5) * (w * 0.5);
  const int width = source.width;
  const bool out = outside;
  renderbands::ForPixelRows(source.height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* sr = source.Row(y);
      const argb* f = work.Row(y);
      const double dy = (y - cy) * k;
      for (int x = 0; x < width; x++) {
        const double dx = x - cx;
        // Comparing with out reverses the choice for the outside form, so the two forms split the
        // frame with no pixel in both or in neither.
        if ((dx * dx + dy * dy < radius2) != out) sr[x] = f[x];
      }
    }
  });
  return K_OK;
}

}  // namespace fx

// ---- registration -----------------------------------------------------------------------------------

namespace {

// A factory is called without arguments, so the variant has to be part of the function's type;
// each instantiation builds one fixed form.
template <bool Outside>
object* make_oval() {
  return new (std::nothrow) viff_oval(fx::oval{Outside});
}

template <bool Outside>
object* make_policont() {
  return new (std::nothrow) viff_policont(fx::polygon_container{Outside});
}

template <shape_kind Kind, bool Outside>
object* make_shape() {
  return new (std::nothrow) viff_shape(fx::shape_container{Kind, Outside});
}

// Turns the class pointer into a result code, with the parent group fixed for all the hard-edged
// shapes.
kresult leaf(const char* name, kfactory factory) {
  return register_effect_leaf(name, "viff_cont_shapesharp", factory) ? K_OK : K_FAIL;
}

}  // namespace

template <bool Outside>
object* make_box() {
  return new (std::nothrow) viff_box(fx::box{Outside});
}

kresult register_viff_box_class() { return leaf("viff_box", make_box<false>); }
// The ending i stands for the outside form here and in viff_ovali, but viff_policonti below is the
// inside form.
kresult register_viff_boxi_class() { return leaf("viff_boxi", make_box<true>); }
kresult register_viff_oval_class() { return leaf("viff_oval", make_oval<false>); }
kresult register_viff_ovali_class() { return leaf("viff_ovali", make_oval<true>); }

kresult register_viff_policont_classes() {
  // Both are registered before either result is tested, so a failure of the first does not cost
  // the second.
  const kresult inside = leaf("viff_policonti", make_policont<false>);
  const kresult outside = leaf("viff_policonto", make_policont<true>);
  return inside == K_OK && outside == K_OK ? K_OK : K_FAIL;
}

kresult register_viff_shape_classes() {
  // The kind is given twice per entry, once to the factory for the object and once for the class
  // record, and the two must agree. The endings are uneven: viff_shape_circli is the outside form,
  // while recti, elli and rlini are inside forms.
  const struct {
    const char* name;
    kfactory factory;
    shape_kind kind;
  } shapes[] = {
      {"viff_shape_circle", make_shape<shape_kind::circle, false>, shape_kind::circle},
      {"viff_shape_circli", make_shape<shape_kind::circle, true>, shape_kind::circle},
      {"viff_shape_recti", make_shape<shape_kind::rectangle, false>, shape_kind::rectangle},
      {"viff_shape_recto", make_shape<shape_kind::rectangle, true>, shape_kind::rectangle},
      {"viff_shape_elli", make_shape<shape_kind::ellipse, false>, shape_kind::ellipse},
      {"viff_shape_ello", make_shape<shape_kind::ellipse, true>, shape_kind::ellipse},
      {"viff_shape_rlini", make_shape<shape_kind::line, false>, shape_kind::line},
      {"viff_shape_rlino", make_shape<shape_kind::line, true>, shape_kind::line},
  };
  // A failed shape is remembered but does not stop the loop, so the remaining shapes are still
  // registered.
  kresult r = K_OK;
  for (const auto& s : shapes)
    if (!register_shape_class(s.name, "viff_cont_shapegrad", s.factory, s.kind)) r = K_FAIL;
  return r;
}
