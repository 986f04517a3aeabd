// FreeType faces: the shared FreeType library with its reference count, and one open face with its
// metrics and glyph walk. Every font drawn from a font file goes through here.
#pragma once
#include <cstdint>
#include <memory>

#include "kernel/kcounted.h"
#include "sos/vekpix/mutex.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_BitmapGlyphRec_;

// FreeType's own handles, each with the call that lets it go.
struct ft_closer {
  void operator()(FT_LibraryRec_* library) const;
  void operator()(FT_FaceRec_* face) const;
};
using ft_face_handle = std::unique_ptr<FT_FaceRec_, ft_closer>;

// The shared library handle: null until initialised, and null again when initialisation failed or the
// last reference went. Read it only while holding a reference.
FT_LibraryRec_* freetype_library_handle();
// The lock that guards the count, the initialisation and the finishing.
mutex& freetype_library_lock();

// A counted reference to the shared FreeType library: the first one initialises it, the last one
// finishes it.
class freetype_library_ref : public kcounted {
 public:
  freetype_library_ref();
  ~freetype_library_ref() override;
  // Whether the library handle is set.
  virtual bool freetype_available();
};

// The number of live library references (for tests).
int32_t freetype_library_ref_count();

class ftface;
// Called for every glyph of a walk with a draw step: the face, the pen (pixels), the ascender, the
// glyph's 8-bit bitmap, the walk's target and the text byte.
using ftface_draw_step = kresult (*)(ftface* face, int32_t pen, int32_t ascender, FT_BitmapGlyphRec_* glyph,
                                     void* target, unsigned char byte);

// One open FreeType face, guarded by its own lock (re-entrant for the holding thread).
class ftface : public freetype_library_ref {
 public:
  ftface() { ForgetAdvances(); }
  ~ftface() override;
  bool freetype_available() override { return IsOpen(); }

  bool IsOpen();
  void Close();
  // Opens the face registered under the name: K_OK; K_FAIL without library, K_BADARG for no name, K_NOTFOUND
  // when the name is not registered or FreeType refuses the file (the current face stays), K_EMPTY for an
  // empty path.
  [[nodiscard]] kresult Open(const char* face_name);
  // Opens face index 0 of a font file: K_OK; K_FAIL without library, K_BADARG for no path, K_NOTFOUND when
  // FreeType refuses it (the current face stays).
  [[nodiscard]] kresult OpenFile(const char* path, int32_t index = 0);
  // Sets the pixel size, clamped to 4..512: K_OK; K_NOTFOUND when not open, K_FAIL on a FreeType error.
  kresult SetPixelSize(int32_t size);
  int32_t GetPixelSize() const { return pixel_size; }
  // Line height and ascender of the current size in whole pixels; 0 when not open.
  int32_t GetLineHeight();
  int32_t GetAscender();
  // Walks the text's bytes (U+0000..U+00FF) glyph by glyph with kerning, calling the draw step (when
  // given) with each glyph's bitmap. The final pen position; 0 when not open, for a line height of 0 or
  // a null or empty text.
  int32_t ForEachGlyph(const char* text, ftface_draw_step step = nullptr, void* target = nullptr);

  // The open face (null when closed) and the lock that guards it, for code that draws on its own.
  FT_FaceRec_* Face() const { return face.get(); }
  mutex& Lock() { return lock; }

 private:
  // Forgets the advances kept for the current face and size.
  void ForgetAdvances();

  ft_face_handle face;
  int32_t pixel_size = 0;
  mutex lock;
  // Per byte, the glyph's advance in 26.6 pixels as a walk without drawing needs it: kAdvanceUnknown
  // until a walk loaded the glyph, kAdvanceFailed when it could not be loaded.
  static constexpr int64_t kAdvanceUnknown = INT64_MIN, kAdvanceFailed = INT64_MIN + 1;
  int64_t advances[256];
};
