// plain_video_effect: the class-level base of most pixel and bitmap filters; it behaves exactly as the
// video effect base (the parent's frame stays as it was). viff_pixelchan: the base of the per-channel
// filters. row_effect: a filter that runs one row kernel over the work image.
#pragma once
#include <cstddef>

#include "plugin/mmeditor/effects/effect_rows.h"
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

// Row(row, width) over every row of the work image, in bands.
template <void (*Row)(argb*, size_t)>
class row_effect : public plain_video_effect {
 public:
  using base = plain_video_effect;
  kresult ProcessFrame(pixelimage* work, ticks, pixelimage*, heapbuffer*) override {
    effect_rows::for_each_row(work, Row);
    return K_OK;
  }
};

// The factory of the groups viff_pixelfilter and viff_bmfilter (never created: they are abstract).
object* plain_video_effect_factory();
object* viff_pixelchan_factory();
