// imageviewport: shows one image inside a view of another size with zoom, fit modes and pan.
#pragma once

#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/rootobject.h"

// Zoom modes: 0 shrink to fit, 1 fixed zoom, 2 fit the view; SetZoomMode also takes the commands
// 3 (zoom 1), 4 (smallest zoom) and 5 (largest zoom), which leave mode 1.
class imageviewport : public rootobject {
public:
  intpoint viewsize;
  intpoint imagesize;
  intpoint anchor;
  double anchorfx = 0.5;
  double anchorfy = 0.5;
  intrect srcrect;
  intrect dstrect;
  int32_t zoommode = 0;
  double zoom = 1;
  argb background = white_alpha(255);
  pixelimage* scratch = nullptr;
  heapbuffer* weights = nullptr;

  imageviewport(pixelimage* scratch = nullptr, heapbuffer* weights = nullptr, const argb* background = nullptr);
  ~imageviewport() override;
  imageviewport(const imageviewport&) = delete;
  imageviewport& operator=(const imageviewport&) = delete;

  void SetBuffers(pixelimage* scratch, heapbuffer* weights, const argb* background);
  void SetBackground(argb c) { background = c; }
  double GetZoom() const { return zoom; }
  void SetAnchor(int x, int y);
  void ViewToImage(int x, int y, intpoint* out) const;
  void PlaceRect(intrect r);
  void Pan(double fx, double fy);
  void ApplyZoom();
  void SetZoomMode(int mode);
  void SetZoom(double z);
  void ZoomBy(double f) { SetZoom(zoom * f); }
  void SetViewSize(int w, int h);
  void SetImageSize(int w, int h);
  void Render(const pixelimage* src, pixelimage* view, bool blend);

private:
  pixelimage own_scratch_;
  heapbuffer own_weights_;
  void FitModes(bool grow);
};
