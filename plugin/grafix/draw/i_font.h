// font: the typeface class of the graphical plug-in. It is the base of every font implementation, its
// own implementation is the stroke font (face "internal"), and a font object also serves as a handle
// that holds a loaded font from the font cache.
#pragma once
#include <cstdint>

#include "kernel/kstring.h"
#include "plugin/grafix/core/gfxrect.h"
#include "plugin/grafix/core/i_grafix.h"

class bitmap;

// Largest pixel size of a font; larger requests are taken as this.
constexpr int32_t max_font_size = 512;

class font : public grafix {
 public:
  using base = grafix;
  font() = default;
  // Gives the current font back to the cache.
  ~font() override;

  // Loads the face at the size and weights; the stroke font needs nothing: K_OK.
  [[nodiscard]] virtual kresult Load(const char* face, int32_t size, double bold, double italic, double underline);
  virtual kresult Unload();
  // Line height and the distance from a line's top to its baseline, in pixels.
  virtual int32_t GetHeight();
  virtual int32_t GetBaseline();
  // Width of the text in pixels; 0 for a null or empty text.
  virtual int32_t TextWidth(const char* text);
  // Draws the text in white (grey levels for partial coverage) into the bitmap from its top-left
  // corner: K_OK, or the error.
  virtual kresult RenderText(bitmap* target, const char* text);

  // The stroke glyph of one character into the cell (bitmap coordinates, right and bottom
  // exclusive): K_OK, K_BADARG when the cell is too small, K_UNSUPPORTED for a character without a glyph.
  kresult DrawStrokeChar(bitmap* target, unsigned char c, const gfxrect& cell);
  // As a handle: selects the loaded font a font text names (face words, a size, the letters b, i, u):
  // K_OK, K_BADARG for a text without words, K_FAIL when no font could be had (the current one stays).
  [[nodiscard]] kresult ParseSpec(const char* spec);

  const char* GetName() const { return face_name.GetText(); }
  font* GetCurrentFont() const { return current_font; }

  // Kept by the font cache for a loaded font.
  int32_t use_count = 0;
  int32_t size = 16;
  kstring face_name;
  double bold = 0;
  double italic = 0;
  double underline = 0;

 protected:
  // The loaded font a handle selects, one use held.
  font* current_font = nullptr;
};

object* font_factory();
// Registers "font" (from "grafix"), declares the font cache "OpenFonts" on "grafix", enters the face
// "internal" and makes the default font; K_FAIL when "font" cannot be registered.
kresult register_font_classes();
// Enters or replaces the class that renders a face: K_OK, K_BADARG for a null or empty text, K_NOMEM out of
// memory.
kresult register_font_class(const char* face, const char* class_name);
