// QX7VideoEffect: overlays on the preview (the crop outline, markers read from variables, the point
// list) and the free marker functions. Every overlay inverts the pixels it draws over (transparent black
// in the inverting mode), so it shows on any picture.
#include <cmath>
#include <vector>

#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/vekpix/draw.h"

namespace {

// Positions reach the screen in one chain: a marker's variable is read in the pixels of the frame
// that Width and Height describe, scaled by ScaleXToImage or ScaleYToImage to the preview, clamped
// to an integer and drawn. The marker methods draw nothing when the image or any named variable is
// absent. DrawPointList takes its positions from ListPoints instead and needs the tool panel,
// whose colour marks keyed points. draw_cross_marker works without an effect, on coordinates that
// are preview pixels already.
constexpr argb kOverlay = black_alpha(0);
constexpr int kInvert = draw_invert;

// A marker's variable, named by the caller, at the effect's content time for root time t.
double MarkerValue(QX7VideoEffect* effect, ticks t, const char* name) {
  return effect->GetValueAt(effect->ToContentTime(t), name);
}

}  // namespace

bool QX7VideoEffect::CanDrawOverlay(pixelimage* preview, object* tool) {
  // Width and Height are the divisors of the scaling below, so a missing member (read as 0) must
  // rule out drawing. The tool only has to exist; its kind is not tested.
  return tool && preview && preview->width > 1 && preview->height > 1 && GetMemberInt("Width", 0) > 1 &&
         GetMemberInt("Height", 0) > 1;
}

double QX7VideoEffect::ScaleXToImage(double x, const pixelimage* img) {
  const int32_t w = GetMemberInt("Width", 0);
  // The product is formed in double, so it cannot overflow an integer, and the fraction survives
  // until the caller clamps. With Width 1920 and a preview 640 wide, x = 960 gives 320. No image
  // or no width gives 0.
  return img && w ? x * img->width / w : 0;
}

double QX7VideoEffect::ScaleYToImage(double y, const pixelimage* img) {
  const int32_t h = GetMemberInt("Height", 0);
  return img && h ? y * img->height / h : 0;
}

void QX7VideoEffect::ScaleRectToImage(intrect* r, const pixelimage* img) {
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  if (!r || !img) return;
  // The rectangle is overwritten in place, so call this once per rectangle. Width and Height are
  // used as divisors untested here and must be nonzero, as CanDrawOverlay checks.
  r->x1 = mul_div(r->x1, img->width, w);
  r->x2 = mul_div(r->x2, img->width, w);
  r->y1 = mul_div(r->y1, img->height, h);
  r->y2 = mul_div(r->y2, img->height, h);
}

// ---- markers from variables ------------------------------------------------------------------------

void QX7VideoEffect::DrawLineMarker(pixelimage* img, ticks t, const char* x1, const char* y1, const char* x2,
                                    const char* y2) {
  // All four variables are needed: a line with one coordinate missing is left out instead of being
  // drawn to a made-up end.
  if (!img || !FindTimedProperty(x1) || !FindTimedProperty(y1) || !FindTimedProperty(x2) || !FindTimedProperty(y2))
    return;
  img->DrawLine(clamp_to_int(ScaleXToImage(MarkerValue(this, t, x1), img)), clamp_to_int(ScaleYToImage(MarkerValue(this, t, y1), img)),
                clamp_to_int(ScaleXToImage(MarkerValue(this, t, x2), img)), clamp_to_int(ScaleYToImage(MarkerValue(this, t, y2), img)),
                kOverlay, kInvert);
}

