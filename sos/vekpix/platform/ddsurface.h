// ddsurface: a 32-bit argb surface in plain memory, over its own pixels or a pixelimage's.
#pragma once

#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/pixelimage.h"
#include "sos/vekpix/platform/devicecontext.h"
#include "sos/vekpix/rootobject.h"

// The process's drawing object: always present, since surfaces live in plain memory.
struct directdraw {
  int32_t status = 0;
};

// One surface: a pixelimage over its own memory or over a caller's pixels (no copy).
struct ddraw_surface {
  pixelimage image;
};

directdraw* get_directdraw();
// A w × h surface in its own memory, cleared to 0; null when dd is null, the size is not positive or too
// large, or there is no memory. The caller deletes it.
ddraw_surface* create_offscreen_surface(directdraw* dd, int w, int h);
// A w × h surface whose memory is the caller's pixels (stride w); null on a bad argument.
ddraw_surface* create_client_surface(directdraw* dd, int w, int h, argb* pixels);

// Results: 0, 1 failure, 32 bad argument or no valid surface.
class ddsurface : public rootobject {
public:
  ddraw_surface* surface = nullptr;
  int32_t status = -1;  // 0 valid, -1 none

  ddsurface() = default;
  ~ddsurface() override;
  ddsurface(const ddsurface&) = delete;
  ddsurface& operator=(const ddsurface&) = delete;

  bool IsValid() const { return surface && status == 0; }
  void Release();
  // The pixels must outlive the surface; the image they belong to must have stride = width.
  int32_t CreateFromPixels(int w, int h, argb* pixels);
  // A surface of the icon's size holding the icon drawn over black (a monochrome icon's mask holds
  // two halves, so its surface is half the mask's height). 32 for a bad icon, 1 when no surface.
  int32_t CreateFromIcon(const gdi_iconinfo* info, const gdi_icon* icon);
  // A surface of the bitmap's size holding a copy of it. VX_FAIL for a bad bitmap or no surface.
  [[nodiscard]] kresult CreateFromBitmap(gdi_bitmap* bmp);
  // A context drawing into the surface (null without a valid surface); give it back with ReleaseDC.
  gdi_dc* GetDC() const;
  static void ReleaseDC(gdi_dc* dc);
  // Copies w × h pixels from (sx, sy) of the surface to (x, y) of dc, clipped to both; 0, 1 or 32.
  int32_t BlitTo(gdi_dc* dc, int x, int y, int sx, int sy, int w, int h) const;
  // Copies w × h pixels from (sx, sy) of src to (x, y) of the surface, clipped to both; 0, 1 or 32.
  int32_t BlitFrom(const gdi_dc* src, int x, int y, int sx, int sy, int w, int h);
  // Copies w × h pixels from (sx, sy) of this surface to (x, y) of dst, clipped to both.
  int32_t BlitToSurface(ddsurface* dst, int x, int y, int sx, int sy, int w, int h) const;
  int GetWidth() const { return IsValid() ? surface->image.width : 0; }
  int GetHeight() const { return IsValid() ? surface->image.height : 0; }
};
