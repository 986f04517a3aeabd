// Field reconstruction: one field of an interlaced frame kept, the other rebuilt from its neighbours.
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

// Rebuilds the rows of one parity (1, 3, 5 ... for odd) as (row above × 128 + row below × 127) >> 8 per
// channel; a missing neighbour is replaced by the other one.
void rebuild_field(pixelimage* img, bool odd_rows);

namespace fx {

// Rebuilds the rows of one parity: the odd rows (OddRows, keeping rows 0, 2, 4 ...) or rows 0, 2, 4 ....
template <bool OddRows>
struct field {
  using params = no_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  table<params> Table() const { return {}; }
  kresult process(const params&, pixelimage& frame, scratch&) const {
    rebuild_field(&frame, OddRows);
    return K_OK;
  }
};

}  // namespace fx

using viff_even = effect_class<fx::field<true>>;
using viff_odd = effect_class<fx::field<false>>;

kresult register_viff_fields_classes();
