// The signal generators' tools: the panel kept and shown the variables (generators take none of the
// base's tools), a dropped font for the text generators, and the gradient line's line and colours.
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/views/i_fontview.h"
#include "plugin/mmeditor/effects/signalgen/i_viff_signalgen.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"

namespace {

// Every generator: the hand-over only.
class generator_tools : public video_effect_tools {
  bool TakesBaseTools() const override { return false; }
  kresult Unclaimed(QX7VideoEffect*, ticks, object*) override { return K_FAIL; }
};

// A font item (dropped on the generator) keys qx7FontName to its face at the content time.
class text_generator_tools final : public generator_tools {
  kresult Unclaimed(QX7VideoEffect* e, ticks t, object* tool) override {
    if (!tool->GetClass() || !tool->IsType("fontitem")) return K_FAIL;
    auto* item = dynamic_cast<fontitem*>(tool);
    const char* face = item && item->GetFace() ? item->GetFace() : "";
    e->SetTextKeyframe(e->ToContentTime(t), fx::font_table()[0].name, face);
    return K_OK;
  }
};

// "line" keys the two points from the line's start to its end; "from_color" and "to_color" the two
// colours, keyed opaque (a missing title or a cancelled chooser changes nothing and is no failure).
class gradient_line_tools final : public generator_tools {
  static constexpr effect_tool kTools[] = {{"line", "dragtool_line"},
                                           {"from_color", "dragtool", effect_tool::use::colour},
                                           {"to_color", "dragtool", effect_tool::use::colour}};
  using P = fx::gradient_line::params;
  static constexpr argb P::*kColours[] = {nullptr, &P::from, &P::to};

  static viff_sggr_line* line_of(QX7VideoEffect* e) { return dynamic_cast<viff_sggr_line*>(e); }

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }
  kresult ChooserDeclined() const override { return K_OK; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    viff_sggr_line* g = line_of(e);
    intpoint p0, p1;
    if (!g || map_effect_line(g, t, tool, &p0, &p1) != K_OK) return K_FAIL;
    g->Key(t, &P::x0, p0.x);
    g->Key(t, &P::y0, p0.y);
    g->Key(t, &P::x1, p1.x);
    g->Key(t, &P::y1, p1.y);
    return K_OK;
  }
  argb ColourOf(QX7VideoEffect* e, ticks t, int i) override {
    viff_sggr_line* g = line_of(e);
    return g ? g->ParamsAt(t).*kColours[i] : 0;
  }
  void KeyColour(QX7VideoEffect* e, ticks t, int i, const uint8_t (&out)[4]) override {
    if (viff_sggr_line* g = line_of(e)) g->KeyColour(t, kColours[i], make_argb(out[2], out[1], out[0], 255));
  }
};

}  // namespace

void install_signalgen_tool_handlers() {
  static generator_tools generators;
  static text_generator_tools texts;
  static gradient_line_tools line;
  install_effect_tool_handler("viff_signalgen", &generators);
  install_effect_tool_handler("viff_sg_text", &texts);
  install_effect_tool_handler("viff_sggr_line", &line);
}
