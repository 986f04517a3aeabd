// The ways a video effect's work image comes back into its parent's frame (the video effect base's,
// written once for the kernel's frame path and for the plain effects run without it).
#pragma once
#include "sos/ktext/kresult.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/pixelimage.h"

namespace fx {

// view becomes the part r of image: false when nothing of it is left.
bool crop_view(pixelimage* image, const intrect& r, pixelimage* view);

// The crop rectangle r of work copied over the same part of source (images of one size): K_OK, or
// K_FAIL with source unchanged when their sizes differ or nothing is left of r.
kresult compose_in_crop(pixelimage* source, pixelimage* work, const intrect& r);

// compose_in_crop, after which work holds source as it was before (kept in backup on the way): the
// result of the composition, K_FAIL when source cannot be kept.
kresult compose_keeping_source(pixelimage* source, pixelimage* work, pixelimage* backup, const intrect& r);

}  // namespace fx
