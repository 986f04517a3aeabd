// The signal generators: effects that make a picture of their own (a running time code, a line of
// text, a two-colour gradient along a line) instead of changing their parent's frame. On the time line
// they behave like clips: a frame of their own Width × Height, the standard item variables, composited
// by the parent like any clip; their own children are drawn over the picture and their sound is the
// children's. Their tools (the gradient's line and colours, a dropped font) are the panels'
// (effect_tools_signalgen.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viffect.h"
#include "sos/ktext/kresult.h"

class font;

class viff_signalgen : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;

  // Sound when one of the children has it, forwarded to them.
  bool HasAudio() override;
  kresult PrepareAudio(render_request* request, int32_t channels) override;
  int32_t* GetAudioFrame(render_request* request, ticks t) override;
  kresult GetAudioBlock(render_request* request, const ticks* times, int32_t frames, int32_t* out,
                        uint8_t* sounded) override;
  // The standard item variables (after the frame size is made valid); none is listed.
  kresult DeclareTimeVariables() override;
  // Not an effect to the parent: it composites the generator's frame like a clip's.
  bool IsEffect() override;
  // The generator's frame: Width × Height (through the image size cap: null above it) of transparent
  // black, the picture, then the children (and with them the source opacity). Null when the frame
  // cannot be had.
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  // Draws the picture into the work image, which arrives cleared to transparent black. The base draws
  // an opaque white ellipse inscribed in the frame. The result is not read.
  virtual kresult Generate(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights);
};

namespace fx {

// A generator's font: the face qx7FontName names at the size sgtx_fontsize (both unlisted), else
// "pelquin_default", else "internal", at the same size, selected on the generator's font handle. A name
// only selects an installed face, never a file; the same name and size as last time select the same
// font again without asking the font cache.
class text_font {
 public:
  void SetHandle(font* h) { handle = h; }
  // K_OK, K_FAIL when no face could be had (or there is no handle).
  kresult Select(std::string_view name, double size);
  font* Selected() const { return selected; }

 private:
  font* handle = nullptr;
  font* selected = nullptr;
  std::string selected_name;  // the request selected last (trimmed name), and its size
  int32_t selected_size = -1;
  kstring spec;
};

// The font variables of the text generators.
struct font_params {
  std::string face;
  double size;
};

// What a text generator lends its render step: its font, and the bitmap the text is drawn through.
struct text_scratch : frame_scratch {
  text_font* font = nullptr;
  bitmap canvas;
  std::string shown;  // the text drawn, trimmed (its block kept from frame to frame)

  // The text drawn in opaque white with the selected font into target (viewed through the bitmap, which
  // refuses images below 8 × 8: nothing is drawn then), the pen at (x, y), aligned by flags as
  // surface::DrawText aligns: K_OK or the drawing's result; K_FAIL without a font.
  kresult DrawWhiteText(pixelimage* target, const char* text, int32_t x, int32_t y, int32_t flags);
};

// The time code: the content time as hours (not limited to a day), minutes, seconds and milliseconds,
// centred in the frame.
struct digitime {
  using params = font_params;
  using scratch = text_scratch;
  // The generator's item variables come first.
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// One line of text (qx7TextString at the content time, trimmed), centred; an empty text draws nothing.
struct text_string {
  struct params : font_params {
    std::string text;
  };
  using scratch = text_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

// Two colours along the line P0 P1: "from" before P0, "to" beyond P1, a linear blend between the lines
// through P0 and P1 at right angles to it.
struct gradient_line {
  struct params {
    double x0, y0, x1, y1;
    argb from, to;
  };
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch&) const;
};

// The font rows every text generator's table starts with: qx7FontName, and sgtx_fontsize (the text
// generators' own variable class).
template <class P>
constexpr param<P> font_face_row() {
  return text<P>("qx7FontName", &P::face);
}
template <class P>
constexpr param<P> font_size_row() {
  return unlisted(number<P>("sgtx_fontsize", 6, 256, 24, &P::size));
}
table<font_params> font_table();

// The text without its leading and trailing ASCII white space (a view into it: nothing is copied).
std::string_view trimmed(const char* text);

}  // namespace fx

// The text generators' base (script class viff_sg_text, which has no factory): the font handle (the
// member "Font") and the font selected on it.
class viff_sg_text : public viff_signalgen {
 public:
  using base = viff_signalgen;

  // A dropped font item is accepted (K_OK); anything else is not.
  kresult AcceptDrop(ticks t, object* dropped) override;

  // Selects the font of the variables at the content time of t (fx::text_font): K_OK, K_FAIL when none
  // could be had.
  kresult SelectTextFont(ticks t);
  font* SelectedFont() const { return font_.Selected(); }
  // The font handle and the selection, for the frame.
  void LendTo(fx::text_scratch& s);

 private:
  font* Handle();
  fx::text_font font_;
};

// The kernel class of a plain generator Fx under the generator class Base: the same as effect_class,
// the step run by the generator's frame path.
template <class Fx, class Base>
class generator_class : public fx::effect_core<Fx, Base> {
 public:
  using core = fx::effect_core<Fx, Base>;
  using core::core;

  kresult Generate(render_request* request, ticks t, pixelimage* spare, heapbuffer* weights) override {
    if constexpr (fx::has_process<Fx>) {
      this->Prepare(t, this->frame.width, this->frame.height, spare, weights);
      return this->fx_.process(this->p_, this->frame, this->s_);
    } else {
      return Base::Generate(request, t, spare, weights);
    }
  }
};

using viff_sgtx_digitime = generator_class<fx::digitime, viff_sg_text>;
using viff_sgtx_string = generator_class<fx::text_string, viff_sg_text>;
using viff_sggr_line = generator_class<fx::gradient_line, viff_signalgen>;

// The text mask of the generators on any image: every pixel's alpha becomes (red + 2 × green + blue) >>
// 2; red and blue become 0, green stays. The generators draw white text on transparent black, so the
// alpha then follows the drawn brightness.
void alpha_from_brightness(pixelimage* img);

// The editor's value classes of the text effects: "qx7FontName" and "qx7TextString" (strings) and
// "qx7TextFile" (a local file name). K_OK, K_FAIL when one could not be registered.
kresult register_text_value_classes();

// The family's members, each at its place in the family's list: the text generators (sgtx_fontsize,
// the member "Font" on viff_sg_text, viff_sgtx_digitime, viff_sgtx_string) and viff_sggr_line with its
// tool texts. K_OK, or K_FAIL when a class cannot register.
kresult register_viff_sg_text_classes();
kresult register_viff_sggr_line_class();
