// winfont: the system-font class. Its faces are the font families the system's font configuration knows;
// a face is found by family, weight and slant and drawn through FreeType with the sizes and metrics of a
// GDI font: points at 96 dots per inch, the extent height of "0WA", widths a quarter wider than the text.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/a_class.h"
#include "plugin/grafix/draw/ftface.h"
#include "plugin/grafix/draw/i_font.h"

class kclassloader;

// Points to pixels at 96 dots per inch, rounded half away from zero as MulDiv rounds.
int32_t winfont_pixel_height(int32_t points);
// Weight 0..999 from a bold value: clamped to 0..1, times 1000, truncated, at most 999.
int32_t winfont_weight(double bold);
// Italic and underline are on above 0.1.
bool winfont_style_on(double value);
// The file the system's font configuration gives for a family at the regular weight, upright and
// scalable (its nearest installed face when the family itself is missing): "" when there is none.
std::string fontconfig_file_for(const char* family);

class winfont : public font {
 public:
  using base = font;
  winfont() = default;
  ~winfont() override;

  // Finds the family at the weight and slant and opens the matched file at the size in points: K_OK; K_BADARG
  // for no face or a size below 1; K_FAIL when no font file could be had.
  [[nodiscard]] kresult Load(const char* face, int32_t size, double bold, double italic, double underline) override;
  kresult Unload() override;
  // Ascent plus descent; the baseline is the same value.
  int32_t GetHeight() override;
  int32_t GetBaseline() override;
  // The advance width of the text plus a quarter of it; 0 for a null or empty text or no font.
  int32_t TextWidth(const char* text) override;
  // White text on one line from the top-left corner, clipped; only glyph pixels change. K_OK, or K_FAIL for
  // no font or no target.
  kresult RenderText(bitmap* target, const char* text) override;

  int32_t GetPixelHeight() const { return pixel_height; }
  int32_t GetWeight() const { return weight; }
  bool IsItalic() const { return italic_on; }
  bool IsUnderlined() const { return underline_on; }
  // Whether boldness and slant are drawn by us because the matched file lacks them.
  bool EmboldensGlyphs() const { return synth_bold; }
  bool ShearsGlyphs() const { return synth_italic; }
  ftface* Face() { return &face; }
  // The advance of the text in pixels (the GDI extent's width).
  int32_t ExtentWidth(const char* text);

 private:
  // Loads the glyph of the byte with the synthesised styles applied: the slot, or null.
  struct FT_GlyphSlotRec_* LoadGlyph(unsigned char byte, bool render);

  ftface face;
  int32_t pixel_height = 0;
  int32_t weight = 0;
  bool italic_on = false;
  bool underline_on = false;
  bool synth_bold = false;
  bool synth_italic = false;
};

object* winfont_factory();

// The module start (runs once; later calls answer the first result): registers "winfont" and announces
// every family of the system's font configuration for it. And its module-list entry.
a_class* register_winfont_module();
a_class* winfont_module_entry(kclassloader* loader);
