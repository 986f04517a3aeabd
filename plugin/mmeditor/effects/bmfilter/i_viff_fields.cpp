// Field reconstruction.
#include "plugin/mmeditor/effects/bmfilter/i_viff_fields.h"

#include <new>

#include "plugin/mmeditor/effects/viffect_classes.h"

namespace {

// (above × 128 + below × 127) >> 8 per channel (not renormalised: 255 and 255 give 254).
void mix_rows(argb* out, const argb* above, const argb* below, int width) {
  for (int x = 0; x < width; x++) {
    const argb a = above[x], b = below[x];
    argb v = 0;
    for (int shift = 0; shift < 32; shift += 8)
      v |= ((((a >> shift) & 0xFF) * 128 + ((b >> shift) & 0xFF) * 127) >> 8) << shift;
    out[x] = v;
  }
}

}  // namespace

void rebuild_field(pixelimage* img, bool odd_rows) {
  if (!img || img->width < 1 || img->height < 1) return;
  // The inner rows have both neighbours: the support library's pass. It treats a row at the picture's
  // edge as its own missing neighbour, so those rows are rebuilt again below from the other one.
  img->Deinterlace(odd_rows);
  const int h = img->height, w = img->width;
  if (h == 1) return;  // one row is mixed with itself: the pass did just that
  if (!odd_rows) mix_rows(img->Row(0), img->Row(1), img->Row(1), w);
  const int last = h - 1;
  if ((last % 2 == 1) == odd_rows) mix_rows(img->Row(last), img->Row(last - 1), img->Row(last - 1), w);
}

kresult register_viff_fields_classes() {
  if (!register_effect_group("viff_fields", "viff_bmfilter", nullptr)) return K_FAIL;
  register_effect_leaf("viff_even", "viff_fields", effect_factory<viff_even>);
  register_effect_leaf("viff_odd", "viff_fields", effect_factory<viff_odd>);
  return K_OK;
}
