// viff_replin: copies of the frame as wallpapers on a W × H lattice, each shifted further along a path
// of steps that turn, grow or shrink; each further wallpaper shows only where the ones before leave
// the frame transparent.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

class viff_replin final : public plain_video_effect {
 public:
  using base = plain_video_effect;
  // The seven variables, none listed; no crop (the whole frame is composed back).
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel's hand-over and the "repe" line (distance and angle of the first step).
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  dragtool* repeat_tool = nullptr;
};

// The most copies drawn (the class maximum of replin_count), and the largest scale of a copy: beyond
// it one pixel of the copy is wider than any frame.
constexpr int32_t kReplinMaxCount = 32000;
constexpr double kReplinMaxSize = 65536;
