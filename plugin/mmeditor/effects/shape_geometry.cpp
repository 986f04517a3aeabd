// The four shape geometries and the polygons, shared by the mask and the container families.
#include "plugin/mmeditor/effects/shape_geometry.h"

#include <cmath>
#include <cstring>

#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using fx::shape_action;
using fx::shape_tool;
using fx::shared;
using P = fx::shape_params;

constexpr const char* kGradText = "draw a line indicating gradient size";
constexpr const char* kDaadText = "indicate point on the circumference";

// Each row ties a variable's name to the field it fills, and the rows stand in the order the
// variables are listed. The four geometries share one struct, so a field's meaning depends on the
// table: size is a radius here and focal_distadd in the ellipse's.
constexpr fx::param<P> kCircle[] = {shared<P>("VECircCentreX", &P::x0), shared<P>("VECircCentreY", &P::y0),
                                    shared<P>("VECircRadius", &P::size), shared<P>("qx7_gradient_size", &P::gradient)};
constexpr fx::param<P> kEllipse[] = {shared<P>("focus0_x", &P::x0),      shared<P>("focus0_y", &P::y0),
                                     shared<P>("focus1_x", &P::x1),      shared<P>("focus1_y", &P::y1),
                                     shared<P>("focal_distadd", &P::size), shared<P>("qx7_gradient_size", &P::gradient)};
constexpr fx::param<P> kRectangle[] = {shared<P>("qx7_rect_left", &P::x0), shared<P>("qx7_rect_top", &P::y0),
                                       shared<P>("qx7_rect_right", &P::x1), shared<P>("qx7_rect_bottom", &P::y1),
                                       shared<P>("qx7_gradient_size", &P::gradient)};
constexpr fx::param<P> kLine[] = {shared<P>("VEPoint0X", &P::x0),      shared<P>("VEPoint0Y", &P::y0),
                                  shared<P>("VEPoint1X", &P::x1),      shared<P>("VEPoint1Y", &P::y1),
                                  shared<P>("VECircRadius", &P::size), shared<P>("qx7_gradient_size", &P::gradient)};

constexpr shape_tool kCircleTools[] = {{"circ", "dragtool_circle", "draw the circle", shape_action::circ},
                                       {"grad", "dragtool_line", kGradText, shape_action::grad}};
constexpr shape_tool kEllipseTools[] = {{"focs", "dragtool_line", "draw line indicating focal points.", shape_action::focs},
                                        {"daad", "dragtool", kDaadText, shape_action::daad},
                                        {"grad", "dragtool_line", kGradText, shape_action::grad}};
constexpr shape_tool kRectangleTools[] = {{"rect", "dragtool_rect", "draw the rectangle", shape_action::rect},
                                          {"grad", "dragtool_line", kGradText, shape_action::grad}};
constexpr shape_tool kLineTools[] = {{"focs", "dragtool_line", "draw line.", shape_action::focs},
                                     {"daad", "dragtool", kDaadText, shape_action::daad},
                                     {"grad", "dragtool_line", kGradText, shape_action::grad}};

// One geometry's variables beside its drawing tools, so that both are picked by the same index.
struct geometry {
  fx::table<P> variables;
  std::span<const shape_tool> tools;
};

// In the order of shape_kind.
const geometry kGeometries[] = {
    {kCircle, kCircleTools}, {kEllipse, kEllipseTools}, {kRectangle, kRectangleTools}, {kLine, kLineTools}};

// The enum's value is the index without a range check: circle is 0 and line is 3. A new shape_kind
// needs its row in kGeometries at the same place.
const geometry& geometry_of(shape_kind kind) { return kGeometries[static_cast<int>(kind)]; }

// The mask's list has no HAPPINESS, so nothing here ties polygon_params::happiness to a variable
// for it; only the container's list does.
constexpr fx::param<fx::polygon_params> kPolygonMask[] = {fx::points(&fx::polygon_params::points)};
constexpr fx::param<fx::polygon_params> kPolygonContainer[] = {
    shared<fx::polygon_params>("HAPPINESS", &fx::polygon_params::happiness), fx::points(&fx::polygon_params::points)};

