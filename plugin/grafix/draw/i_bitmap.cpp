// bitmap: pixels, the pixel writer with its draw modes, copies, scaling and rotation.
#include "plugin/grafix/draw/i_bitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/a_class.h"
#include "kernel/a_classmember.h"
#include "kernel/kfilestream.h"
#include "kernel/kname.h"
#include "kernel/kobjlist.h"
#include "plugin/grafix/core/registries.h"
#include "plugin/grafix/draw/gfxrows.h"
#include "plugin/grafix/draw/i_imagefilter.h"
#include "sos/ktext/kresult.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/dynstring.h"
#include "sos/vekpix/imagesize.h"
#include "sos/vekpix/renderbands.h"
#include "sos/vekpix/tempfile.h"

namespace {

// Holds a picture's pixels and carries out writing, copying, scaling, turning, loading and saving.
// Pixel, span and row writes are clipped to the picture, combined with the old pixels under the
// draw mode and colour of the surface handed in, and added to the dirty box; block fills and
// copies may be split over threads by rows. An allocation, a view of another image or a load must
// succeed first, since HasPixels gates the pixel work. Load and Save pick an image filter by file
// name, and CallMethod offers them to callers by method name.
a_class* bitmap_record = nullptr;

// The pixel after writing c over p through a surface in mode `mode` whose colour is fg.
inline argb combine(argb p, argb c, int32_t mode, argb fg) {
  const uint32_t a = c >> 24;
  switch (mode) {
    case DRAWMODE_TINT:
      // Weight 0 has to return p untouched: blending divides by 256, so a channel of 100 at weight
      // 0 would come back as 100 × 255 >> 8 = 99. At weight 128, 200 over 100 gives (200 × 128 +
      // 100 × 127) >> 8 = 149.
      return a ? (blend_word(fg, p, a) & 0x00FFFFFFu) | (p & 0xFF000000u) : p;
    case DRAWMODE_BLEND:
      return a ? (blend_word(c, p, a) & 0x00FFFFFFu) | (p & 0xFF000000u) : p;
    case DRAWMODE_BLEND_BY_FG_ALPHA: {
      // Here the surface colour lends its alpha as the weight while c gives the colour; c's own
      // alpha is ignored.
      const uint32_t f = fg >> 24;
      return f ? (blend_word(c, p, f) & 0x00FFFFFFu) | (p & 0xFF000000u) : p;
    }
    case DRAWMODE_IF_MORE_OPAQUE:
      return a > (p >> 24) ? c : p;
    case DRAWMODE_IF_LESS_OPAQUE:
      return a < (p >> 24) ? c : p;
    default:
      return c;
  }
}

// Reads mode and colour once per operation, so the pixel loops, which may run on several threads,
// work from a plain copy. Without a surface both stay 0.
struct mode_of {
  int32_t mode = 0;
  argb fg = 0;
  explicit mode_of(surface* drawing) {
    if (drawing) {
      mode = drawing->GetDrawMode();
      drawing->GetColor(&fg);
    }
  }
};

}  // namespace

void blend_rgb(const argb* colour, argb* pixel, int weight) {
  if (!colour || !pixel) return;
  *pixel = (blend_word(*colour, *pixel, static_cast<uint32_t>(weight)) & 0x00FFFFFFu) | (*pixel & 0xFF000000u);
}

bitmap::bitmap() = default;

bitmap::~bitmap() = default;

// Pixels count as usable when there is memory, no failed allocation, view or load has marked the
// bitmap invalid, and the bounds are valid. Drawing, scaling and saving rely on this test.
bool bitmap::HasPixels() { return image.pixels && invalid == 0 && bounds.IsValid(); }

// Writes outside the picture are dropped, leave the dirty box alone and still answer K_OK, so
// callers need not clip.
kresult bitmap::PutPixel(int32_t x, int32_t y, argb c, surface* drawing) {
  if (!HasPixels() || x < 0 || x >= Width() || y < 0 || y >= Height()) return K_OK;
  const mode_of m(drawing);
  argb* p = image.Row(y) + x;
  *p = combine(*p, c, m.mode, m.fg);
  AddDirtyPoint(x, y);
  return K_OK;
}