void QX7VideoEffect::DrawPointMarker(pixelimage* img, ticks t, const char* x, const char* y) {
  if (!img || !FindTimedProperty(x) || !FindTimedProperty(y)) return;
  // The margin of 8 keeps the arms below inside int32_t: px is at most 2147483639, so px + 8 still
  // fits. The arms are 8 preview pixels long whatever the scale.
  const int32_t px = clamp_to_int(ScaleXToImage(MarkerValue(this, t, x), img), INT32_MIN + 8, INT32_MAX - 8);
  const int32_t py = clamp_to_int(ScaleYToImage(MarkerValue(this, t, y), img), INT32_MIN + 8, INT32_MAX - 8);
  img->DrawLine(px - 8, py, px + 8, py, kOverlay, kInvert);
  img->DrawLine(px, py - 8, px, py + 8, kOverlay, kInvert);
}

void QX7VideoEffect::DrawCircleMarker(pixelimage* img, ticks t, const char* x, const char* y, const char* radius) {
  if (!img || !FindTimedProperty(x) || !FindTimedProperty(y) || !FindTimedProperty(radius)) return;
  // A single radius cannot follow two scales, so it takes the vertical one and the shape stays a
  // circle even if the preview stretches the frame. With Height 1080 and a preview 540 high, a
  // radius of 100 becomes 50.
  img->DrawCircle(clamp_to_int(ScaleXToImage(MarkerValue(this, t, x), img)), clamp_to_int(ScaleYToImage(MarkerValue(this, t, y), img)),
                  clamp_to_int(ScaleYToImage(MarkerValue(this, t, radius), img)), kOverlay, kInvert);
}

void QX7VideoEffect::DrawFociEllipse(pixelimage* img, ticks t, const char* f0x, const char* f0y, const char* f1x,
                                     const char* f1y, const char* extra) {
  if (!img || !FindTimedProperty(f0x) || !FindTimedProperty(f0y) || !FindTimedProperty(f1x) ||
      !FindTimedProperty(f1y) || !FindTimedProperty(extra))
    return;
  // Each focus is scaled per axis, but extra is a length and takes the vertical scale. It is
  // passed on as it is, while DrawLineEllipse adds the distance between the foci first.
  img->DrawEllipseFoci(
      clamp_to_int(ScaleXToImage(MarkerValue(this, t, f0x), img)), clamp_to_int(ScaleYToImage(MarkerValue(this, t, f0y), img)),
      clamp_to_int(ScaleXToImage(MarkerValue(this, t, f1x), img)), clamp_to_int(ScaleYToImage(MarkerValue(this, t, f1y), img)),
      clamp_to_int(ScaleYToImage(MarkerValue(this, t, extra), img)), kOverlay, kInvert);
}

void QX7VideoEffect::DrawLineEllipse(pixelimage* img, ticks t, const char* x0, const char* y0, const char* x1,
                                     const char* y1, const char* width) {
  if (!img || !FindTimedProperty(x0) || !FindTimedProperty(y0) || !FindTimedProperty(x1) || !FindTimedProperty(y1) ||
      !FindTimedProperty(width))
    return;
  const int32_t ax = clamp_to_int(ScaleXToImage(MarkerValue(this, t, x0), img));
  const int32_t ay = clamp_to_int(ScaleYToImage(MarkerValue(this, t, y0), img));
  const int32_t bx = clamp_to_int(ScaleXToImage(MarkerValue(this, t, x1), img));
  const int32_t by = clamp_to_int(ScaleYToImage(MarkerValue(this, t, y1), img));
  // The distance is measured between the scaled, clamped points, so it is in preview pixels.
  // Converting to double before subtracting avoids overflow when the points lie at opposite ends
  // of the integer range.
  const double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
  const int32_t d = clamp_to_int(std::sqrt(dx * dx + dy * dy));
  const int32_t h = GetMemberInt("Height", 0);
  const double widened = h ? static_cast<double>(img->height) * MarkerValue(this, t, width) / h : 0;
  // The sum is formed in double and clamped last, so two large integers cannot overflow. Foci at
  // (0, 0) and (30, 40) give d = 50; a width of 20 with Height 1080 on a preview 540 high adds 10,
  // so 60 is passed. A width of zero or more never takes the value below d.
  img->DrawEllipseFoci(ax, ay, bx, by, clamp_to_int(static_cast<double>(d) + clamp_to_int(widened)), kOverlay, kInvert);
}