#if defined(__SSE2__)
// Four pixels: every channel (w × a + s × (255 − a)) >> 8, a the alpha of the mask word of each.
inline __m128i blend_by_mask4(__m128i s, __m128i w, __m128i m, bool inverse) {
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i mlo = _mm_unpacklo_epi8(m, z), mhi = _mm_unpackhi_epi8(m, z);
  // Widened to 16 bits, a pixel is four lanes with alpha in the highest; selector 0xFF copies that
  // lane over all four, in the low and then the high pixel of each half. A mask word with alpha
  // 128 thus gives 128 as the weight of all its channels.
  __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mlo, 0xFF), 0xFF);
  __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(mhi, 0xFF), 0xFF);
  if (inverse) {
    alo = _mm_sub_epi16(full, alo);
    ahi = _mm_sub_epi16(full, ahi);
  }
  // With w = 200, s = 100 and a = 128 a channel is (25600 + 12700) >> 8 = 149. The weights add up
  // to 255 but the shift divides by 256, so even a = 255 turns w = 200 into 199.
  const __m128i lo =
      pixelrows::sse2::blend16(_mm_unpacklo_epi8(w, z), _mm_unpacklo_epi8(s, z), alo, _mm_sub_epi16(full, alo));
  const __m128i hi =
      pixelrows::sse2::blend16(_mm_unpackhi_epi8(w, z), _mm_unpackhi_epi8(s, z), ahi, _mm_sub_epi16(full, ahi));
  // The largest channel is 255 × 255 >> 8 = 254, so the saturating pack changes no value.
  return _mm_packus_epi16(lo, hi);
}
#endif

// Whole groups of four go through SSE2 where it is built in, and the plain loop takes the rest:
// for n = 10, eight pixels and then two. Both paths must round alike, or the last pixels of a row
// would differ from their neighbours.
void blend_by_mask_row(argb* s, const argb* w, const argb* m, size_t n, bool inverse) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(s + i);
    _mm_storeu_si128(p, blend_by_mask4(_mm_loadu_si128(p), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i)), inverse));
  }
#endif
  for (; i < n; i++) {
    const uint32_t a = m[i] >> 24;
    s[i] = blend_word(w[i], s[i], inverse ? 255 - a : a);
  }
}

}  // namespace

void blend_through_mask(pixelimage* s, const pixelimage& w, const pixelimage& m, bool inverse) {
  // A missing target, or a work image or mask smaller than it, leaves s untouched, and the caller
  // gets no sign of it. Larger ones are allowed: only their top left part is read.
  if (!s || w.width < s->width || w.height < s->height || m.width < s->width || m.height < s->height) return;
  const size_t n = static_cast<size_t>(s->width);
  // Row y of s depends on row y of the three images alone, so the rows can be split into ranges at
  // any place.
  renderbands::ForPixelRows(s->height, s->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) blend_by_mask_row(s->Row(y), w.Row(y), m.Row(y), n, inverse);
  });
}

// The tool texts are set on the class record, so registration has to succeed first; on failure the
// result is null and no text is set.
a_class* register_shape_class(const char* name, const char* base, kfactory factory, shape_kind kind) {
  a_class* c = register_effect_leaf(name, base, factory);
  if (!c) return nullptr;
  for (const shape_tool& t : geometry_of(kind).tools) c->SetText(t.name, t.text);
  return c;
}

