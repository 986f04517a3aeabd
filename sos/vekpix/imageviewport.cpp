// imageviewport: shows one image inside a view of another size with zoom, fit modes and pan.
#include "sos/vekpix/imageviewport.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a source rectangle of the image and a destination rectangle in the view, and draws the one
// scaled into the other over a background. Zoom, mode and size changes recompute both through
// ApplyZoom or FitModes, while panning moves just the destination; fixed-zoom placement ends in
// PlaceRect, which centres a picture or stops it at the view's edges. SetAnchor records a view
// point and the fraction of the picture beneath it, so it must be called before the zoom change it
// is to steer. Render takes over the sizes of the images it is given before it scales.
constexpr double ZOOM_MIN = 1.0 / 256;
constexpr double ZOOM_MAX = 256;

// Places [lo, hi) on an axis of the view per the viewport's rule.
void place_axis(int32_t* lo, int32_t* hi, int view) {
  const int64_t size = static_cast<int64_t>(*hi) - *lo;
  // A picture that fits is centred whatever position was asked for; a larger one may leave no gap
  // at either end. With view 100, [-250, 50) becomes [-200, 100).
  if (size <= view) {
    *lo = static_cast<int32_t>((view - size) / 2);
    *hi = static_cast<int32_t>(*lo + size);
  } else if (*lo > 0) {
    *lo = 0;
    *hi = static_cast<int32_t>(size);
  } else if (*hi < view) {
    *hi = view;
    *lo = static_cast<int32_t>(view - size);
  }
}

}  // namespace

imageviewport::imageviewport(pixelimage* s, heapbuffer* w, const argb* bg) {
  // This runs while both sizes are still unset; the SetZoom after it leaves a new viewport at
  // fixed zoom 1, not in a fit mode.
  SetZoomMode(0);
  SetZoom(1);
  SetBuffers(s, w, bg);
}

imageviewport::~imageviewport() = default;

void imageviewport::SetBuffers(pixelimage* s, heapbuffer* w, const argb* bg) {
  if (s) {
    // A caller's buffer is borrowed, not owned: it must outlive its use here, and the private one
    // is released as no longer needed.
    scratch = s;
    own_scratch_.Free();
  } else {
    scratch = &own_scratch_;
  }
  if (w) {
    weights = w;
    own_weights_.Free();
  } else {
    weights = &own_weights_;
  }
  background = bg ? *bg : white_alpha(255);
}

void imageviewport::SetAnchor(int x, int y) {
  anchor.x = std::clamp(x, 0, std::max(viewsize.x, 0));
  anchor.y = std::clamp(y, 0, std::max(viewsize.y, 0));
  // With the destination at -100 to 300 and the anchor at 100, the fraction is 200 / 400 = 0.5. An
  // anchor beside the picture counts as its nearest edge pixel.
  const int dw = dstrect.x2 - dstrect.x1;
  const int dh = dstrect.y2 - dstrect.y1;
  // An empty destination has no inner position: the fractions stay.
  if (dw > 0) anchorfx = static_cast<double>(std::clamp(anchor.x, dstrect.x1, dstrect.x2 - 1) - dstrect.x1) / dw;
  if (dh > 0) anchorfy = static_cast<double>(std::clamp(anchor.y, dstrect.y1, dstrect.y2 - 1) - dstrect.y1) / dh;
}

void imageviewport::ViewToImage(int x, int y, intpoint* out) const {
  if (!out) return;
  out->x = x - dstrect.x1;
  out->y = y - dstrect.y1;
  const int dw = dstrect.x2 - dstrect.x1;
  // The horizontal ratio scales both coordinates, so this relies on the picture being shown with
  // its proportions kept.
  if (dw > 0) out->Scale(static_cast<double>(imagesize.x) / dw);
}

void imageviewport::PlaceRect(intrect r) {
  place_axis(&r.x1, &r.x2, viewsize.x);
  place_axis(&r.y1, &r.y2, viewsize.y);
  dstrect = r;
}

void imageviewport::Pan(double fx, double fy) {
  intrect r = dstrect;
  // The shift is a fraction of the view, not of the picture: 0.5 in a view 200 wide moves it 100
  // pixels right, before PlaceRect limits it.
  const int dx = trunc_to_int32(viewsize.x * fx);
  const int dy = trunc_to_int32(viewsize.y * fy);
  r.x1 += dx;
  r.x2 += dx;
  r.y1 += dy;
  r.y2 += dy;
  PlaceRect(r);
}

void imageviewport::ApplyZoom() {
  // The field is public and FitModes stores unclamped values, so the range is enforced again here;
  // the field itself is not changed.
  const double z = std::isnan(zoom) ? 1.0 : std::clamp(zoom, ZOOM_MIN, ZOOM_MAX);
  const int w = std::max(trunc_to_int32(z * imagesize.x), 1);
  const int h = std::max(trunc_to_int32(z * imagesize.y), 1);
  // Offset of the anchored point inside the resized picture. At width 800 and fraction 0.5 it is
  // 400, so an anchor at 100 puts the left edge at -300.
  const int e = trunc_to_int32(w * anchorfx);
  const int f = trunc_to_int32(h * anchorfy);
  // At a fixed zoom the whole image is the source; Render narrows it to the visible part.
  srcrect = intrect(0, 0, imagesize.x, imagesize.y);
  PlaceRect(intrect(anchor.x - e, anchor.y - f, anchor.x - e + w, anchor.y - f + h));
}