namespace {

// One row of a fill in the mode, x1 < x2 inside the row.
void fill_row(argb* row, int32_t x1, int32_t x2, argb c, const mode_of& m) {
  const uint32_t a = c >> 24, f = m.fg >> 24;
  const size_t n = static_cast<size_t>(x2 - x1);
  switch (m.mode) {
    case DRAWMODE_BLEND:
      // Alpha 0 is skipped because the row kernel expects a weight of 1 to 255 and would darken
      // the pixels at 0.
      if (a) gfxrows::best::blend_rgb_colour_row(c, row + x1, n, a);
      break;
    case DRAWMODE_TINT:
      if (a) gfxrows::best::blend_rgb_colour_row(m.fg, row + x1, n, a);
      break;
    case DRAWMODE_BLEND_BY_FG_ALPHA:
      if (f) gfxrows::best::blend_rgb_colour_row(c, row + x1, n, f);
      break;
    case DRAWMODE_IF_MORE_OPAQUE:
    case DRAWMODE_IF_LESS_OPAQUE:
      for (int32_t x = x1; x < x2; x++) row[x] = combine(row[x], c, m.mode, m.fg);
      break;
    default:
      std::fill(row + x1, row + x2, c);
  }
}

// n source pixels onto row from x1 in the mode.
void copy_row(argb* row, int32_t x1, const argb* src, int32_t n, const mode_of& m) {
  switch (m.mode) {
    case DRAWMODE_BLEND:
      gfxrows::best::blend_rgb_row(src, row + x1, static_cast<size_t>(n));
      break;
    case DRAWMODE_TINT:
    case DRAWMODE_BLEND_BY_FG_ALPHA:
    case DRAWMODE_IF_MORE_OPAQUE:
    case DRAWMODE_IF_LESS_OPAQUE:
      for (int32_t i = 0; i < n; i++) row[x1 + i] = combine(row[x1 + i], src[i], m.mode, m.fg);
      break;
    default:
      // The source may overlap the target when a bitmap is drawn onto itself, which memcpy does
      // not allow.
      std::memmove(row + x1, src, static_cast<size_t>(n) * sizeof(argb));
  }
}

// Runs rows(from, to) over [y1, y2), split into bands of rows over the cores when the area is large
// enough. Rows never share pixels, so the bytes are the same for any number of bands.
template <class Rows>
void split_rows(int32_t y1, int32_t y2, int32_t row_pixels, Rows rows) {
  renderbands::ForPixelRows(y2 - y1, row_pixels, [&](int a, int b) { rows(y1 + a, y1 + b); });
}

}  // namespace

void bitmap::FillSpan(int32_t y, int32_t x1, int32_t x2, argb c, surface* drawing) {
  if (!HasPixels() || y < 0 || y >= Height()) return;
  // x2 is exclusive: a span from -5 to 3 fills columns 0 to 2 and marks 0 and 2 dirty.
  x1 = std::max(x1, 0);
  x2 = std::min(x2, Width());
  if (x1 >= x2) return;
  fill_row(image.Row(y), x1, x2, c, mode_of(drawing));
  AddDirtyPoint(x1, y);
  AddDirtyPoint(x2 - 1, y);
}

void bitmap::CopySpan(int32_t y, int32_t x, const argb* src, int32_t n, surface* drawing) {
  CopyRows(y, y + 1, x, src, 0, n, drawing);
}

void bitmap::FillRows(int32_t y1, int32_t y2, int32_t x1, int32_t x2, argb c, surface* drawing) {
  if (!HasPixels()) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, Height());
  x1 = std::max(x1, 0);
  x2 = std::min(x2, Width());
  if (x1 >= x2 || y1 >= y2) return;
  const mode_of m(drawing);
  split_rows(y1, y2, x2 - x1, [&](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; y++) fill_row(image.Row(y), x1, x2, c, m);
  });
  // Every row adds its first and last pixel: together the box of the rows.
  AddDirtyPoint(x1, y1);
  AddDirtyPoint(x2 - 1, y2 - 1);
}

