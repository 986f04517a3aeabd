// The signal generators: effects that make a picture of their own (a running time code, a line of
// text, a two-colour gradient along a line) instead of changing their parent's frame. On the time line
// they behave like clips: a frame of their own Width × Height, the standard item variables, composited
// by the parent like any clip; their own children are drawn over the picture and their sound is the
// children's.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/kresult.h"
#include "kernel/kstring.h"
#include "plugin/grafix/draw/i_bitmap.h"
#include "plugin/mmeditor/effects/i_viffect.h"

class dragtool;
class font;

class viff_signalgen : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;

  // Sound when one of the children has it, forwarded to them.
  bool HasAudio() override;
  [[nodiscard]] kresult PrepareAudio(render_request* request, int32_t channels) override;
  int32_t* GetAudioFrame(render_request* request, ticks t) override;
  // The standard item variables (after the frame size is made valid); none is listed.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // Not an effect to the parent: it composites the generator's frame like a clip's.
  bool IsEffect() override;
  // The generator's frame: Width × Height (through the image size cap: null above it) of transparent
  // black, the picture, then the children (and with them the source opacity). Null when the frame
  // cannot be had.
  pixelimage* RenderVideoFrame(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The panel is kept and shown the variables (K_OK); generators take none of the base's tools. K_FAIL
  // for anything else.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

  // Draws the picture into the work image, which arrives cleared to transparent black. The base draws
  // an opaque white ellipse inscribed in the frame. The result is not read.
  virtual kresult Generate(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights);
};

// The text generators' base (script class viff_sg_text, which has no factory): the selected font, its
// fallbacks, and the text mask.
class viff_sg_text : public viff_signalgen {
 public:
  using base = viff_signalgen;

  // A dropped font item is accepted (K_OK); anything else is not.
  [[nodiscard]] kresult AcceptDrop(ticks t, object* dropped) override;
  // A font item keys qx7FontName to its face at the content time (K_OK); anything else goes to the
  // generator's tools.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  // The generator's variables, then qx7FontName and sgtx_fontsize.
  [[nodiscard]] kresult DeclareTimeVariables() override;

  // Selects the font named by qx7FontName at the size sgtx_fontsize (content time of t), else
  // "pelquin_default", else "internal", at the same size: K_OK, K_FAIL when none could be had. A name
  // only selects an installed face, never a file. The same name and size as last time select the same
  // font again without asking the font cache.
  [[nodiscard]] kresult SelectTextFont(ticks t);
  font* SelectedFont() const { return selected; }
  // Every pixel's alpha becomes (red + 2 × green + blue) >> 2; red and blue become 0, green stays. The
  // generators draw white text on transparent black, so the alpha then follows the drawn brightness.
  // K_OK.
  kresult AlphaFromBrightness();

 protected:
  // The text drawn in opaque white with the selected font into target (viewed through a bitmap, which
  // refuses images below 8 × 8: nothing is drawn then), the pen at (x, y), aligned by flags as
  // surface::DrawText aligns: K_OK or the drawing's result.
  kresult DrawWhiteText(pixelimage* target, const char* text, int32_t x, int32_t y, int32_t flags);

  font* selected = nullptr;  // held by the member "Font"
  kstring text_value;        // a text variable read at the content time
  kstring shown_text;        // and the text drawn from it

 private:
  kstring selected_name;  // the request selected last (trimmed name), and its size
  int32_t selected_size = -1;
  kstring spec;
  bitmap canvas;
};

// The time code: the content time as hours (not limited to a day), minutes, seconds and milliseconds,
// centred in the frame.
class viff_sgtx_digitime final : public viff_sg_text {
 public:
  kresult Generate(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// One line of text (qx7TextString at the content time, trimmed), centred; an empty text draws nothing.
class viff_sgtx_string final : public viff_sg_text {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult Generate(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// Two colours along the line P0 P1: "from" before P0, "to" beyond P1, a linear blend between the lines
// through P0 and P1 at right angles to it.
class viff_sggr_line final : public viff_signalgen {
 public:
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult Generate(render_request* request, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The panel (the line tool, and the colour tools when its gui has a colour chooser), the line tool's
  // drag (keys P0 and P1), a colour tool's button (the chosen colour keyed opaque; K_OK also when the
  // dialog is cancelled); anything else as the generator.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

  dragtool* line_tool = nullptr;
  dragtool* from_tool = nullptr;
  dragtool* to_tool = nullptr;
};

// The text mask of AlphaFromBrightness on any image.
void alpha_from_brightness(pixelimage* img);

// The time code's text of a time in microseconds: "%01d:%02d:%02d:%03d" of hours, minutes, seconds and
// milliseconds, each part truncated toward zero (a negative time gives negative parts); the
// microseconds are dropped. The text's length, written into out (always terminated when size > 0).
size_t format_time_code(ticks t, char* out, size_t size);

// The editor's value classes of the text effects: "qx7FontName" and "qx7TextString" (strings) and
// "qx7TextFile" (a local file name). K_OK, K_FAIL when one could not be registered.
[[nodiscard]] kresult register_text_value_classes();

// The family's members, each at its place in the family's list: the text generators (sgtx_fontsize,
// the member "Font" on viff_sg_text, viff_sgtx_digitime, viff_sgtx_string) and viff_sggr_line with its
// tool texts. K_OK, or K_FAIL when a class cannot register.
[[nodiscard]] kresult register_viff_sg_text_classes();
[[nodiscard]] kresult register_viff_sggr_line_class();
