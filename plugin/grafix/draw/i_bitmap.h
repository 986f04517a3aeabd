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
  [[nodiscard]] int32_t PutPixel(int32_t x, int32_t y, argb colour, surface* drawing) override;
  argb* GetPixel(argb* out, int32_t x, int32_t y) override;
  bool FindPixelTarget(surface** target, gfxrect* rect, gfxrect* other) override;

  // Slots after surface's, in order.
  // Decodes a file (or the stream) through the image filter registered for the path's ending: 0 or 1.
  [[nodiscard]] virtual int32_t Load(const char* path, kstreambase* from);
  // Encodes through the saving filter registered for the path's ending: 0, 1 or the filter's result.
  [[nodiscard]] virtual int32_t Save(const char* path, kstreambase* to);
  // Views the caller's image (at least 8 × 8; the caller keeps it alive): 0, or 1 (left invalid).
  [[nodiscard]] virtual int32_t SetImage(const pixelimage* image);
  // Own pixels of the source's size holding its pixels: 0, 9 without source pixels, or 2.
  [[nodiscard]] virtual int32_t CopyFrom(bitmap* source);
  // width × height own pixels, cleared to 0; also the surface rectangle: 0, or 2 (no pixels then).
  [[nodiscard]] virtual int32_t AllocatePixels(int32_t width, int32_t height);
  // As CopyFrom with red and blue exchanged and alpha 255.
  [[nodiscard]] virtual int32_t CopySwapRB(bitmap* source);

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

  // Every pixel of the bitmap's own area becomes 0: 0, or 9 without pixels.
  [[nodiscard]] int32_t Clear();
  void AddDirtyPoint(int32_t x, int32_t y);
  [[nodiscard]] int32_t ResetDirty();

  // Row writers with the result of PutPixel for each pixel, dirty rectangle included: the pixels x1 to
  // x2 − 1 of row y in one colour, and n pixels from src starting at x. Outside pixels are dropped.
  void FillSpan(int32_t y, int32_t x1, int32_t x2, argb colour, surface* drawing);
  void CopySpan(int32_t y, int32_t x, const argb* src, int32_t n, surface* drawing);
  // The same over the rows y1 to y2 − 1 (src rows src_stride pixels apart); large areas are split into
  // slices of rows written on several cores, with the same result.
  void FillRows(int32_t y1, int32_t y2, int32_t x1, int32_t x2, argb colour, surface* drawing);
  void CopyRows(int32_t y1, int32_t y2, int32_t x, const argb* src, int32_t src_stride, int32_t n, surface* drawing);

  // Box-filter scaling into dest at dest's size: 0, or 9 when either has no pixels.
  [[nodiscard]] int32_t ScaleInto(bitmap* dest);
  // Averages of alpha only, as grey, where a cell holds 3 or more pixels: 0 or 9.
  [[nodiscard]] int32_t ScaleAlphaInto(bitmap* dest);
  // dest sized to fit max_width × max_height (each at least 16), never enlarged, then scaled into.
  [[nodiscard]] int32_t ScaleToFit(int32_t max_width, int32_t max_height, bitmap* dest);
  [[nodiscard]] int32_t RotateLeftInto(bitmap* dest);
  [[nodiscard]] int32_t RotateRightInto(bitmap* dest);
  // Turns in place by quarter turns: n = trunc(angle) / −90, then n & 3 clockwise turns; 0, or 1.
  [[nodiscard]] int32_t Rotate(double angle, bitmap* scratch);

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
// "bitmap" from "surface" with the methods Initialize, Load and Save; 0 or 1.
[[nodiscard]] int32_t register_bitmap_class();