void bitmap::CopyRows(int32_t y1, int32_t y2, int32_t x, const argb* src, int32_t src_stride, int32_t n,
                      surface* drawing) {
  if (!HasPixels() || !src || n <= 0) return;
  if (y1 < 0) {
    // src_stride is in pixels. With y1 = -3 and a stride of 100 the source moves on 300 pixels, so
    // row 0 shows the fourth source row.
    src += static_cast<int64_t>(-y1) * src_stride;
    y1 = 0;
  }
  y2 = std::min(y2, Height());
  int32_t x1 = x;
  // Added in 64 bits, as x + n can pass the int range before the width caps it.
  const int32_t x2 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x) + n, Width()));
  if (x1 < 0) {
    // x1 is negative, so this moves src forward: x = -4 with n = 10 drops four source pixels and
    // writes columns 0 to 5.
    src -= x1;
    x1 = 0;
  }
  if (x1 >= x2 || y1 >= y2) return;
  const mode_of m(drawing);
  // A source that shares memory with the rows written (a bitmap drawn onto itself) is copied on one
  // thread, rows in order.
  const argb* src_end = src + static_cast<int64_t>(y2 - 1 - y1) * src_stride + (x2 - x1);
  // The spans include the gaps between rows, so two columns side by side in one image also count
  // as shared and are copied on one thread.
  const bool apart = renderbands::Disjoint(src, src_end, image.Row(y1) + x1, image.Row(y2 - 1) + x2);
  auto copy = [&](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; y++) copy_row(image.Row(y), x1, src + static_cast<int64_t>(y - y1) * src_stride, x2 - x1, m);
  };
  if (apart)
    split_rows(y1, y2, x2 - x1, copy);
  else
    copy(y1, y2);
  AddDirtyPoint(x1, y1);
  AddDirtyPoint(x2 - 1, y2 - 1);
}

// Outside the picture, or without pixels, the answer is the background colour, so callers can
// sample past the edges.
argb* bitmap::GetPixel(argb* out, int32_t x, int32_t y) {
  if (!out) return out;
  if (HasPixels() && x >= 0 && x < Width() && y >= 0 && y < Height())
    *out = image.Row(y)[x];
  else
    *out = bg_colour;
  return out;
}

bool bitmap::FindPixelTarget(surface** target, gfxrect* rect, gfxrect* other) {
  if (!target || !rect) return false;
  // A picture under 2 by 2 is not offered as a target; the base class decides then.
  if (HasPixels() && Width() >= 2 && Height() >= 2) {
    *target = this;
    if (other) other->AssignFrom(*rect);
    return true;
  }
  return surface::FindPixelTarget(target, rect, other);
}

void bitmap::AddDirtyPoint(int32_t x, int32_t y) {
  if (x < dirty.left) dirty.left = x;
  if (y < dirty.top) dirty.top = y;
  if (x >= dirty.right) dirty.right = x + 1;
  if (y >= dirty.bottom) dirty.bottom = y + 1;
}

kresult bitmap::ResetDirty() {
  // An inside-out box marks nothing as dirty: for 100 by 50 it is left 100, top 50, right 0,
  // bottom 0, and a first point (10, 20) turns it into 10, 20, 11, 21.
  dirty.Set(bounds.right, bounds.bottom, bounds.left, bounds.top);
  return K_OK;
}

kresult bitmap::AllocatePixels(int32_t width, int32_t height) { return AllocatePixelsOn(width, height, nullptr); }

