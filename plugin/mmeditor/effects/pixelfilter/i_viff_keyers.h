// The colour keyers: they change only the alpha of the work image. The hard keyers clear the alpha of
// every pixel inside a box around a key colour (RGBA or YUVA); the soft keyers set it from the weighted
// distance to a key colour through an adjustable curve (RGB or YUV). They compose through
// ComposeSavingSource, so that after a render the effect's frame holds the unkeyed picture, which the
// "colorpick" tool samples.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

class gui;

class viff_colour_keyer final : public plain_video_effect {
 public:
  viff_colour_keyer(bool soft_key, bool yuv_space) : soft(soft_key), yuv(yuv_space) {}

  // The crop variables, then the key's values and tolerances in their fixed order.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The panel gets the base's tools and "colorpick", "chart" (soft keyers) and "colorselect" (with a
  // colour chooser only); a rectangle drawn with "colorpick" keys the mean colour; "colorselect" asks the
  // chooser. K_OK handled, K_FAIL not handled, failed or cancelled.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  // The keying chart while "chart" is the preview's tool (soft keyers), else the base's overlay.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;

  bool IsSoft() const { return soft; }
  bool IsYuv() const { return yuv; }

  // The panel's tools (not owned).
  dragtool* pick_tool = nullptr;
  dragtool* select_tool = nullptr;
  dragtool* chart_tool = nullptr;

 private:
  void HardKey(pixelimage* work, ticks t);
  void SoftKey(pixelimage* work, ticks t);
  [[nodiscard]] kresult PickColour(ticks t);
  [[nodiscard]] kresult SelectColour(ticks t, gui* screen);

  bool soft;
  bool yuv;
};

// The soft key's curve over the preview (inverting): a line at x = trunc(W × ColorTolerance), and the
// curve x^p / (x^p + (e − x)^p), bent by 1 / qx7_powadj_2, from the bottom left, one point per column.
void draw_key_chart(QX7VideoEffect* effect, pixelimage* preview, ticks t);

// viff_keyrgb, viff_kezrgb, viff_keyyuv, viff_kezyuv under viff_keyers, in that order: K_OK, or K_FAIL
// at the first class that cannot be registered.
[[nodiscard]] kresult register_viff_keyer_classes();
