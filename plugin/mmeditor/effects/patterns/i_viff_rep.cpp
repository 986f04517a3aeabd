// The tileable blends and the crop spread by tiling or scaling.
#include "plugin/mmeditor/effects/patterns/i_viff_rep.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "plugin/mmeditor/effects/effect_compose.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/patterns/mmvpatt_module.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

namespace {

// The weight of place v of n: |n/2 − v| × 255 / (n/2), within 0..255 (the partner half a frame away
// shows fully at the edges and not at all in the middle).
uint32_t edge_weight(int v, int half) {
  const int m = std::abs(half - v) * 255 / half;
  return static_cast<uint32_t>(std::clamp(m, 0, 255));
}

// Each row y of work becomes (row (y + h) mod H × m + row y × (255 − m)) >> 8, read from a copy.
void blend_rows(pixelimage* work, pixelimage* copy) {
  const int w = work->width, height = work->height, half = height / 2;
  if (half < 1) return;
  effect_rows::copy_image(*work, copy);
  renderbands::ForPixelRows(height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      // The row itself is the copy's row y: blend the partner over it in place.
      pixelrows::best::blend_row(copy->Row((y + half) % height), work->Row(y), static_cast<size_t>(w),
                                 edge_weight(y, half));
    }
  });
}

// The same across columns: column x mixed with column (x + w/2) mod W.
void blend_columns(pixelimage* work, pixelimage* copy, std::vector<uint32_t>* weights) {
  const int w = work->width, half = w / 2;
  if (half < 1) return;
  weights->resize(static_cast<size_t>(w));  // grows only
  for (int x = 0; x < w; x++) (*weights)[static_cast<size_t>(x)] = edge_weight(x, half);
  effect_rows::copy_image(*work, copy);
  const uint32_t* m = weights->data();
  renderbands::ForPixelRows(work->height, w, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      // The row itself is the copy's row y: blend the partners over it in place.
      const argb* own = copy->Row(y);
      argb* out = work->Row(y);
      effect_rows::blend_weights_row(own + half, out, static_cast<size_t>(w - half), m);
      effect_rows::blend_weights_row(own, out + (w - half), static_cast<size_t>(half), m + (w - half));
    }
  });
}

template <bool Rows, bool Columns, fx::rep::spread How>
object* make_rep() {
  return new (std::nothrow) viff_rep(Rows, Columns, How);
}

}  // namespace

int32_t first_repeat(int32_t start, int32_t step) {
  if (start <= 0 || step < 1) return start;
  const int64_t steps = (int64_t{start} + step - 1) / step;  // the fewest that reach 0 or below
  return static_cast<int32_t>(start - steps * step);
}

namespace fx {

kresult rep::process(const params&, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (!scratch || scratch->Allocate(work->width, work->height) != VX_OK) return K_FAIL;
  if (rows) blend_rows(work, scratch);
  if (columns) blend_columns(work, scratch, &s.column_weights);
  return K_OK;
}

kresult rep::compose(const params&, pixelimage& source, pixelimage& work, scratch& s) const {
  if (how == spread::crop) return compose_in_crop(&source, &work, s.crop);
  pixelimage tile;
  intrect r = s.crop;
  pixelimage* scratch = s.image;
  if (!scratch || !crop_view(&work, r, &tile)) return K_FAIL;
  if (how == spread::scale) {
    tile.ScaleTo(&source, scratch, s.weights);
    return K_OK;
  }
  // One tile lies exactly on the crop rectangle; the others repeat it over the whole frame. The
  // rectangle is the tile's place, cut to the frame: a crop value below 0 or past the frame would
  // shift the tile off its place (or overflow its size).
  const intrect frame_rect(0, 0, source.width, source.height);
  r.Intersect(&frame_rect);
  const int32_t tw = r.x2 - r.x1, th = r.y2 - r.y1;
  if (tw != tile.width || th != tile.height || source.CopyTo(scratch) != VX_OK) return K_FAIL;
  for (int64_t y = first_repeat(r.y1, th); y < source.height; y += th)
    for (int64_t x = first_repeat(r.x1, tw); x < source.width; x += tw) {
      const intpoint at(static_cast<int32_t>(x), static_cast<int32_t>(y));
      tile.PasteInto(&source, &at);  // fails only for a tile wholly off the frame: nothing to paste
    }
  // The work image holds the parent's frame as it was before.
  const intpoint origin(0, 0);
  scratch->PasteInto(&work, &origin);  // at the origin it fails only for an empty frame
  return K_OK;
}

}  // namespace fx

kresult register_viff_rep_classes() {
  register_effect_leaf("viff_repv", "maketilable", make_rep<true, false, fx::rep::spread::crop>);
  register_effect_leaf("viff_reph", "maketilable", make_rep<false, true, fx::rep::spread::crop>);
  register_effect_leaf("viff_rep", "maketilable", make_rep<true, true, fx::rep::spread::crop>);
  register_effect_leaf("viff_reprec", "maketilable", make_rep<true, true, fx::rep::spread::tile>);
  return K_OK;
}

kresult register_viff_repscale_class() {
  return register_effect_leaf("viff_repscale", "compatt", make_rep<true, true, fx::rep::spread::scale>) ? K_OK
                                                                                                          : K_FAIL;
}
