// The tiled pattern warps: the picture as an endless wallpaper, read at source points that wrap around
// the frame's edges. viff_pattslant shears it, viff_pattwave bends it in sine waves, viff_pattrepe scales
// it geometrically from edge to edge (a factor above 1 shrinks and repeats it). One class serves the
// three.
#pragma once
#include <vector>

#include "plugin/mmeditor/effects/i_viff_plain.h"

enum class pattern_warp { slant, wave, repe };

class viff_pattwarp final : public plain_video_effect {
 public:
  using base = plain_video_effect;
  explicit viff_pattwarp(pattern_warp kind) : kind(kind) {}

  // The crop variables, then the kind's own (slant and wave list theirs on the panel).
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel's hand-over and the kind's line tools (the wave has none).
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

  pattern_warp Kind() const { return kind; }

  dragtool* first_tool = nullptr;   // vslant, or repe's tilt
  dragtool* second_tool = nullptr;  // hslant

 private:
  const pattern_warp kind;
  std::vector<double> columns;  // a value per sample column, made once a frame
};