kresult bitmap::AllocatePixelsOn(int32_t width, int32_t height, argb* memory) {
  const kresult r = image.Allocate(width, height, memory);
  if (r != 0) {
    // The mark makes HasPixels fail, so later drawing is dropped instead of relying on bounds that
    // may not fit the memory.
    invalid = K_NOMEM;
    return K_NOMEM;
  }
  bounds.Set(0, 0, width, height);
  SetSize(width, height);
  // Must come before Clear, which refuses to work on a bitmap marked invalid.
  invalid = 0;
  Clear();
  return K_OK;
}

kresult bitmap::Clear() {
  if (!image.pixels || invalid != 0 || !bounds.IsValid()) return K_BADARG;
  // Row by row: a view clears only its own part of the image it shares.
  for (int32_t y = 0; y < Height(); y++) std::memset(image.Row(y), 0, static_cast<size_t>(Width()) * sizeof(argb));
  return K_OK;
}

kresult bitmap::SetImage(const pixelimage* from) {
  // Marked first, so each refusal below leaves the bitmap without usable pixels, even if it had
  // some before. Images under 8 pixels on a side are refused.
  invalid = 1;
  if (!from || !from->pixels || from->width < 8 || from->height < 8) return K_FAIL;
  // The pixels are shared, not copied: drawing here changes the image viewed.
  image.ViewOf(from);
  bounds.Set(0, 0, from->width, from->height);
  invalid = 0;
  return K_OK;
}

kresult bitmap::CopyFrom(bitmap* source) {
  if (!source || !source->HasPixels()) return K_BADARG;
  if (source == this) return K_OK;  // already holds its own pixels
  const kresult r = AllocatePixels(source->Width(), source->Height());
  if (r != K_OK) return r;
  for (int32_t y = 0; y < Height(); y++)
    std::memcpy(image.Row(y), source->image.Row(y), static_cast<size_t>(Width()) * sizeof(argb));
  return K_OK;
}

kresult bitmap::CopySwapRB(bitmap* source) {
  if (!source || !source->HasPixels()) return K_BADARG;
  // In place the allocation is left out, since it would wipe the source.
  if (source != this) {
    const kresult r = AllocatePixels(source->Width(), source->Height());
    if (r != K_OK) return r;
  }
  for (int32_t y = 0; y < Height(); y++) {
    const argb* in = source->image.Row(y);
    argb* out = image.Row(y);
    for (int32_t x = 0; x < Width(); x++) {
      const argb c = in[x];
      // Alpha is forced to opaque: 0x80112233 becomes 0xFF332211. Reading c before the write keeps
      // the in-place case right.
      out[x] = 0xFF000000u | (c & 0x0000FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
    }
  }
  return K_OK;
}

namespace {

// The source cell of destination column j (or row): [j × s / d, (j + 1) × s / d), in 64 bits.
struct cell {
  int32_t from, to;
};
// Neighbouring cells meet without gap or overlap: 10 columns onto 4 give 0-2, 2-5, 5-7 and 7-10,
// ends exclusive. When enlarging, some cells are empty: 2 onto 4 gives 0-0, 0-1, 1-1 and 1-2.
inline cell cell_of(int64_t j, int64_t s, int64_t d) {
  return {static_cast<int32_t>(j * s / d), static_cast<int32_t>(std::min<int64_t>((j + 1) * s / d, s))};
}

}  // namespace

// Averages the source cell of each destination pixel, channel by channel, with alpha treated like
// the rest. The source is read row by row into four running sums per destination column. The size
// dest already has sets the scale.
kresult bitmap::ScaleInto(bitmap* dest) {
  if (!dest || !HasPixels() || !dest->HasPixels()) return K_BADARG;
  const int32_t sw = Width(), sh = Height(), dw = dest->Width(), dh = dest->Height();
  std::vector<cell> cols(static_cast<size_t>(dw));
  for (int32_t j = 0; j < dw; j++) cols[j] = cell_of(j, sw, dw);
  std::vector<uint32_t> sums(static_cast<size_t>(dw) * 4);
  for (int32_t i = 0; i < dh; i++) {
    const cell rows = cell_of(i, sh, dh);
    argb* out = dest->image.Row(i);
    const int32_t nrows = rows.to - rows.from;
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t y = rows.from; y < rows.to; y++) {
      const argb* in = image.Row(y);
      uint32_t* s = sums.data();
      for (int32_t j = 0; j < dw; j++, s += 4) {
        uint32_t b = 0, g = 0, r = 0, a = 0;
        for (int32_t x = cols[j].from; x < cols[j].to; x++) {
          const argb c = in[x];
          b += c & 0xFF;
          g += c >> 8 & 0xFF;
          r += c >> 16 & 0xFF;
          a += c >> 24;
        }
        s[0] += b;
        s[1] += g;
        s[2] += r;
        s[3] += a;
      }
    }
    const uint32_t* s = sums.data();
    for (int32_t j = 0; j < dw; j++, s += 4) {
      const int64_t count = static_cast<int64_t>(std::max(nrows, 0)) * std::max(cols[j].to - cols[j].from, 0);
      // An empty cell, met when enlarging, or a single pixel takes the pixel at the cell's start,
      // which also avoids a division by zero.
      if (count <= 1) {
        out[j] = image.Row(std::min(rows.from, sh - 1))[std::min(cols[j].from, sw - 1)];
      } else {
        const uint32_t n = static_cast<uint32_t>(count);
        out[j] = (s[3] / n) << 24 | (s[2] / n) << 16 | (s[1] / n) << 8 | (s[0] / n);
      }
    }
  }
  return K_OK;
}

