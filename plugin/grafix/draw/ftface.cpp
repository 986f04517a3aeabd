// FreeType faces: the shared library and one open face.
#include "plugin/grafix/draw/ftface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>

#include "plugin/grafix/draw/ftfont.h"
#include "sos/ktext/kresult.h"

// Shares one FreeType library among the holders of a counted reference and walks text through one
// open face to measure or draw it. Each face is itself such a reference, so the library outlives
// the face's handle. A face is opened first, then given a pixel size, then measured or walked;
// opening another file or closing drops the size. Measuring and drawing step the pen alike, and
// the advances learnt by either serve later measuring.
void ft_closer::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }
void ft_closer::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }

namespace {
std::unique_ptr<FT_LibraryRec_, ft_closer> library;
int32_t library_refs = 0;
}  // namespace

mutex& freetype_library_lock() {
  static mutex& m = *new mutex();  // lives until exit: the static reference is dropped after main
  return m;
}

FT_LibraryRec_* freetype_library_handle() { return library.get(); }

freetype_library_ref::freetype_library_ref() {
  scopedlock hold(&freetype_library_lock());
  if (library_refs <= 0) {
    FT_Library made = nullptr;
    library.reset(FT_Init_FreeType(&made) == 0 ? made : nullptr);
  }
  // The count rises even when initialisation failed, so each destructor has its match; a new
  // attempt comes once the count is back at zero.
  library_refs++;
}

freetype_library_ref::~freetype_library_ref() {
  scopedlock hold(&freetype_library_lock());
  if (library_refs-- == 1) library.reset();
}

bool freetype_library_ref::freetype_available() {
  scopedlock hold(&freetype_library_lock());
  return library != nullptr;
}

int32_t freetype_library_ref_count() {
  scopedlock hold(&freetype_library_lock());
  return library_refs;
}

// Keeps the library from program start to exit.
freetype_library_ref freetype_static_ref;

// The face has to go before the base destructor gives up the library reference, because finishing
// the library would free the face too.
ftface::~ftface() { Close(); }

bool ftface::IsOpen() {
  scopedlock hold(&lock);
  return library && face;
}

void ftface::Close() {
  scopedlock hold(&lock);
  face.reset();
  pixel_size = 0;
  ForgetAdvances();
}

void ftface::ForgetAdvances() {
  for (int64_t& a : advances) a = kAdvanceUnknown;
}

kresult ftface::Open(const char* face_name) {
  scopedlock hold(&lock);
  if (!library) return K_FAIL;
  if (!face_name || !*face_name) return K_BADARG;
  kstring path;
  if (find_ftfont_file(face_name, &path) != K_OK) return K_NOTFOUND;
  if (!path.HasText()) return K_EMPTY;
  return OpenFile(path.GetText(), 0);
}

kresult ftface::OpenFile(const char* path, int32_t index) {
  scopedlock hold(&lock);
  if (!library) return K_FAIL;
  if (!path || !*path) return K_BADARG;
  FT_Face opened = nullptr;
  if (FT_New_Face(library.get(), path, index, &opened) != 0 || !opened) return K_NOTFOUND;
  // The old face is given up once the new one is in hand, so a refused file leaves it open. Close
  // also zeroes the pixel size, so SetPixelSize must follow.
  Close();
  face.reset(opened);
  return K_OK;  // the advances were forgotten by Close
}

kresult ftface::SetPixelSize(int32_t size) {
  scopedlock hold(&lock);
  if (!IsOpen()) return K_NOTFOUND;
  size = std::clamp(size, 4, 512);
  // Advances hold for one size; kept, they would give widths of the old one.
  ForgetAdvances();
  if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size)) != 0) return K_FAIL;
  pixel_size = size;
  return K_OK;
}

int32_t ftface::GetLineHeight() {
  scopedlock hold(&lock);
  if (!IsOpen()) return 0;
  // FreeType counts these metrics in 1/64 pixel: 1216 becomes 19.
  return static_cast<int32_t>(face->size->metrics.height / 64);
}

int32_t ftface::GetAscender() {
  scopedlock hold(&lock);
  if (!IsOpen()) return 0;
  return static_cast<int32_t>(face->size->metrics.ascender / 64);
}

int32_t ftface::ForEachGlyph(const char* text, ftface_draw_step step, void* target) {
  scopedlock hold(&lock);
  if (!IsOpen()) return 0;
  const int32_t ascender = GetAscender();
  if (GetLineHeight() == 0 || !text || !*text) return 0;
  const bool kerning = FT_HAS_KERNING(face);
  int64_t pen = 0;
  FT_UInt previous = 0;
  bool have_previous = false;
  for (const char* p = text; *p; p++) {
    // As a signed char, bytes from 0x80 would index advances below zero.
    const auto byte = static_cast<unsigned char>(*p);
    const FT_UInt index = FT_Get_Char_Index(face.get(), byte);
    if (kerning && have_previous && index) {
      FT_Vector delta{};
      if (FT_Get_Kerning(face.get(), previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x >> 6;
    }
    int64_t& known = advances[byte];
    if (!step && known != kAdvanceUnknown) {
      // Measuring only: the glyph's outcome is known from an earlier load at this size.
      if (known == kAdvanceFailed) continue;
      previous = index;
      have_previous = true;
      pen += known >> 6;
      continue;
    }
    if (FT_Load_Glyph(face.get(), index, FT_LOAD_DEFAULT) != 0) {
      // A glyph that fails adds no advance and leaves previous alone, so the next glyph is kerned
      // against the last one that loaded.
      known = kAdvanceFailed;
      continue;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
      known = kAdvanceFailed;
      continue;
    }
    known = face->glyph->advance.x;
    if (step) {
      // The glyph is placed at whole pixels; no sub-pixel origin.
      if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0)
        step(this, static_cast<int32_t>(pen), ascender, reinterpret_cast<FT_BitmapGlyph>(glyph), target, byte);
    }
    // Releases the bitmap, or the unconverted glyph when rendering failed.
    FT_Done_Glyph(glyph);
    previous = index;
    have_previous = true;
    pen += face->glyph->advance.x >> 6;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX));
}
