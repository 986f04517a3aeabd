// ddsurface: a 32-bit argb surface in plain memory, over its own pixels or a pixelimage's.
#include "sos/vekpix/platform/ddsurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
directdraw g_directdraw;
}

directdraw* get_directdraw() { return &g_directdraw; }

ddraw_surface* create_offscreen_surface(directdraw* dd, int w, int h) {
  if (!dd || w <= 0 || h <= 0) return nullptr;
  auto* s = new (std::nothrow) ddraw_surface;
  if (!s) return nullptr;
  if (s->image.Allocate(w, h) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

ddraw_surface* create_client_surface(directdraw* dd, int w, int h, argb* pixels) {
  if (!dd || !pixels || w <= 0 || h <= 0) return nullptr;
  auto* s = new (std::nothrow) ddraw_surface;
  if (!s) return nullptr;
  if (s->image.Allocate(w, h, pixels) != 0) {
    delete s;
    return nullptr;
  }
  return s;
}

ddsurface::~ddsurface() { Release(); }

void ddsurface::Release() {
  delete surface;
  surface = nullptr;
  status = -1;
}

int32_t ddsurface::CreateFromPixels(int w, int h, argb* pixels) {
  if (w <= 0 || h <= 0 || !pixels) return 32;
  Release();
  directdraw* dd = get_directdraw();
  if (!dd || dd->status != 0) return 32;
  surface = create_client_surface(dd, w, h, pixels);
  if (!surface) return 1;
  status = 0;
  return 0;
}

int32_t ddsurface::BlitToSurface(ddsurface* dst, int x, int y, int sx, int sy, int w, int h) const {
  if (!dst || !IsValid() || !dst->IsValid()) return 32;
  const pixelimage& from = surface->image;
  pixelimage& to = dst->surface->image;
  // Clip the source rectangle, then the target, in 64 bits.
  int64_t x0 = x, y0 = y, s0 = sx, t0 = sy, ww = w, hh = h;
  if (s0 < 0) { x0 -= s0; ww += s0; s0 = 0; }
  if (t0 < 0) { y0 -= t0; hh += t0; t0 = 0; }
  if (x0 < 0) { s0 -= x0; ww += x0; x0 = 0; }
  if (y0 < 0) { t0 -= y0; hh += y0; y0 = 0; }
  ww = std::min({ww, int64_t{from.width} - s0, int64_t{to.width} - x0});
  hh = std::min({hh, int64_t{from.height} - t0, int64_t{to.height} - y0});
  if (ww <= 0 || hh <= 0) return 0;
  for (int64_t r = 0; r < hh; ++r)
    std::memmove(to.Row(static_cast<int>(y0 + r)) + x0, from.Row(static_cast<int>(t0 + r)) + s0,
                 static_cast<size_t>(ww) * sizeof(argb));
  return 0;
}