kresult bitmap::ScaleAlphaInto(bitmap* dest) {
  if (!dest || !HasPixels() || !dest->HasPixels()) return K_BADARG;
  const int32_t sw = Width(), sh = Height(), dw = dest->Width(), dh = dest->Height();
  for (int32_t i = 0; i < dh; i++) {
    const cell rows = cell_of(i, sh, dh);
    argb* out = dest->image.Row(i);
    for (int32_t j = 0; j < dw; j++) {
      const cell cols = cell_of(j, sw, dw);
      uint64_t sum = 0;
      for (int32_t y = rows.from; y < rows.to; y++) {
        const argb* in = image.Row(y);
        for (int32_t x = cols.from; x < cols.to; x++) sum += in[x] >> 24;
      }
      const int64_t count = static_cast<int64_t>(std::max(rows.to - rows.from, 0)) * std::max(cols.to - cols.from, 0);
      // Cells of one or two pixels, and those averaging 0, leave the destination as it was, so
      // what dest held before stays there.
      if (count > 2) {
        const uint32_t a = static_cast<uint32_t>(sum / static_cast<uint64_t>(count));
        // The multiplication copies the average into all four bytes: 0x40 gives 0x40404040.
        if (a) out[j] = a * 0x01010101u;
      }
    }
  }
  return K_OK;
}

kresult bitmap::ScaleToFit(int32_t max_width, int32_t max_height, bitmap* dest) {
  if (!dest || !HasPixels()) return K_BADARG;
  max_width = std::max(max_width, 16);
  max_height = std::max(max_height, 16);
  const int64_t sw = Width(), sh = Height();
  int64_t w = sw, h = sh;
  if (sw >= max_width || sh >= max_height) {
    // The side that is larger against its limit sets the scale: 400 by 100 into 200 by 200
    // compares 0.5 with 2, so the width becomes 200 and the height 200 × 100 / 400 = 50. A picture
    // below both limits keeps its size.
    if (static_cast<double>(sh) / max_height < static_cast<double>(sw) / max_width) {
      w = max_width;
      h = max_width * sh / sw;
    } else {
      w = max_height * sw / sh;
      h = max_height;
    }
  }
  const kresult r = dest->AllocatePixels(static_cast<int32_t>(w), static_cast<int32_t>(h));
  if (r != K_OK) return r;
  return ScaleInto(dest);
}

