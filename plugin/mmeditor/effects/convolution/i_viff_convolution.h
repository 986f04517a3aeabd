// The matrix filters: viff_convolution gives them MatrixSize (the radius of the window, 1..15; the
// "matsiz" tool that sets it from a rectangle dragged over the preview is the panels'). The blurs, the
// edge filters and the alpha choke each run one of the support library's window operations, whose cost
// does not depend on the radius.
#pragma once
#include "plugin/mmeditor/effects/effect_class.h"
#include "plugin/mmeditor/effects/i_viffect.h"

class viff_convolution : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
};

// The window operations, one per class: BlurAlpha, BlurColour, the chroma blur, EdgeToAlpha and
// EdgeDetect (both with the alpha stretched after).
enum class matrix_filter { blur_alpha, blur_colour, blur_chroma, edge_alpha, edge_grey };

namespace fx {

// MatrixSize, and the alpha choke's softness (EffAdjMax).
struct matrix_params {
  double size, softness;
  // trunc(MatrixSize) within 1..15 (1 when it is not a number).
  int Radius() const;
};

class matrix {
 public:
  using params = matrix_params;
  struct scratch : frame_scratch {
    // The chroma blur's copy: the effect's own, so that no two renders share it.
    pixelimage chroma_copy;
  };
  static constexpr bool base_variables = true;

  explicit matrix(matrix_filter f) : kind(f) {}
  // The crop variables, then MatrixSize.
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;

 private:
  matrix_filter kind;
};

// Chokes and smooths the alpha edge: ChokeAlpha with the radius and EffAdjMax as the softness.
struct keysmoothe {
  using params = matrix_params;
  using scratch = frame_scratch;
  static constexpr bool base_variables = true;
  // The crop variables, MatrixSize, EffAdjMax.
  table<params> Table() const;
  kresult process(const params& p, pixelimage& frame, scratch& s) const;
};

}  // namespace fx

using viff_matrix_filter = effect_class<fx::matrix, viff_convolution>;
using viff_keysmoothe = effect_class<fx::keysmoothe, viff_convolution>;
