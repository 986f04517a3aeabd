// The shape, oval and polygon containers.
#include "plugin/mmeditor/effects/container/i_viff_shapecont.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/renderbands.h"

kresult viff_shape::ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!source || !scratch) return K_BADARG;
  if (frame.width != source->width || frame.height != source->height) return K_FAIL;
  const kresult r = scratch->Allocate(source->width, source->height);
  if (r != VX_OK) return r;  // the parent's frame keeps its pixels
  DrawMask(scratch, t, false);
  blend_through_mask(source, frame, *scratch, Outside());
  return K_OK;
}

// ---- the ovals --------------------------------------------------------------------------------------

// ---- the boxes ----------------------------------------------------------------------------------------

kresult viff_box::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("EffAdjMax");
  (void)AddVariableName("EffAdjMax");
  return K_OK;
}

kresult viff_box::ComposeOntoSource(pixelimage* source, ticks t, pixelimage*, heapbuffer*) {
  if (!source || source->width != frame.width || source->height != frame.height) return K_FAIL;
  const int width = source->width;
  const intrect r = CropRect(ToContentTime(t), width, source->height);
  // The rectangle's columns within the frame (none when it is empty or lies outside).
  const int x1 = std::clamp(r.x1, 0, width), x2 = std::clamp(r.x2, x1, width);
  const bool out = outside;
  const size_t word = sizeof(argb);
  renderbands::ForPixelRows(source->height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* s = source->Row(y);
      const argb* f = frame.Row(y);
      if (y >= r.y1 && y < r.y2) {
        if (out) {
          std::memcpy(s, f, static_cast<size_t>(x1) * word);
          std::memcpy(s + x2, f + x2, static_cast<size_t>(width - x2) * word);
        } else {
          std::memcpy(s + x1, f + x1, static_cast<size_t>(x2 - x1) * word);
        }
      } else if (out) {
        std::memcpy(s, f, static_cast<size_t>(width) * word);
      }
    }
  });
  return K_OK;
}

// ---- the ovals --------------------------------------------------------------------------------------

viff_oval::viff_oval(bool outside_variant) : outside(outside_variant) { SetOvalOutline(true); }

kresult viff_oval::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("EffAdjMax");
  (void)AddVariableName("EffAdjMax");
  return K_OK;
}

kresult viff_oval::ComposeOntoSource(pixelimage* source, ticks t, pixelimage*, heapbuffer*) {
  pixelimage into, from;
  intrect r;
  if (!source || !CropView(t, source, &into, &r) || !CropView(t, &frame, &from, &r)) return K_FAIL;
  // The ellipse inscribed in the crop rectangle, its vertical axis stretched to the width: k = w / h
  // in double (a tall oval keeps its shape).
  const double w = static_cast<double>(r.x2) - r.x1, h = static_cast<double>(r.y2) - r.y1;
  const double cx = (static_cast<double>(r.x1) + r.x2) * 0.5, cy = (static_cast<double>(r.y1) + r.y2) * 0.5;
  const double k = w / h, radius2 = (w * 0.5) * (w * 0.5);
  const int width = source->width;
  const bool out = outside;
  renderbands::ForPixelRows(source->height, width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      argb* s = source->Row(y);
      const argb* f = frame.Row(y);
      const double dy = (y - cy) * k;
      for (int x = 0; x < width; x++) {
        const double dx = x - cx;
        if ((dx * dx + dy * dy < radius2) != out) s[x] = f[x];
      }
    }
  });
  return K_OK;
}

// ---- the polygons -----------------------------------------------------------------------------------

kresult viff_policont::DeclareTimeVariables() {
  (void)GetOrCreateTimedProperty("HAPPINESS");
  (void)AddVariableName("HAPPINESS");
  return K_OK;
}

kresult viff_policont::ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!source || !scratch) return K_BADARG;
  const int w = source->width, h = source->height;
  if (frame.width != w || frame.height != h) return K_FAIL;
  // The scratch holds the mask over its upper half and the polygon's crossing counts below.
  const kresult r = scratch->Allocate(w, 2 * h);
  if (r != VX_OK) return r;
  pixelimage mask, marks;
  mask.ViewOf(scratch);
  marks.ViewOf(scratch);
  const intrect upper(0, 0, w, h), lower(0, h, w, 2 * h);
  if (mask.Crop(&upper) != VX_OK || marks.Crop(&lower) != VX_OK || mask.width != w || mask.height != h ||
      marks.width != w || marks.height != h)
    return K_FAIL;
  intpoint** corners = nullptr;
  const int32_t n = Corners(t, &corners);
  if (n < 2) return K_OK;
  bool wrote = false;
  const kresult m = mask.MaskPolygon(corners, n, &marks, Outside(), &wrote);
  // Without a mask there is nothing to blend by: the parent's frame keeps its pixels.
  if (m != VX_OK || !wrote) return m;
  blend_through_mask(source, frame, mask, false);
  return K_OK;
}

// ---- registration -----------------------------------------------------------------------------------

namespace {

template <bool Outside>
object* make_oval() {
  return new (std::nothrow) viff_oval(Outside);
}

template <bool Outside>
object* make_policont() {
  return new (std::nothrow) viff_policont(Outside);
}

template <shape_kind Kind, bool Outside>
object* make_shape() {
  return new (std::nothrow) viff_shape(Kind, Outside);
}

kresult leaf(const char* name, kfactory factory) {
  return register_effect_leaf(name, "viff_cont_shapesharp", factory) ? K_OK : K_FAIL;
}

}  // namespace

template <bool Outside>
object* make_box() {
  return new (std::nothrow) viff_box(Outside);
}

kresult register_viff_box_class() { return leaf("viff_box", make_box<false>); }
kresult register_viff_boxi_class() { return leaf("viff_boxi", make_box<true>); }
kresult register_viff_oval_class() { return leaf("viff_oval", make_oval<false>); }
kresult register_viff_ovali_class() { return leaf("viff_ovali", make_oval<true>); }

kresult register_viff_policont_classes() {
  const kresult inside = leaf("viff_policonti", make_policont<false>);
  const kresult outside = leaf("viff_policonto", make_policont<true>);
  return inside == K_OK && outside == K_OK ? K_OK : K_FAIL;
}

kresult register_viff_shape_classes() {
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
  kresult r = K_OK;
  for (const auto& s : shapes)
    if (!register_shape_class(s.name, "viff_cont_shapegrad", s.factory, s.kind)) r = K_FAIL;
  return r;
}