// dest gets the sides swapped. The right column becomes the top row, so the top right pixel lands
// top left. dest must be another bitmap, as allocating it clears it.
kresult bitmap::RotateLeftInto(bitmap* dest) {
  if (!dest || dest == this || !HasPixels()) return K_BADARG;
  const int32_t w = Width(), h = Height();
  if (dest->AllocatePixels(h, w) != K_OK) return K_BADARG;
  for (int32_t y = 0; y < w; y++) {
    argb* out = dest->image.Row(y);
    for (int32_t x = 0; x < h; x++) out[x] = image.Row(x)[w - 1 - y];
  }
  return K_OK;
}

kresult bitmap::RotateRightInto(bitmap* dest) {
  if (!dest || dest == this || !HasPixels()) return K_BADARG;
  const int32_t w = Width(), h = Height();
  if (dest->AllocatePixels(h, w) != K_OK) return K_BADARG;
  for (int32_t y = 0; y < w; y++) {
    argb* out = dest->image.Row(y);
    // Column y is read from the bottom up, so the bottom left pixel lands top left.
    for (int32_t x = 0; x < h; x++) out[x] = image.Row(h - 1 - x)[y];
  }
  return K_OK;
}

kresult bitmap::Rotate(double angle, bitmap* scratch) {
  if (!HasPixels()) return K_FAIL;
  // Truncation toward zero; a value outside the int range (or not a number) counts as INT32_MIN.
  int32_t whole = INT32_MIN;
  if (std::isfinite(angle) && angle > -2147483649.0 && angle < 2147483648.0) whole = static_cast<int32_t>(angle);
  // Turns the angle into right quarter turns, positive angles going left: 90 gives -1, masked to 3
  // right turns; -90 gives 1; 45 gives 0; 450 gives -5, masked to 3.
  const int32_t n = (whole / -90) & 3;
  bitmap own;
  bitmap* s = scratch && scratch != this ? scratch : &own;
  // A turn that cannot be made (no memory for the copy or the turned picture) is told: a picture
  // exported or shown the wrong way round must not pass for turned.
  for (int32_t i = 0; i < n; i++)
    if (s->CopyFrom(this) != K_OK || s->RotateRightInto(this) != K_OK) return K_NOMEM;
  return K_OK;
}

kresult bitmap::Load(const char* file, kstreambase* from) {
  scopedlock lock(&lock_);  // always, whatever surface_locking_enabled says
  kobjlist filters;
  // The file name picks the filter even when the data come from a stream; the first match is used.
  if (!file || find_load_filters(&filters, file) != K_OK) return K_FAIL;
  const char* name = static_cast<kstring*>(filters.PeekFirst())->GetText();
  a_ref ref(A_REF_HERE);
  if (ref.Construct(name, name, 0, A_REF_HERE) != K_OK || !ref.member || !ref.member->IsType("imagefilter"))
    return K_FAIL;
  auto* filter = dynamic_cast<imagefilter*>(ref.member);
  if (!filter) return K_FAIL;
  kresult r = K_FAIL;
  if (from) {
    filter->file_name.Clear();
    path.Clear();
    r = filter->Load(this, from);
  } else {
    image.name.SetText(file);
    filter->file_name.SetText(file);
    kfilestream in;
    if (in.Open(file, "rb") == K_OK) r = filter->Load(this, &in);
  }
  if (r != K_OK) {
    // A decoder that failed after reallocating the image must not leave bounds larger than the pixels
    // behind them: such a bitmap has no usable pixels any more.
    if (image.width != bounds.Width() || image.height != bounds.Height()) {
      bounds = gfxrect(0, 0, 0, 0);
      invalid = 1;
    }
    return K_FAIL;
  }
  invalid = 0;
  bounds = gfxrect(0, 0, image.width, image.height);
  path.SetText(file);
  return K_OK;
}

