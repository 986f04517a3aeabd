// plain_video_effect: the class-level base of most pixel and bitmap filters; it behaves exactly as the
// video effect base (the parent's frame stays as it was). viff_pixelchan: the base of the per-channel
// filters. fx::row_pass: a plain filter without variables that runs one row kernel over the frame.
#pragma once
#include <cstddef>

#include "plugin/mmeditor/effects/effect_params.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/frame_scratch.h"
#include "plugin/mmeditor/effects/i_viffect.h"

class plain_video_effect : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
  ~plain_video_effect() override = default;
};

class viff_pixelchan : public plain_video_effect {
 public:
  using base = plain_video_effect;
};

namespace fx {

// The params of an effect that reads no variable of its own.
struct no_params {};

// Row(row, width) over every row of the frame, in bands; Cost as for effect_rows::for_each_row.
template <void (*Row)(argb*, size_t), int Cost = 1>
struct row_pass {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const {
    effect_rows::for_each_row(&frame, Row, Cost);
    return K_OK;
  }
};

}  // namespace fx

// The factory of the groups viff_pixelfilter and viff_bmfilter (never created: they are abstract).
object* plain_video_effect_factory();
object* viff_pixelchan_factory();
