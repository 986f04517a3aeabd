// The pixel filters' tools: the tint's and the gradient's colour choosers, and the keyers' colour pick,
// colour chooser and keying chart.
#include "plugin/mmeditor/panels/effect_tools_families.h"

#include <cmath>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "sos/vekpix/argb.h"
#include "sos/vekpix/colourspace.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "sos/vekpix/draw.h"

namespace {

// A colour as the chooser hands it back (blue, green, red, alpha), with the alpha given.
argb chosen(const uint8_t (&out)[4], int alpha) { return make_argb(out[2], out[1], out[0], alpha); }

// "colorselect": the tint's colour in the chooser; the weight (AlphaValue) is no part of the colour
// and stays.
class tint_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"colorselect", "dragtool", effect_tool::use::colour}};
  using P = fx::tintrgb::params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }
  argb ColourOf(QX7VideoEffect* e, ticks t, int) override {
    auto* tint = dynamic_cast<viff_tintrgb*>(e);
    if (!tint) return 0;
    const P p = tint->ParamsAt(t);
    return channel_of(p.red) << 16 | channel_of(p.green) << 8 | channel_of(p.blue);
  }
  void KeyColour(QX7VideoEffect* e, ticks t, int, const uint8_t (&out)[4]) override {
    auto* tint = dynamic_cast<viff_tintrgb*>(e);
    if (!tint) return;
    const argb c = chosen(out, 0);
    tint->Key(t, &P::red, static_cast<double>(argb_red(c)) / 255.0);
    tint->Key(t, &P::green, static_cast<double>(argb_green(c)) / 255.0);
    tint->Key(t, &P::blue, static_cast<double>(argb_blue(c)) / 255.0);
  }
};

// "from_color" and "to_color": the gradient's two colours, keyed opaque (the gradient ignores their
// alpha); a missing title or a cancelled chooser changes nothing and is no failure.
class gradient_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"from_color", "dragtool", effect_tool::use::colour},
                                           {"to_color", "dragtool", effect_tool::use::colour}};
  using P = fx::a2rgbgrad::params;
  static constexpr argb P::*kFields[] = {&P::from, &P::to};

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }
  kresult ChooserDeclined() const override { return K_OK; }
  argb ColourOf(QX7VideoEffect* e, ticks t, int i) override {
    auto* g = dynamic_cast<viff_a2rgbgrad*>(e);
    return g ? g->ParamsAt(t).*kFields[i] : 0;
  }
  void KeyColour(QX7VideoEffect* e, ticks t, int i, const uint8_t (&out)[4]) override {
    if (auto* g = dynamic_cast<viff_a2rgbgrad*>(e)) g->KeyColour(t, kFields[i], chosen(out, 255));
  }
};

// The keyers: "colorpick" keys the mean colour of a rectangle of the unkeyed frame, "colorselect" the
// chooser's colour, and the soft keyers' "chart" shows the keying curve on the preview.
class keyer_tools final : public video_effect_tools {
  static constexpr effect_tool kHard[] = {{"colorpick", "dragtool_rect"},
                                          {"colorselect", "dragtool", effect_tool::use::colour}};
  static constexpr effect_tool kSoft[] = {{"colorpick", "dragtool_rect"},
                                          {"chart", "dragtool"},
                                          {"colorselect", "dragtool", effect_tool::use::colour}};
  using P = fx::colour_keyer::params;

  static viff_colour_keyer* keyer(QX7VideoEffect* e) { return dynamic_cast<viff_colour_keyer*>(e); }

  std::span<const effect_tool> Tools(QX7VideoEffect* e) const override {
    const viff_colour_keyer* k = keyer(e);
    if (!k) return {};
    return k->Effect().IsSoft() ? std::span<const effect_tool>(kSoft) : std::span<const effect_tool>(kHard);
  }