namespace {
// Encodes through the filter into a new file beside the target, then renames it over the target: the
// target is replaced whole or not at all, and a symbolic link at the target is replaced by the file,
// never followed. 0, or 1 for any failure (the temporary file is removed then), errno then saying why a
// file call failed, or 0 when the encoding failed by itself.
kresult save_beside(imagefilter* filter, bitmap* image, const char* target) {
  remove_stale_temp_files(target);
  dynstring temp;
  if (make_temp_file_beside(target, &temp) != VX_OK) return K_FAIL;
  kresult r = K_FAIL;
  int error = 0;
  const int fd = ::open(temp.GetText(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) error = errno;
  if (FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr) {
    kfilestream out;
    out.SetFile(f);
    errno = 0;
    r = filter->Save(image, &out) == K_OK ? K_OK : K_FAIL;
    out.Close();  // flushes; the file stays open
    if (std::fflush(f) != 0 || std::ferror(f)) r = K_FAIL;
    // A write the stream refused: errno is the failed write's.
    if (r != K_OK && std::ferror(f)) error = errno;
    // Closing can report a write error that came late; it counts as a failure, while an earlier
    // reason is kept.
    if (std::fclose(f) != 0 && r == K_OK) {
      r = K_FAIL;
      error = errno;
    }
  } else if (fd >= 0) {
    error = errno;
    ::close(fd);
  }
  if (r != K_OK) {
    ::unlink(temp.GetText());
    // unlink may have changed errno, so the first reason is put back for the caller.
    errno = error;
    return K_FAIL;
  }
  return replace_file_with(temp.GetText(), target) == VX_OK ? K_OK : K_FAIL;
}
}  // namespace

kresult bitmap::Save(const char* file, kstreambase* to) {
  // Refused before any file call: errno says that none failed.
  const auto refuse = [] {
    errno = 0;
    return K_FAIL;
  };
  kobjlist filters;
  if (!HasPixels() || !file || find_save_filters(&filters, file) != K_OK) return refuse();
  const char* name = static_cast<kstring*>(filters.PeekFirst())->GetText();
  a_ref ref(A_REF_HERE);
  if (ref.Construct(name, name, 0, A_REF_HERE) != K_OK || !ref.member || !ref.member->IsType("imagefilter"))
    return refuse();
  auto* filter = dynamic_cast<imagefilter*>(ref.member);
  if (!filter) return refuse();
  // A caller's stream gets the encoded data directly: no temporary file, and path stays as it was.
  if (to) return filter->Save(this, to);
  if (save_beside(filter, this, file) != K_OK) return K_FAIL;  // errno says why
  path.SetText(file);
  return K_OK;
}

object* bitmap::CallMethod(k_process* process, a_classmember* method, object* input, object* output) {
  if (!method) return nullptr;
  switch (method->NameHash()) {
    case kname("Initialize"):
      // The hash picks the case and the name confirms it, as two names can share a hash. A
      // mismatch goes on to the base class.
      if (method->Is("Initialize")) {
        const int32_t w = input ? input->GetMemberInt("X", 0) : 0;
        const int32_t h = input ? input->GetMemberInt("Y", 0) : 0;
        return SetResultOutput(output, w < 1 || h < 1 ? K_BADARG : AllocatePixels(w, h));
      }
      break;
    case kname("Load"):
      if (method->Is("Load")) return SetResultOutput(output, Load(input ? input->GetText() : nullptr, nullptr));
      break;
    case kname("Save"):
      if (method->Is("Save")) return SetResultOutput(output, Save(input ? input->GetText() : nullptr, nullptr));
      break;
  }
  return base::CallMethod(process, method, input, output);
}

object* bitmap_factory() { return new (std::nothrow) bitmap(); }

a_class* bitmap_class_record() { return bitmap_record; }

kresult register_bitmap_class() {
  a_class* c = register_class("bitmap", "surface", bitmap_factory);
  if (!c) return K_FAIL;
  bitmap_record = c;
  // The names declared here must match the cases in CallMethod, or a call would end up in the base
  // class.
  c->AddMethod("object", "Initialize", "point", "size", false);
  c->AddMethod("object", "Load", "string", "path", false);
  c->AddMethod("object", "Save", "string", "path", false);
  return K_OK;
}
