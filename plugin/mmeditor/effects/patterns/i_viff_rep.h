// The tileable blends viff_repv, viff_reph and viff_rep (each row, or column, mixed with the one half a
// frame away, so that the bottom edge continues into the top edge), and the two that spread the result
// over the whole frame: viff_reprec tiles the crop, viff_repscale scales it. One class serves the five.
#pragma once
#include <cstdint>
#include <vector>

#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"

namespace fx {

class rep {
 public:
  // How the result goes back into the parent's frame: the base's crop, the crop tiled over the whole
  // frame, or the crop scaled over it.
  enum class spread { crop, tile, scale };
  using params = no_params;
  struct scratch : frame_scratch {
    std::vector<uint32_t> column_weights;  // the horizontal blend's weight of each column
  };
  static constexpr bool base_variables = true;
  static constexpr compose_mode composition = compose_mode::own;
  static constexpr bool reads_crop = true;

  rep(bool rows, bool columns, spread how) : rows(rows), columns(columns), how(how) {}
  table<params> Table() const { return {}; }
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
  kresult compose(const params& p, pixelimage& source, pixelimage& work, scratch& s) const;

 private:
  bool rows, columns;
  spread how;
};

}  // namespace fx

using viff_rep = effect_class<fx::rep>;

// The first place of a repeat of length step that starts at start and covers 0: start less whole
// steps until it is at or below 0 (step >= 1).
int32_t first_repeat(int32_t start, int32_t step);
