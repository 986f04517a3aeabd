// viff_remperspect: the four marked corners of an area seen in perspective stretched over the whole
// frame (the bilinear blend of the corners, the last member of viff_distort).
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

class viff_remperspect final : public plain_video_effect {
 public:
  using base = plain_video_effect;
  // The corner crosses while one of the corner tools is the preview's tool.
  void DrawOverlay(pixelimage* preview, ticks t, object* tool) override;
  // The eight corner variables only: no crop, and nothing on the panel's variable list.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel's hand-over (the base's tools and the four corner tools); a corner tool's click places
  // its corner.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
  // The whole parent frame replaced; the work image holds the parent's frame as it was afterwards.
  kresult ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  // lt_set, rt_set, lb_set, rb_set.
  dragtool* corner_tools[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Registers viff_remperspect under viff_distort with its tool texts: K_OK or K_FAIL.
[[nodiscard]] kresult register_viff_remperspect_class();
