// Drawing a track's frame into a panel's pixels: fitted (shrunk in proportion when larger) and centred,
// scaled in, or blended over a checkerboard so that transparent parts show. Scaling uses the views'
// shared scratch image and weights (GUI thread).
#pragma once
#include <cstdint>

#include "plugin/grafix/views/i_showdocument.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"

// The squares of the checkerboard behind transparent parts.
constexpr int32_t kCheckerCell = 8;

// A w × h box fitted into an area of area_w × area_h pixels and centred in it; empty when either is.
inline intrect fit_and_centre(int32_t w, int32_t h, int32_t area_w, int32_t area_h) {
  intrect box(0, 0, w, h);
  if (!box.FitInto(intrect(0, 0, area_w, area_h))) return intrect(0, 0, 0, 0);
  const int32_t dx = (area_w - box.GetWidth()) / 2, dy = (area_h - box.GetHeight()) / 2;
  return intrect(box.x1 + dx, box.y1 + dy, box.x2 + dx, box.y2 + dy);
}

// The frame scaled into box of area (nothing when box leaves area); with checker, blended by its
// alpha over opaque black and white squares. True when drawn.
inline bool draw_frame_into(pixelimage* area, const intrect& box, const pixelimage* frame, bool checker) {
  if (!area || !frame || !box.IsNotEmpty()) return false;
  if (box.x1 < 0 || box.y1 < 0 || box.x2 > area->width || box.y2 > area->height) return false;
  pixelimage target;
  target.ViewOf(area);
  if (target.Crop(&box) != VX_OK) return false;
  if (checker) {
    const argb black = 0xFF000000u, white = 0xFFFFFFFFu;
    target.DrawChecker(&black, &white, kCheckerCell);
    frame->ScaleBlendTo(&target, &shared_view_scratch(), &shared_view_weights());
  } else {
    frame->ScaleTo(&target, &shared_view_scratch(), &shared_view_weights());
  }
  return true;
}
