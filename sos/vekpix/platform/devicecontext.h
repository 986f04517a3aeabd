// The small drawing layer behind surfaces: bitmaps, icons and device contexts over 32-bit pixels.
#pragma once

#include <cstdint>

#include "sos/vekpix/argb.h"
#include "sos/vekpix/pixelimage.h"

// A bitmap: 32-bit argb pixels, or a monochrome mask (bits_per_pixel 1) whose pixels are 0 for a clear
// bit and 0xFFFFFFFF for a set one. type is 0 for every bitmap this layer makes.
struct gdi_bitmap {
  int32_t type = 0;
  int32_t bits_per_pixel = 32;
  pixelimage pixels;
};

// What a bitmap reports about itself.
struct gdi_bitmap_info {
  int32_t type = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 0;
};

// An icon: a colour bitmap (may be null for a monochrome icon) and its mask. A monochrome icon's mask
// is twice the icon's height: the AND half on top, the XOR half below.
struct gdi_icon {
  gdi_bitmap* colour = nullptr;
  gdi_bitmap* mask = nullptr;
};

// An icon's description as handed out by get_icon_info (the bitmaps stay the icon's).
struct gdi_iconinfo {
  bool is_icon = true;
  int32_t hotspot_x = 0;
  int32_t hotspot_y = 0;
  gdi_bitmap* mask = nullptr;
  gdi_bitmap* colour = nullptr;
};

// A device context: draws into target, which is either a surface's or a selected bitmap's pixels.
struct gdi_dc {
  pixelimage* target = nullptr;
  gdi_bitmap* selected = nullptr;  // memory contexts only
  bool memory = false;
};

// A w × h bitmap (bpp 32 or 1) cleared to 0; null for a bad size or depth, or no memory.
gdi_bitmap* create_gdi_bitmap(int w, int h, int bpp);
void delete_gdi_bitmap(gdi_bitmap* bmp);
// false for a null or empty bitmap.
bool get_gdi_bitmap_info(const gdi_bitmap* bmp, gdi_bitmap_info* out);
bool get_icon_info(const gdi_icon* icon, gdi_iconinfo* out);

// A memory context compatible with the screen: draws into the bitmap selected into it.
gdi_dc* create_compatible_dc();
// Selects bmp (may be null) and gives the previous selection.
gdi_bitmap* select_gdi_bitmap(gdi_dc* dc, gdi_bitmap* bmp);
void delete_gdi_dc(gdi_dc* dc);

// Copies w × h pixels from (sx, sy) of src to (x, y) of dst, clipped to both. A monochrome source gives
// black for clear bits and white for set bits, opaque. false when either context has no pixels.
bool gdi_bit_blt(gdi_dc* dst, int x, int y, int w, int h, const gdi_dc* src, int sx, int sy);
// Draws icon at (x, y) stretched to w × h: the target is ANDed with the mask and XORed with the colour
// (or the mask's lower half); a colour bitmap with any alpha is blended over the target by its alpha.
bool gdi_draw_icon(gdi_dc* dc, int x, int y, const gdi_icon* icon, int w, int h);
