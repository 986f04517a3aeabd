// winfont: system fonts found through fontconfig and drawn through FreeType.
#include "plugin/grafix/draw/winfont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "plugin/grafix/draw/i_bitmap.h"
#include "sos/ktext/kresult.h"

// Works in 64 bits because points × 96 can exceed 32 bits. Adding half the divisor to the absolute
// value rounds to the nearest pixel, and the sign is put back afterwards: -12 gives 1152 + 36 =
// 1188, divided by 72 is 16, so -16.
int32_t winfont_pixel_height(int32_t points) {
  const int64_t n = static_cast<int64_t>(points) * 96;
  const int64_t r = (std::llabs(n) + 36) / 72;
  return static_cast<int32_t>(n < 0 ? -r : r);
}

int32_t winfont_weight(double bold) {
  if (!(bold > 0)) return 0;  // also NaN
  // The value is cut to 1 before the cast, so even an infinite one stays in the range of an
  // integer. 1.0 becomes 1000 here and 999 in the next line.
  const auto w = static_cast<int32_t>(std::min(bold, 1.0) * 1000);
  return std::clamp(w, 0, 999);
}

bool winfont_style_on(double value) { return value > 0.1; }

namespace {
// Fontconfig's own objects, each with the call that lets it go.
struct fc_closer {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
template <typename T>
using fc_handle = std::unique_ptr<T, fc_closer>;

// fontconfig is made ready once; 0 when it could not be.
bool fontconfig_ready() {
  // The static is set on the first call only, so a failed start is remembered too and not tried
  // again.
  static const bool ok = FcInit() == FcTrue;
  return ok;
}
}  // namespace

// Builds a request, lets fontconfig complete it and takes the file of the nearest match. Since
// fontconfig picks the closest font it has, a result does not prove that the family itself is
// installed.
std::string fontconfig_file_for(const char* family) {
  if (!family || !*family || !fontconfig_ready()) return std::string();
  fc_handle<FcPattern> pattern(FcPatternCreate());
  if (!pattern) return std::string();
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // The configuration's rules and then the defaults must be applied before FcFontMatch, which
  // expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const fc_handle<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return std::string();
  // The name belongs to match, which is destroyed on return, so it is copied into the returned
  // string here.
  return reinterpret_cast<const char*>(file);
}

winfont::~winfont() { face.Close(); }

// Answers null when memory runs out instead of throwing.
object* winfont_factory() { return new (std::nothrow) winfont(); }

kresult winfont::Unload() {
  face.Close();
  pixel_height = 0;
  synth_bold = synth_italic = false;
  return K_OK;
}

// Turns the request into a fontconfig pattern, opens the file that matches best and sets its pixel
// size. The members that describe the font are written only after all of that has worked.
kresult winfont::Load(const char* face_name, int32_t points, double bold, double italic, double underline) {
  // The old font goes first, so every failure below leaves the object without a font rather than
  // with the previous one.
  Unload();
  if (!face_name || !*face_name || points < 1) return K_BADARG;
  if (!fontconfig_ready()) return K_FAIL;
  const int32_t pixels = winfont_pixel_height(points);
  const int32_t w = winfont_weight(bold);
  const bool want_italic = winfont_style_on(italic);
  // Weight 0 asks for no particular weight: the regular one.
  const int fc_weight = FcWeightFromOpenType(w == 0 ? 400 : w);
  fc_handle<FcPattern> pattern(FcPatternCreate());
  if (!pattern) return K_FAIL;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face_name));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, fc_weight);
  FcPatternAddInteger(pattern.get(), FC_SLANT, want_italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const fc_handle<FcPattern> match(FcFontMatch(nullptr, pattern.get(), &result));
  pattern.reset();
  if (!match) return K_FAIL;
  FcChar8* file = nullptr;
  // These values stay in force when the match does not state a property, so such a file is treated
  // as regular and upright.
  int index = 0, got_weight = FC_WEIGHT_REGULAR, got_slant = FC_SLANT_ROMAN;
  kresult r = K_FAIL;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch && file) {
    // One file can hold several faces, as font collections do; the index picks the matched one.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &got_weight);
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &got_slant);
    r = face.OpenFile(reinterpret_cast<const char*>(file), index) == K_OK ? K_OK : K_FAIL;
  }
  if (r != K_OK) return r;
  if (face.SetPixelSize(pixels) != K_OK) {
    // An open face without its size would pass the IsOpen checks of the measuring and drawing
    // methods, so it is closed again.
    face.Close();
    return K_FAIL;
  }
  pixel_height = pixels;
  weight = w;
  italic_on = want_italic;
  underline_on = winfont_style_on(underline);
  // Styles the matched file lacks are drawn by us, as a GDI font simulates them.
  synth_bold = w >= 600 && got_weight < FC_WEIGHT_DEMIBOLD;
  // An oblique file is slanted already, so only a roman one is sheared.
  synth_italic = want_italic && got_slant == FC_SLANT_ROMAN;
  return K_OK;
}

