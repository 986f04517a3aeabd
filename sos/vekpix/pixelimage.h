// pixelimage: the 32-bit argb image of the whole system, on own, shared (view) or caller memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sos/ktext/kresult.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/draw.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/heapbuffer.h"
#include "sos/vekpix/intpoint.h"
#include "sos/vekpix/intrect.h"
#include "sos/vekpix/realpoint.h"

// The flags of pixelimage::DrawTransformed: how each drawn pixel meets the target's, with the
// values callers store (the time-line item maps its own flag words onto them).
#define DRAW_TRANSFORMED_FLAGS(X)                                                              \
  X(DT_COPY, 0x1)                 /* the source pixel replaces the target's */                 \
  X(DT_ALPHA_MIX, 0x2)            /* colours mixed by alpha, the source's alpha kept */        \
  X(DT_FILL_UNDER, 0x4)           /* only where the target is not opaque, drawn under it */    \
  X(DT_TILE, 0x8)                 /* the source repeats beyond its edges */                    \
  X(DT_UNDER_PREMULTIPLIED, 0x100) /* drawn under the target, premultiplied by alpha */        \
  X(DT_ALPHA_FROM_BRIGHTNESS, 0x200) /* light parts opaque */                                  \
  X(DT_ALPHA_FROM_DARKNESS, 0x400)   /* dark parts opaque */                                     \
  X(DT_ALPHA_OVER, 0x800) /* with the plain, light, dark and under blends: the alpha of the result is \
                             that of one layer over the other, a + p (255 − a) / 255, so whatever   \
                             lies over an opaque pixel stays opaque */

enum : int {
#define DRAW_TRANSFORMED_ENUM(name, value) name = value,
  DRAW_TRANSFORMED_FLAGS(DRAW_TRANSFORMED_ENUM)
#undef DRAW_TRANSFORMED_ENUM
};

// Pixel (x, y) is the word at pixels + y × stride + x. Width and height are at least 1 at all times:
// an image without memory is 1 × 1 on its inline pixel, which is 0 (transparent black). Allocation
// sets stride = width; only Crop and views make them differ. A view shares another image's pixels
// and must not outlive them. Images larger than 16384 pixels on a side are refused as out of memory
// (check_image_size). Results: VX_OK, VX_FAIL, VX_NOMEM, VX_BADARG.
class pixelimage : public heapbuffer {
public:
  argb* pixels;
  int32_t width = 1;
  int32_t height = 1;
  int32_t stride = 0;  // in pixels
  void* user = nullptr;
  realpoint centre;  // offset of the reference point from the image's middle
  argb inlinepixel = 0;
  dynstring name;     // file the image belongs to (read by the by-name image readers)
  dynstring encoded;  // output of the frame encoders

  pixelimage();
  ~pixelimage() override;
  pixelimage(const pixelimage&) = delete;
  pixelimage& operator=(const pixelimage&) = delete;

  argb* Row(int y) const { return pixels + static_cast<ptrdiff_t>(y) * stride; }

  // Memory.
  // w × h pixels, stride w; in external memory when given (still owned by the caller), else in the
  // own block, which only grows and keeps its old contents. A non-positive or too large size, or no
  // memory, leaves the image empty and gives VX_NOMEM.
  [[nodiscard]] kresult Allocate(int w, int h, argb* external = nullptr);
  // Releases the own block and makes the image empty.
  void Free();
  // Shares other's pixels (pointer, width, height, stride); nothing is copied.
  void ViewOf(const pixelimage* other);
  // Narrows the image to r clipped to it; VX_FAIL (nothing changed) when nothing is left.
  kresult Crop(const intrect* r);
  void SetCentre(double x, double y, double z);
  void GetCentre(realpoint* out) const;

  // Copying. Copies are clipped to the destination.
  void CopyPixels(pixelimage* dst) const;
  kresult CopyTo(pixelimage* dst) const;
  kresult PasteInto(pixelimage* dst, const intpoint* at) const;
  kresult PasteIntoAtOrigin(pixelimage* dst) const;
  // dst = the region r of this image with red and blue exchanged and alpha 255.
  kresult CopyRegionSwapRB(pixelimage* dst, const intrect* r) const;
  // w × h pixels from rows of w × 3 bytes red, green, blue; alpha 255.
  [[nodiscard]] kresult LoadRgb24(const uint8_t* rgb, int w, int h);
  // Empties out (growth step 1 MiB) and appends every pixel as red, green, blue, rows from the top,
  // no padding: the input of the JPEG compressor. VX_BADARG for a null out.
  [[nodiscard]] kresult WriteRGB24(dynstring* out) const;

  // Whole-image operations.
  void Fill(const argb* c);
  void SetAlpha(int a);
  void InvertAlpha();
  void AddAlpha(int delta);
  void FlipHorizontal();
  void FlipVertical();
  // Rewrites every second row (from row 1 when odd, else row 0) as (below × 127 + above × 128) >> 8.
  void Deinterlace(bool odd);
  void RgbToYuv();
  void YuvToRgb();

  // Blends. Every pixel written is inside both images.
  void BlendColour(const argb* c, int a);
  void DrawChecker(const argb* c1, const argb* c2, int cell);
  void BlendOver(pixelimage* dst) const;
  kresult BlendInto(pixelimage* dst, int a) const;

  // Neighbourhood filters (radius clamped to 1..15; scratch may be null: a temporary is used).
  kresult ApplyNeighbourhood(int radius, neighbourhood_fn fn, void* data, pixelimage* scratch);
  int32_t EdgeDetect(int radius, pixelimage* scratch);
  int32_t EdgeToAlpha(int radius, pixelimage* scratch);
  int32_t BlurColour(int radius, pixelimage* scratch);
  int32_t BlurAlpha(int radius, pixelimage* scratch);
  int32_t ChokeAlpha(int radius, double softness, pixelimage* scratch);

