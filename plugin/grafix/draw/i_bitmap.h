// bitmap: the surface that owns pixels. It holds a 32-bit argb image, a dirty rectangle that grows with
// every pixel written, and the path of the file it was loaded from or saved to; it is the pixel target
// of the surface tree, and its pixel writer applies the drawing surface's draw mode.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_surface.h"
#include "sos/vekpix/pixelimage.h"

class kstreambase;

// Red, green and blue of the pixel become (colour × weight + pixel × (255 − weight)) >> 8; the
// pixel's alpha stays.
void blend_rgb(const argb* colour, argb* pixel, int weight);

class bitmap : public surface {
 public:
  using base = surface;
  bitmap();
  ~bitmap() override;

  object* CallMethod(k_process* process, a_classmember* method, object* input, object* output) override;
  bool HasPixels() override;
  kresult PutPixel(int32_t x, int32_t y, argb colour, surface* drawing) override;
  argb* GetPixel(argb* out, int32_t x, int32_t y) override;
  bool FindPixelTarget(surface** target, gfxrect* rect, gfxrect* other) override;

  // Slots after surface's, in order.
  // Decodes a file (or the stream) through the image filter registered for the path's ending: K_OK or K_FAIL.
  [[nodiscard]] virtual kresult Load(const char* path, kstreambase* from);
  // Encodes through the saving filter registered for the path's ending: K_OK, K_FAIL or the filter's result.
  // Without a stream the file at path is written; when that fails errno says why (0 when no file call
  // failed: no pixels, no filter, or the encoding itself).
  [[nodiscard]] virtual kresult Save(const char* path, kstreambase* to);
  // Views the caller's image (at least 8 × 8; the caller keeps it alive): K_OK, or K_FAIL (left invalid).
  virtual kresult SetImage(const pixelimage* image);
  // Own pixels of the source's size holding its pixels: K_OK, K_BADARG without source pixels, or K_NOMEM.
  // The stream's CopyFrom(kstreambase*) stays visible.
  [[nodiscard]] virtual kresult CopyFrom(bitmap* source);
  using object::CopyFrom;
  // width × height own pixels, cleared to 0; also the surface rectangle: K_OK, or K_NOMEM (no pixels then).
  [[nodiscard]] virtual kresult AllocatePixels(int32_t width, int32_t height);
  // As CopyFrom with red and blue exchanged and alpha 255.
  virtual kresult CopySwapRB(bitmap* source);
  // AllocatePixels on the caller's memory of at least width × height pixels, which the caller keeps
  // alive as long as the bitmap: K_OK, or K_NOMEM (no pixels then).
  [[nodiscard]] kresult AllocatePixelsOn(int32_t width, int32_t height, argb* memory);

  int32_t Width() const { return bounds.Width(); }
  int32_t Height() const { return bounds.Height(); }
  argb* GetPixels() const { return image.pixels; }
  pixelimage* GetImage() { return &image; }
  const gfxrect& Dirty() const { return dirty; }
  const char* GetPath() const { return path.GetText(); }
  int32_t Invalid() const { return invalid; }

  // While set, the drawing primitives that target this bitmap write only inside the rectangle (the
  // screen's redraw pass paints one damaged area at a time); null lifts it.
  void SetPaintClip(const gfxrect* clip) {
    has_paint_clip = clip != nullptr;
    if (clip) paint_clip = *clip;
  }
  const gfxrect* PaintClip() const { return has_paint_clip ? &paint_clip : nullptr; }

  // Every pixel of the bitmap's own area becomes 0: K_OK, or K_BADARG without pixels.
  kresult Clear();
  void AddDirtyPoint(int32_t x, int32_t y);
  kresult ResetDirty();

  // Row writers with the result of PutPixel for each pixel, dirty rectangle included: the pixels x1 to
  // x2 − 1 of row y in one colour, and n pixels from src starting at x. Outside pixels are dropped.
  void FillSpan(int32_t y, int32_t x1, int32_t x2, argb colour, surface* drawing);
  void CopySpan(int32_t y, int32_t x, const argb* src, int32_t n, surface* drawing);
  // The same over the rows y1 to y2 − 1 (src rows src_stride pixels apart); large areas are split into
  // slices of rows written on several cores, with the same result.
  void FillRows(int32_t y1, int32_t y2, int32_t x1, int32_t x2, argb colour, surface* drawing);
  void CopyRows(int32_t y1, int32_t y2, int32_t x, const argb* src, int32_t src_stride, int32_t n, surface* drawing);

  // Box-filter scaling into dest at dest's size: K_OK, or K_BADARG when either has no pixels.
  kresult ScaleInto(bitmap* dest);
  // Averages of alpha only, as grey, where a cell holds 3 or more pixels: K_OK or K_BADARG.
  kresult ScaleAlphaInto(bitmap* dest);
  // dest sized to fit max_width × max_height (each at least 16), never enlarged, then scaled into.
  kresult ScaleToFit(int32_t max_width, int32_t max_height, bitmap* dest);
  kresult RotateLeftInto(bitmap* dest);
  kresult RotateRightInto(bitmap* dest);
  // Turns in place by quarter turns: n = trunc(angle) / −90, then n & 3 clockwise turns; K_OK, K_FAIL
  // without pixels, K_NOMEM when a turn cannot be made.
  kresult Rotate(double angle, bitmap* scratch);

 protected:
  gfxrect bounds;
  gfxrect dirty;
  kstring path;
  pixelimage image;
  int32_t invalid = 1;
  gfxrect paint_clip;
  bool has_paint_clip = false;
};

object* bitmap_factory();
a_class* bitmap_class_record();
// "bitmap" from "surface" with the methods Initialize, Load and Save; K_OK or K_FAIL.
kresult register_bitmap_class();