int32_t winfont::GetHeight() {
  // The size metrics belong to the shared FreeType face, so they are read under its lock.
  scopedlock hold(&face.Lock());
  FT_Face f = face.Face();
  if (!face.IsOpen() || !f->size) return 0;
  // Metrics are in 64ths of a pixel and the descender is negative: an ascender of 2432 and a
  // descender of -640 give 3072 / 64 = 48.
  return static_cast<int32_t>((f->size->metrics.ascender - f->size->metrics.descender) / 64);
}

// This is the full cell height; RenderText places its glyphs by the ascender alone and does not
// use this value.
int32_t winfont::GetBaseline() { return GetHeight(); }

// The caller must hold the face's lock and have checked that it is open. The slot returned belongs
// to the face and is overwritten by the next call, so it has to be used up before another glyph is
// loaded.
FT_GlyphSlotRec_* winfont::LoadGlyph(unsigned char byte, bool render) {
  FT_Face f = face.Face();
  const FT_UInt index = FT_Get_Char_Index(f, byte);
  FT_Int32 flags = FT_LOAD_DEFAULT;
  // Shearing needs an outline, so bitmaps embedded in the font are passed over when a style is to
  // be added.
  if (synth_bold || synth_italic) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(f, index, flags) != 0) return nullptr;
  // The styles change the outline and must come before rendering. They are also applied when only
  // measuring, because emboldening can widen the advance, and the measured width has to agree with
  // the drawn one.
  if (synth_italic) FT_GlyphSlot_Oblique(f->glyph);
  if (synth_bold) FT_GlyphSlot_Embolden(f->glyph);
  // Measuring needs no pixels and skips this step; a glyph that is already a bitmap needs no
  // rendering.
  if (render && f->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return nullptr;
  return f->glyph;
}

int32_t winfont::ExtentWidth(const char* text) {
  scopedlock hold(&face.Lock());
  if (!face.IsOpen() || !text || !*text) return 0;
  int64_t cx = 0;
  // A glyph that cannot be loaded adds no width, just as RenderText skips it without moving the
  // pen.
  for (const char* p = text; *p; p++)
    if (FT_GlyphSlot slot = LoadGlyph(static_cast<unsigned char>(*p), false)) cx += (slot->advance.x + 32) >> 6;
  // Half the integer range leaves room for the quarter that TextWidth adds: 1073741823 + 268435455
  // still fits in 32 bits.
  return static_cast<int32_t>(std::clamp<int64_t>(cx, 0, INT32_MAX / 2));
}

int32_t winfont::TextWidth(const char* text) {
  const int32_t cx = ExtentWidth(text);
  // Integer division drops the remainder: an extent of 43 gives 43 + 10 = 53.
  return cx + cx / 4;
}

