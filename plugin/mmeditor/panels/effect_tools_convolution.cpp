// The matrix filters' "matsiz" and the difference key's "framepick".
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/convolution/i_mmconv2.h"
#include "plugin/mmeditor/effects/convolution/i_viff_convolution.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"

namespace {

// "matsiz": a rectangle drawn over the preview keys MatrixSize to (width + height) / 3 within 1..15 and
// turns the tools off. Keyed with the family's record: every matrix filter shares one button and one
// tooltip.
class matrix_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"matsiz", "dragtool_rect", effect_tool::use::drag, "viff_convolution"}};
  using P = fx::matrix_params;

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool* tool) override {
    intrect r;
    {
      effect_render_hold hold(e);
      pixelimage cut;
      if (drag_rect_to_image_rect(e, t, tool, &cut, &r) != K_OK) return K_FAIL;
    }
    const int64_t size = (int64_t{r.x2} - r.x1 + int64_t{r.y2} - r.y1) / 3;
    const double keyed = static_cast<double>(size < 1 ? 1 : size > 15 ? 15 : size);
    if (auto* m = dynamic_cast<viff_matrix_filter*>(e))
      m->Key(t, &P::size, keyed);
    else if (auto* k = dynamic_cast<viff_keysmoothe*>(e))
      k->Key(t, &P::size, keyed);
    e->ReselectDragTool();
    return K_OK;
  }
};

// "framepick" (its gesture or its button): the background becomes the parent's frame at its content
// time of the pick, loaded again on the next frame.
class framepick_tools final : public video_effect_tools {
  static constexpr effect_tool kTools[] = {{"framepick", "dragtool", effect_tool::use::button}};

  std::span<const effect_tool> Tools(QX7VideoEffect*) const override { return kTools; }

  kresult Apply(QX7VideoEffect* e, ticks t, int, dragtool*) override {
    auto* key = dynamic_cast<viff_keydiff*>(e);
    if (!key) return K_FAIL;
    key->background_time.store(-1);  // the next frame loads the background again
    timevanda* parent = key->GetTimeParent();
    if (!parent) return K_FAIL;
    key->SetMemberLong("viff_keydiff_frame", parent->ToContentTime(t));  // through the item's tool
    return K_OK;
  }
};

}  // namespace

void install_convolution_tool_handlers() {
  static matrix_tools matrices;
  static framepick_tools framepick;
  install_effect_tool_handler("viff_convolution", &matrices);
  install_effect_tool_handler("viff_keydiff", &framepick);
}
