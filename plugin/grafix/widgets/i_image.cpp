// image: one picture fitted into the gadget through the support library's viewport.
#include "plugin/grafix/widgets/i_image.h"

#include <new>

#include "kernel/a_class.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/pixelimage.h"

namespace {

// The scratch of the viewport's scaling; GUI thread only.
struct render_scratch {
  pixelimage image;
  heapbuffer weights;
};

// Shared by the images: each Draw overwrites what the last one left here, so nothing in it may be
// relied on between draws.
render_scratch& scratch() {
  static render_scratch* s = new render_scratch();  // lives until exit
  return *s;
}

}  // namespace

image::image() {
  SetBorderStyle(0);
  align = 0;
}

bool image::GetNeededHeight(gui*, int32_t* out) {
  if (!out || !picture.HasPixels()) return false;
  *out = picture.Height();
  return true;
}

bool image::GetNeededWidth(gui*, int32_t* out) {
  if (!out || !picture.HasPixels()) return false;
  *out = picture.Width();
  return true;
}

kresult image::Layout(gui* g) { return base::Layout(g); }

kresult image::Draw(gui* g) {
  if (IsNotDrawable(g)) return K_OK;
  DrawBackground(g);
  // The background is painted by now, so a gadget without a picture still shows a fresh one.
  if (!picture.HasPixels() || !GetBitmapMember()) return K_FAIL;
  render_scratch& s = scratch();
  argb bg = 0;
  GetBackgroundColor(&bg);
  // Set again on each Draw because bg is a local: the viewport outlives it and must not render
  // later with this address.
  viewport.SetBuffers(&s.image, &s.weights, &bg);
  gfxrect area;
  bitmap* target = GetPixelRect(&area);
  if (!target) return K_OK;
  // The gui's own pixels (the target of every gadget on the screen).
  bitmap* pixels = target;
  if (!pixels->GetPixels()) return K_OK;
  gfxrect bounds;
  pixels->GetRect(&bounds);
  // Clipped to the bitmap first, so that the crop below stays inside its pixels.
  if (!area.Intersect(bounds)) return K_OK;
  pixelimage view;
  // The view refers to the target's own pixels: Render writes through it and nothing is copied
  // back afterwards.
  view.ViewOf(pixels->GetImage());
  const intrect crop = to_intrect(area);
  if (view.Crop(&crop) != VX_OK) return K_OK;
  pixelimage source;
  source.ViewOf(picture.GetImage());
  // The size is the cropped one: a gadget 200 wide with 50 outside the bitmap has its picture
  // fitted into 150.
  viewport.SetViewSize(view.width, view.height);
  viewport.SetImageSize(source.width, source.height);
  viewport.SetZoomMode(0);
  viewport.Render(&source, &view, true);
  return K_OK;
}

object* image_factory() { return new (std::nothrow) image(); }

kresult register_image_class() { return register_class("image", "gadget", image_factory) ? K_OK : K_FAIL; }