  // Scaling to dst's present size (dst is not reallocated). scratch and weights may be null:
  // temporaries are then used. The weight lists stay in weights for the next call of the same sizes.
  void ScaleTo(pixelimage* dst, pixelimage* scratch, heapbuffer* weights) const;
  void ScaleBlendTo(pixelimage* dst, pixelimage* scratch, heapbuffer* weights) const;
  void BoxScaleTo(pixelimage* dst) const;
  void BoxScaleBlendTo(pixelimage* dst) const;
  // Draws src rotated by angle, scaled by sx, sy, its reference point at x, y from the middle, with
  // samples × samples supersampling; flags are DT_* bits (below): DT_TILE with at most one of
  // the others (taken in the list's order); none of them blends.
  void DrawTransformed(const pixelimage* src, double angle, double x, double y, double sx, double sy, int alpha_add,
                       int samples, int flags);
  // Whether DrawTransformed takes rotated sub-samples eight at a time with the processor's AVX2
  // instructions (eight pixels at a time with one sample a pixel): on by default where the processor
  // has them. Both ways give the same bytes (tests compare them); turning it on where the processor
  // lacks AVX2 changes nothing.
  static bool VectorSamples();
  static void SetVectorSamples(bool on);
  // Whether, with vector samples, a pixel whose sub-samples all fall in a 4 × 4 block of the source
  // takes two sub-sample rows at a time with the processor's AVX-512 instructions (VNNI among them): on
  // by default where the processor has them. The same bytes either way (tests compare them).
  static bool WideSamples();
  static void SetWideSamples(bool on);

  // Alpha masks: each writes the alpha of every pixel (255 inside the shape, 0 outside; reversed
  // with invert) and nothing else.
  void MaskSoftRect(double x1, double y1, double x2, double y2, double feather, bool invert);
  void MaskCircle(double cx, double cy, double r, double feather, bool invert);
  void MaskEllipse(double f1x, double f1y, double f2x, double f2y, double size, double feather, bool invert);
  void MaskCapsule(double x1, double y1, double x2, double y2, double radius, double feather, bool invert);
  // Even-odd fill with the edge pixels inside; scratch counts the crossings (a scratch of this
  // image's size is used where it lies, so a view into a larger image keeps its memory). The scratch
  // allocation's error, else VX_OK; *wrote (when given) tells whether the mask was written: not for
  // fewer than three points, no scratch, or all points on one row or one column.
  kresult MaskPolygon(intpoint** points, int count, pixelimage* scratch, bool invert, bool* wrote = nullptr);
  // Writes the neighbourhood maximum (green), minimum (red) and mean (blue) of alpha within a
  // radius of fraction × the longer side; alpha is kept. Always VX_OK.
  kresult AlphaNeighbourStats(double fraction);
  // dst becomes a mask of this image: alpha = the channel, then AlphaNeighbourStats. 1 when this
  // image is smaller than 4 × 4, dst is null or cannot be allocated; else 0.
  int32_t MaskFromLuma(pixelimage* dst, double fraction) const;
  int32_t MaskFromChromaU(pixelimage* dst, double fraction) const;
  int32_t MaskFromChromaV(pixelimage* dst, double fraction) const;
  int32_t MaskFromChroma(pixelimage* dst, double fraction) const;
  int32_t MaskFromRed(pixelimage* dst, double fraction) const;
  int32_t MaskFromGreen(pixelimage* dst, double fraction) const;
  int32_t MaskFromBlue(pixelimage* dst, double fraction) const;

  // Drawing (mode: draw_flags). Line end points are inclusive, rectangle x2, y2 exclusive.
  void Plot(int x, int y, argb c, int mode);  // no bounds test
  void PutPixel(int x, int y, argb c, int mode);
  void DrawLine(int x1, int y1, int x2, int y2, argb c, int mode);
  void DrawWideLine(int x1, int y1, int x2, int y2, int w, argb c, int mode);
  void DrawPolygon(intpoint** points, int count, argb c, int mode);
  void DrawRect(int x1, int y1, int x2, int y2, argb c, int mode);
  void FillRect(int x1, int y1, int x2, int y2, argb c, int mode);
  void DrawFrame(const argb* c, const intrect* r);
  void DrawCircle(int cx, int cy, int r, argb c, int mode);
  void DrawEllipse(int x1, int y1, int x2, int y2, argb c, int mode);
  void FillEllipse(int x1, int y1, int x2, int y2, argb c, int mode);
  void DrawEllipseFoci(int f1x, int f1y, int f2x, int f2y, int extra, argb c, int mode);
  void InflateRect(intrect* r, double radius) const;

private:
  void MakeEmpty();
  void ScaleWith(pixelimage* dst, pixelimage* scratch, heapbuffer* weights, bool blend) const;
  template <class Value>
  kresult MaskFrom(pixelimage* dst, double fraction, Value value) const;
  // Fills scratch with this image enlarged by r on every side, edge pixels repeated; extra bytes
  // are reserved behind the pixels for the caller's use.
  kresult PrepareNeighbourhood(int r, pixelimage* scratch, uint64_t extra_bytes) const;
  template <class Finish>
  kresult BoxFilter(int radius, pixelimage* scratch, Finish finish);
  template <class Finish>
  kresult EdgeFilter(int radius, pixelimage* scratch, Finish finish);
};