void imageviewport::FitModes(bool grow) {
  srcrect = intrect(0, 0, imagesize.x, imagesize.y);
  intpoint size(imagesize.x, imagesize.y);
  if (grow) size.GrowToCover(viewsize.x, viewsize.y);
  intrect r(0, 0, size.x, size.y);
  if (r.FitInto(intrect(0, 0, viewsize.x, viewsize.y)) && r.IsNotEmpty()) {
    const int w = r.x2 - r.x1;
    const int h = r.y2 - r.y1;
    r.x1 = viewsize.x / 2 - w / 2;
    r.y1 = viewsize.y / 2 - h / 2;
    r.x2 = r.x1 + w;
    r.y2 = r.y1 + h;
  }
  dstrect = r;
  zoommode = grow ? 2 : 0;
  // Recording the scale that the fit produced lets mode 1 or ZoomBy carry on from what is on
  // screen.
  if (imagesize.x >= 1) zoom = static_cast<double>(dstrect.x2 - dstrect.x1) / imagesize.x;
}

void imageviewport::SetZoomMode(int mode) {
  switch (mode) {
    case 2:
      FitModes(true);
      break;
    case 3:
      zoom = 1;
      zoommode = 1;
      ApplyZoom();
      break;
    case 1:
      zoommode = 1;
      ApplyZoom();
      break;
    case 4:
      zoommode = 1;
      zoom = ZOOM_MIN;
      ApplyZoom();
      break;
    case 5:
      zoommode = 1;
      zoom = ZOOM_MAX;
      ApplyZoom();
      break;
    default:
      FitModes(false);
      break;
  }
}

void imageviewport::SetZoom(double z) {
  // NaN needs its own test because clamp would pass it through.
  zoom = std::isnan(z) ? 1.0 : std::clamp(z, ZOOM_MIN, ZOOM_MAX);
  zoommode = 1;
  ApplyZoom();
}

void imageviewport::SetViewSize(int w, int h) {
  // Without this return, a repeated call with the same size would reset the anchor fractions.
  if (viewsize.x == w && viewsize.y == h) return;
  viewsize.x = w;
  viewsize.y = h;
  SetZoomMode(zoommode);
  anchorfx = anchorfy = 0.5;
}

void imageviewport::SetImageSize(int w, int h) {
  imagesize.x = w;
  imagesize.y = h;
  SetZoomMode(zoommode);
  // Reset after the layout, which still used the old fractions; later zooms put the picture's
  // middle at the anchor until SetAnchor is called again.
  anchorfx = anchorfy = 0.5;
}

void imageviewport::Render(const pixelimage* src, pixelimage* view, bool blend) {
  if (!src || !view) return;
  if (src->width != imagesize.x || src->height != imagesize.y) {
    imagesize.x = src->width;
    imagesize.y = src->height;
    SetZoomMode(zoommode);
    anchorfx = anchorfy = 0.5;
  }
  if (view->width != viewsize.x || view->height != viewsize.y) SetViewSize(view->width, view->height);
  view->Fill(&background);
  pixelimage from, to;
  from.ViewOf(src);
  to.ViewOf(view);
  if (zoommode == 1) {
    intrect vis = dstrect;
    const intrect whole(0, 0, viewsize.x, viewsize.y);
    vis.Intersect(&whole);
    intrect s = srcrect;
    const int dw = dstrect.x2 - dstrect.x1;
    const int dh = dstrect.y2 - dstrect.y1;
    // Clipped edges are carried back to the source in proportion; unclipped ones keep their exact
    // source edge. For an image 400 wide at zoom 2, shown at -200 to 600 in a view 400 wide, the
    // visible part starts 200/800 and ends 600/800 along the source, at 100 and 300.
    if (vis.x1 != dstrect.x1) s.x1 = srcrect.XAtFraction(vis.x1 - dstrect.x1, dw);
    if (vis.x2 != dstrect.x2) s.x2 = srcrect.XAtFraction(vis.x2 - dstrect.x1, dw);
    if (vis.y1 != dstrect.y1) s.y1 = srcrect.YAtFraction(vis.y1 - dstrect.y1, dh);
    if (vis.y2 != dstrect.y2) s.y2 = srcrect.YAtFraction(vis.y2 - dstrect.y1, dh);
    from.Crop(&s);
    to.Crop(&vis);
  } else {
    from.Crop(&srcrect);
    to.Crop(&dstrect);
  }
  if (blend)
    from.ScaleBlendTo(&to, scratch, weights);
  else
    from.ScaleTo(&to, scratch, weights);
}
