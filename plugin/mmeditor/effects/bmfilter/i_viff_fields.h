// Field reconstruction: one field of an interlaced frame kept, the other rebuilt from its neighbours.
#pragma once
#include "plugin/mmeditor/effects/i_viff_plain.h"

// Rebuilds the rows of one parity (1, 3, 5 ... for odd) as (row above × 128 + row below × 127) >> 8 per
// channel; a missing neighbour is replaced by the other one.
void rebuild_field(pixelimage* img, bool odd_rows);

// Keeps rows 0, 2, 4 ...; rebuilds the odd rows.
class viff_even final : public plain_video_effect {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

// Keeps the odd rows; rebuilds rows 0, 2, 4 ....
class viff_odd final : public plain_video_effect {
 public:
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};

[[nodiscard]] kresult register_viff_fields_classes();