// ---- the point list --------------------------------------------------------------------------------

void QX7VideoEffect::DrawPointList(pixelimage* preview, ticks t, object*, bool polygon) {
  const int32_t w = GetMemberInt("Width", 0), h = GetMemberInt("Height", 0);
  if (!preview || preview->width <= 1 || preview->height <= 1 || w <= 1 || h <= 1) return;
  QX7EAPoint** items = nullptr;
  // t is root time, while the points are listed at content time. The listing runs before the panel
  // is checked, so it takes place even when nothing is drawn.
  const int32_t n = ListPoints(ToContentTime(t), &items, nullptr);
  effect_tool_panel* panel = ToolPanel();
  if (n < 1 || !panel || !panel->HasStrip()) return;
  // The cached integer points, scaled in place to the preview (the next listing reads them anew).
  std::vector<intpoint*> corners;
  corners.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) {
    // p refers to the point's own storage, so each listing may be scaled only once: 960 on a 1920
    // wide frame becomes 320 for a 640 wide preview, and a second pass would shrink it again to
    // about 107.
    intpoint& p = items[i]->ScaledPoint();
    p.x = mul_div(p.x, preview->width, w);
    p.y = mul_div(p.y, preview->height, h);
    corners.push_back(&p);
  }
  // The outline goes first, so that the marks of the points are drawn over it.
  if (polygon) preview->DrawPolygon(corners.data(), n, kOverlay, kInvert);
  const argb keyed_colour = panel->KeyVariableColour();
  // Keyed points are stored in the panel's colour instead of inverted, which tells them apart from
  // the others. The clamp leaves room for the arm length, as in DrawPointMarker.
  auto cross = [&](const intpoint& p, int32_t half, bool keyed) {
    const int32_t x = clamp_to_int(p.x, INT32_MIN + half, INT32_MAX - half);
    const int32_t y = clamp_to_int(p.y, INT32_MIN + half, INT32_MAX - half);
    preview->DrawLine(x - half, y, x + half, y, keyed ? keyed_colour : kOverlay, keyed ? draw_store : kInvert);
    preview->DrawLine(x, y - half, x, y + half, keyed ? keyed_colour : kOverlay, keyed ? draw_store : kInvert);
  };
  for (int32_t i = 0; i < n; i++) {
    const intpoint& p = *corners[static_cast<size_t>(i)];
    const bool keyed = items[i]->KeyedAtLastRead();
    const bool first = i == 0, last = i == n - 1;
    // The marks show the order: with three points the first gets a circle, the second a small
    // cross and the last a large one. A single point is both first and last and gets both; the
    // radius of 9 keeps the circle outside the arms of 8.
    if (last) cross(p, 8, keyed);
    if (first) preview->DrawCircle(p.x, p.y, 9, keyed ? keyed_colour : kOverlay, keyed ? draw_store : kInvert);
    // Within a polygon the corner already shows where a middle point is, so only keyed ones get a
    // cross of their own.
    if (!first && !last && (keyed || !polygon)) cross(p, 4, keyed);
  }
}

// ---- free markers ----------------------------------------------------------------------------------

void draw_cross_marker(pixelimage* img, double x, double y) {
  if (!img) return;
  // x and y are taken as pixels of img, without scaling; the margin protects the arms of 8 from
  // overflow.
  const int32_t px = clamp_to_int(x, INT32_MIN + 8, INT32_MAX - 8);
  const int32_t py = clamp_to_int(y, INT32_MIN + 8, INT32_MAX - 8);
  img->DrawLine(px - 8, py, px + 8, py, kOverlay, kInvert);
  img->DrawLine(px, py - 8, px, py + 8, kOverlay, kInvert);
  img->DrawCircle(px, py, 4, kOverlay, kInvert);
}
