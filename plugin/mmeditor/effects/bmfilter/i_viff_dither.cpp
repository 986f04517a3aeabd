// The error-diffusion dithers.
#include "plugin/mmeditor/effects/bmfilter/i_viff_dither.h"

#include <new>

#include "plugin/mmeditor/effects/viffect_classes.h"

void dither_image(pixelimage* img, uint32_t keep) {
  if (!img || img->width < 1 || img->height < 1) return;
  const size_t n = static_cast<size_t>(img->width);
  // Rows are independent (the carry starts anew on each): bands, and four rows at a time in a band.
  renderbands::ForPixelRows(img->height, img->width, [&](int y0, int y1) {
    for (int y = y0; y < y1; y += 4) {
      argb* rows[4];
      int count = 0;
      for (; count < 4 && y + count < y1; count++) rows[count] = img->Row(y + count);
      effect_rows::dither_rows(rows, count, n, keep);
    }
  });
}

kresult register_viff_dither_classes() {
  if (!register_effect_group("viff_dither", "viff_bmfilter", nullptr)) return K_FAIL;
  register_effect_leaf("viff_dither12bit", "viff_dither", effect_factory<viff_dither12bit>);
  register_effect_leaf("viff_dither8bit332", "viff_dither", effect_factory<viff_dither8bit332>);
  register_effect_leaf("viff_dither8bit2222", "viff_dither", effect_factory<viff_dither8bit2222>);
  return K_OK;
}