namespace fx {

table<shape_params> shape_table(shape_kind kind) { return geometry_of(kind).variables; }
std::span<const shape_tool> shape_tools(shape_kind kind) { return geometry_of(kind).tools; }

// Passes on just the fields the shape has: the circle ignores (x1, y1) and the rectangle ignores
// size. A null image is a no-op.
void draw_shape_mask(shape_kind kind, const shape_params& p, pixelimage* img, bool invert) {
  if (!img) return;
  switch (kind) {
    case shape_kind::circle:
      img->MaskCircle(p.x0, p.y0, p.size, p.gradient, invert);
      break;
    case shape_kind::ellipse:
      img->MaskEllipse(p.x0, p.y0, p.x1, p.y1, p.size, p.gradient, invert);
      break;
    case shape_kind::rectangle:
      img->MaskSoftRect(p.x0, p.y0, p.x1, p.y1, p.gradient, invert);
      break;
    case shape_kind::line:
      img->MaskCapsule(p.x0, p.y0, p.x1, p.y1, p.size, p.gradient, invert);
      break;
  }
}

// The mask is drawn straight into the frame's own alpha, with outside as the inversion.
kresult shape_mask::process(const params& p, pixelimage& frame, scratch&) const {
  draw_shape_mask(kind, p, &frame, outside);
  return K_OK;
}

kresult shape_container::compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const {
  pixelimage* mask = s.image;
  if (!mask) return K_BADARG;
  // Stricter than blend_through_mask, which would take a larger work image: here the sizes must be
  // equal, and a mismatch is reported instead of passed over.
  if (work.width != source.width || work.height != source.height) return K_FAIL;
  const kresult r = mask->Allocate(source.width, source.height);
  if (r != VX_OK) return r;  // the parent's frame keeps its pixels
  draw_shape_mask(kind, p, mask, false);
  // The mask was drawn uninverted, and outside is applied here as 255 − a. Inverting in both
  // places would cancel out. The blend reads only the mask's alpha, so its colours do not matter.
  blend_through_mask(&source, work, *mask, outside);
  return K_OK;
}

// ---- polygons ---------------------------------------------------------------------------------------

int32_t polygon_scratch::Corners(const polygon_params& p) {
  // Both grow with the points only: a frame allocates nothing.
  at.resize(p.points.size());
  // Both lists get their size before any address is taken: corners points into at, and a later
  // resize of at could leave those pointers dangling. They hold until the next call.
  corners.resize(p.points.size());
  for (size_t i = 0; i < p.points.size(); i++) {
    at[i] = p.points[i].at;
    corners[i] = &at[i];
  }
  return static_cast<int32_t>(corners.size());
}

table<polygon_params> polygon_mask::Table() const { return kPolygonMask; }

kresult polygon_mask::process(const params& p, pixelimage& frame, scratch& s) const {
  const int32_t n = s.Corners(p);
  // With no corner or a single one the frame's alpha stays and the result is still K_OK; from two
  // corners on, MaskPolygon decides.
  if (n < 2) return K_OK;
  return frame.MaskPolygon(s.corners.data(), n, s.image, outside);
}

table<polygon_params> polygon_container::Table() const { return kPolygonContainer; }

kresult polygon_container::compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const {
  pixelimage* spare = s.image;
  if (!spare) return K_BADARG;
  const int w = source.width, h = source.height;
  if (work.width != w || work.height != h) return K_FAIL;
  // The scratch holds the mask over its upper half and the polygon's crossing counts below.
  const kresult r = spare->Allocate(w, 2 * h);
  if (r != VX_OK) return r;
  pixelimage mask, marks;
  mask.ViewOf(spare);
  marks.ViewOf(spare);
  // For a 640 × 480 source the scratch is 640 × 960: the mask takes rows 0 to 479 and the counts
  // rows 480 to 959, so neither overwrites the other.
  const intrect upper(0, 0, w, h), lower(0, h, w, 2 * h);
  // The sizes are checked as well as the results, because a half that came out smaller would no
  // longer match the source row for row.
  if (mask.Crop(&upper) != VX_OK || marks.Crop(&lower) != VX_OK || mask.width != w || mask.height != h ||
      marks.width != w || marks.height != h)
    return K_FAIL;
  const int32_t n = s.Corners(p);
  // Too few corners is not an error: source is returned as it came, with nothing blended in.
  if (n < 2) return K_OK;
  bool wrote = false;
  const kresult m = mask.MaskPolygon(s.corners.data(), n, &marks, outside, &wrote);
  // Without a mask there is nothing to blend by: the parent's frame keeps its pixels.
  if (m != VX_OK || !wrote) return m;
  // The inversion already happened in MaskPolygon, which was given outside, so the blend takes the
  // mask as it is. The shape container does it the other way round.
  blend_through_mask(&source, work, mask, false);
  return K_OK;
}

}  // namespace fx
