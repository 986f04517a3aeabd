// The video effect base's compositions.
#include "plugin/mmeditor/effects/effect_compose.h"

#include "plugin/mmeditor/effects/effect_rows.h"

namespace fx {

bool crop_view(pixelimage* image, const intrect& r, pixelimage* view) {
  view->ViewOf(image);
  return view->Crop(&r) == VX_OK;
}

kresult compose_in_crop(pixelimage* source, pixelimage* work, const intrect& r) {
  pixelimage into, from;
  if (!source || !work || source->width != work->width || source->height != work->height) return K_FAIL;
  // Both views take the same rectangle, so the copy lands in source's own pixels and leaves
  // everything outside r alone.
  if (!crop_view(source, r, &into) || !crop_view(work, r, &from)) return K_FAIL;
  effect_rows::copy_image(from, &into);
  return K_OK;
}

kresult compose_keeping_source(pixelimage* source, pixelimage* work, pixelimage* backup, const intrect& r) {
  // The backup comes first because compose_in_crop overwrites part of source.
  if (!source || !work || !backup || source->CopyTo(backup) != VX_OK) return K_FAIL;
  const kresult composed = compose_in_crop(source, work, r);
  // This runs even after a failed composition; only a work image of another size is left as it
  // was.
  if (work->width == backup->width && work->height == backup->height) effect_rows::copy_image(*backup, work);
  return composed;
}

}  // namespace fx