  kresult Apply(QX7VideoEffect* e, ticks t, int index, dragtool* tool) override {
    viff_colour_keyer* k = keyer(e);
    // The chart only shows: its gestures key nothing.
    if (!k || index != 0) return K_FAIL;
    // Sums in 64 bits: a frame of more than 16 million pixels would overflow 32.
    uint64_t sums[3] = {0, 0, 0};
    uint64_t count = 0;
    const bool yuv = k->Effect().IsYuv();
    {
      effect_render_hold hold(k);
      pixelimage cut;
      intrect r;
      if (drag_rect_to_image_rect(k, t, tool, &cut, &r) != K_OK) return K_FAIL;
      for (int y = 0; y < cut.height; y++) {
        const argb* row = cut.Row(y);
        for (int x = 0; x < cut.width; x++) {
          const argb w = yuv ? argb_to_ayuv(row[x]) : row[x];
          sums[0] += (w >> 16) & 0xFF;  // red or Y
          sums[1] += (w >> 8) & 0xFF;   // green or V
          sums[2] += w & 0xFF;          // blue or U
        }
      }
      count = static_cast<uint64_t>(cut.width) * static_cast<uint64_t>(cut.height);
    }
    if (count == 0) return K_FAIL;
    double P::*const fields[3] = {&P::value0, yuv ? &P::value2 : &P::value1, yuv ? &P::value1 : &P::value2};
    for (int i = 0; i < 3; i++) k->Key(t, fields[i], clamp_real((sums[i] / count) / 255.0, 0, 1));
    // The sample's alpha says nothing of the key: the alpha window then passes every pixel.
    if (!k->Effect().IsSoft()) k->Key(t, &P::alpha_tolerance, 1.0);
    return K_OK;
  }

  argb ColourOf(QX7VideoEffect* e, ticks t, int) override {
    viff_colour_keyer* k = keyer(e);
    if (!k) return 0;
    const P p = k->ParamsAt(t);
    if (k->Effect().IsYuv())  // Y, V and U in the bytes of an ayuv word
      return ayuv_to_argb(channel_of(p.value0) << 16 | channel_of(p.value2) << 8 | channel_of(p.value1)) & 0x00FFFFFFu;
    return channel_of(p.value0) << 16 | channel_of(p.value1) << 8 | channel_of(p.value2);
  }

  void KeyColour(QX7VideoEffect* e, ticks t, int, const uint8_t (&out)[4]) override {
    viff_colour_keyer* k = keyer(e);
    if (!k) return;
    const bool yuv = k->Effect().IsYuv();
    const argb w = yuv ? argb_to_ayuv(chosen(out, 0)) : chosen(out, 0);
    double P::*const fields[3] = {&P::value0, yuv ? &P::value2 : &P::value1, yuv ? &P::value1 : &P::value2};
    for (int i = 0; i < 3; i++) k->Key(t, fields[i], static_cast<double>((w >> (16 - 8 * i)) & 0xFF) / 255.0);
  }

  void DrawOverlay(QX7VideoEffect* e, pixelimage* preview, ticks t, object* tool) override {
    viff_colour_keyer* k = keyer(e);
    dragtool* chart = k && k->Effect().IsSoft() ? k->own_tools[1] : nullptr;
    if (chart && tool == static_cast<object*>(chart) && k->CanDrawOverlay(preview, tool)) {
      draw_key_chart(k, preview, t);
      return;
    }
    video_effect_tools::DrawOverlay(e, preview, t, tool);
  }
};

}  // namespace

void draw_key_chart(viff_colour_keyer* keyer, pixelimage* preview, ticks t) {
  if (!keyer || !preview || preview->width < 1 || preview->height < 1) return;
  const fx::colour_keyer::params v = keyer->ParamsAt(t);
  const int width = preview->width, height = preview->height;
  // Columns beyond the preview draw nothing: the curve stops at its edge.
  const double e = clamp_real(width * v.colour_tolerance, 0, width);
  const double p = v.power;
  const double q = 1 / v.bend;
  const argb ink = black_alpha(0);
  const int line_x = clamp_to_int(e, 0, width);
  preview->DrawLine(line_x, 0, line_x, height, ink, 64);
  int px = 0, py = height;
  for (int x = 0; x < e; x++) {
    const double jx = std::pow(x, p), hx = std::pow(e - x, p);
    const double cx = clamp_real(jx / (jx + hx), 0, 1);
    const int h = clamp_to_int(height * std::pow(cx, q), 0, height);
    preview->DrawLine(px, py, x, height - h, ink, 64);
    preview->PutPixel(x, height - h, ink, 64);
    px = x;
    py = height - h;
  }
}

void install_pixelfilter_tool_handlers() {
  static tint_tools tint;
  static gradient_tools gradient;
  static keyer_tools keyers;
  install_effect_tool_handler("viff_tintrgb", &tint);
  install_effect_tool_handler("viff_a2rgbgrad", &gradient);
  install_effect_tool_handler("viff_keyers", &keyers);
}
