// The matrix filters: viff_convolution gives them MatrixSize (the radius of the window, 1..15) and the
// "matsiz" tool that sets it from a rectangle dragged over the preview. The blurs, the edge filters and
// the alpha choke each run one of the support library's window operations, whose cost does not depend
// on the radius.
#pragma once
#include "plugin/mmeditor/effects/i_viffect.h"

class viff_convolution : public QX7VideoEffect {
 public:
  using base = QX7VideoEffect;
  // The crop variables, then MatrixSize.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  // The panel gets the base's tools and "matsiz"; a rectangle drawn with "matsiz" keys MatrixSize to
  // (width + height) / 3 within 1..15 and turns the tools off. Else the base's tools.
  [[nodiscard]] kresult HandleTool(ticks t, object* tool) override;

  dragtool* matsiz_tool = nullptr;  // the panel's (not owned)

 protected:
  // trunc(MatrixSize) at t, 1 when it is not a number.
  int Radius(ticks t);
};

// The window operations, one per class: BlurAlpha, BlurColour, the chroma blur, EdgeToAlpha and
// EdgeDetect (both with the alpha stretched after).
enum class matrix_filter { blur_alpha, blur_colour, blur_chroma, edge_alpha, edge_grey };

class viff_matrix_filter final : public viff_convolution {
 public:
  explicit viff_matrix_filter(matrix_filter f) : kind(f) {}
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;

 private:
  matrix_filter kind;
  // The chroma blur's copy: the effect's own, so that no two renders share it.
  pixelimage chroma_copy;
};

// Chokes and smooths the alpha edge: ChokeAlpha with the radius and EffAdjMax as the softness.
class viff_keysmoothe final : public viff_convolution {
 public:
  // The crop variables, MatrixSize, EffAdjMax.
  [[nodiscard]] kresult DeclareTimeVariables() override;
  kresult ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer* weights) override;
};