// Moves a pen from the left edge glyph by glyph and blends each glyph's coverage into the target,
// then draws the underline over the distance the pen has gone. The lock is held throughout because
// each glyph lives in the face's single slot.
kresult winfont::RenderText(bitmap* target, const char* text) {
  scopedlock hold(&face.Lock());
  if (!target || !face.IsOpen()) return K_FAIL;
  pixelimage* img = target->GetImage();
  if (!img || !img->pixels || !text) return K_FAIL;
  const int32_t w = img->width, h = img->height;
  FT_Face f = face.Face();
  // The baseline lies one ascender below the top edge, so the tallest regular letters start near
  // row 0.
  const int64_t baseline = f->size->metrics.ascender / 64;
  // White over what is there, by coverage; pixels without coverage stay.
  auto cover = [&](int64_t x, int64_t y, uint32_t v) {
    // All clipping happens here, so the loops below may pass positions outside the image. They are
    // 64 bits wide, and negative ones are caught before the cast.
    if (v == 0 || x < 0 || y < 0 || x >= w || y >= h) return;
    argb& px = img->Row(static_cast<int32_t>(y))[x];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const uint32_t old = px >> shift & 0xFF;
      // Moves each channel towards 255 by v / 255, rounded. An old value of 32 with v 128 gives 32
      // + (223 × 128 + 127) / 255 = 144; with v 255 it gives 255. Alpha is treated like the
      // colours, so full coverage yields opaque white.
      out |= (old + ((255 - old) * v + 127) / 255) << shift;
    }
    px = out;
  };
  int64_t pen = 0;
  // Glyphs that would start beyond the right edge are not loaded. The pen has then passed the
  // edge, so the underline still reaches it.
  for (const char* p = text; *p && pen < w; p++) {
    FT_GlyphSlot slot = LoadGlyph(static_cast<unsigned char>(*p), true);
    if (!slot) continue;
    const FT_Bitmap& bm = slot->bitmap;
    // cover wants one byte of coverage per pixel, which is this mode; a glyph in another mode only
    // moves the pen.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      for (uint32_t row = 0; row < bm.rows; row++) {
        // The pitch is the distance between rows in bytes. It may be larger than the width, and
        // negative when the rows are stored bottom up, hence the signed arithmetic.
        const unsigned char* src = bm.buffer + static_cast<int64_t>(row) * bm.pitch;
        for (uint32_t col = 0; col < bm.width; col++)
          cover(pen + slot->bitmap_left + col, baseline - slot->bitmap_top + row, src[col]);
      }
    }
    pen += (slot->advance.x + 32) >> 6;
  }
  if (underline_on && pen > 0) {
    // The underline values are in font units; this scale turns them into 64ths of a pixel.
    const FT_Fixed scale = f->size->metrics.y_scale;
    // FreeType counts upwards and gives a negative position below the baseline, while rows count
    // downwards, so the sign is turned: -100 / 64 rounds down to -2 and becomes 2 rows below.
    const int64_t position = -(FT_MulFix(f->underline_position, scale) >> 6);
    // At least one row, so that the line does not vanish at small sizes.
    const int64_t thickness = std::max<int64_t>(1, (FT_MulFix(f->underline_thickness, scale) + 32) >> 6);
    for (int64_t y = baseline + position; y < baseline + position + thickness; y++)
      for (int64_t x = 0; x < pen; x++) cover(x, y, 255);
  }
  return K_OK;
}

namespace {
// Registers the class first and then announces every installed family for it. Without fontconfig
// the class is still returned, only with no families.
a_class* start_module() {
  a_class* c = register_class("winfont", "font", winfont_factory);
  if (!c) return nullptr;
  if (!fontconfig_ready()) return c;
  const fc_handle<FcPattern> all(FcPatternCreate());
  // Only the family is asked for, so the listing carries no other properties. The null ends the
  // variable argument list.
  const fc_handle<FcObjectSet> fields(FcObjectSetBuild(FC_FAMILY, nullptr));
  // The list is fetched only if both helpers could be made; otherwise set stays null and the loop
  // is skipped.
  const fc_handle<FcFontSet> set(all && fields ? FcFontList(nullptr, all.get(), fields.get()) : nullptr);
  if (set) {
    for (int i = 0; i < set->nfont; i++) {
      FcChar8* family = nullptr;
      // A font may name its family in several languages; the first name is the one it is known by.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        register_font_class(reinterpret_cast<const char*>(family), "winfont");
    }
  }
  return c;
}
}  // namespace

a_class* register_winfont_module() {
  // The static makes the start run once even when several callers arrive together. A null from a
  // failed registration is kept as well.
  static a_class* record = start_module();
  return record;
}

a_class* winfont_module_entry(kclassloader*) { return register_winfont_module(); }
