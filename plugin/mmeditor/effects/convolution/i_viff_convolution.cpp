// The matrix filters and their base.
#include "plugin/mmeditor/effects/convolution/i_viff_convolution.h"

#include <new>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

namespace {

using M = fx::matrix_params;

// The family's own variable class.
constexpr fx::param<M> kSize = fx::number<M>("MatrixSize", 1, 15, 1, &M::size);
constexpr fx::param<M> kMatrix[] = {kSize};
constexpr fx::param<M> kSmoothe[] = {kSize, fx::shared<M>("EffAdjMax", &M::softness)};

}  // namespace

namespace fx {

int matrix_params::Radius() const { return clamp_to_int(size, 1, 15); }

table<matrix_params> matrix::Table() const { return kMatrix; }
table<matrix_params> keysmoothe::Table() const { return kSmoothe; }

// ---- the filters ----------------------------------------------------------------------------------

kresult matrix::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  pixelimage* scratch = s.image;
  if (work->width < 1 || work->height < 1) return K_OK;
  const int n = p.Radius();
  switch (kind) {
    case matrix_filter::blur_alpha:
      work->BlurAlpha(n, scratch);
      break;
    case matrix_filter::blur_colour:
      work->BlurColour(n, scratch);
      break;
    case matrix_filter::blur_chroma: {
      // The whole frame goes to YUV words in place first, so that the copy taken next holds the
      // same words and the two can be mixed by mask below.
      work->RgbToYuv();
      if (work->CopyTo(&s.chroma_copy) != VX_OK) {
        // Without the copy nothing has been blurred yet, so turning the words back leaves the
        // frame unblurred in RGB; the step still returns K_OK.
        work->YuvToRgb();
        break;
      }
      // Bytes 0 and 1 (U and V) averaged; Y in byte 2 and alpha keep their sharp values.
      s.chroma_copy.BlurColour(n, scratch);
      const pixelimage& copy = s.chroma_copy;
      const size_t w = static_cast<size_t>(work->width);
      // Each band writes its own rows and only reads the copy, whose blur is finished by now, so
      // the bands need no order among them.
      renderbands::ForPixelRows(work->height, work->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          argb* row = work->Row(y);
          const argb* blurred = copy.Row(y);
          // Example: the sharp word 0x80C04050 and the blurred 0x7FB04858 give 0x80C04858.
          for (size_t x = 0; x < w; x++) row[x] = (row[x] & 0xFFFF0000u) | (blurred[x] & 0x0000FFFFu);
          pixelrows::best::ayuv_to_argb_row(row, w);
        }
      });
      break;
    }
    case matrix_filter::edge_alpha:
      work->EdgeToAlpha(n, scratch);
      effect_rows::stretch_channel(work, 24);
      break;
    case matrix_filter::edge_grey:
      work->EdgeDetect(n, scratch);
      // Stretched before the copying below, so that all four bytes take the stretched value.
      effect_rows::stretch_channel(work, 24);
      effect_rows::for_each_row(work, [](argb* row, size_t w) {
        // The multiplication repeats the alpha byte in all four bytes: 0x5A becomes 0x5A5A5A5A.
        // Even 0xFF gives just 0xFFFFFFFF, so nothing carries over.
        for (size_t x = 0; x < w; x++) row[x] = (row[x] >> 24) * 0x01010101u;
      });
      break;
  }
  return K_OK;
}

kresult keysmoothe::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* scratch = s.image;
  // The null test must come before Allocate, which is called on the scratch itself.
  if (!scratch || frame.width < 1 || frame.height < 1) return K_OK;
  // The window operation prepares the scratch itself; without room for it the frame stays.
  if (scratch->Allocate(frame.width, frame.height) != VX_OK) return K_OK;
  const double softness = clamp_real(p.softness, 0, 1);
  frame.ChokeAlpha(p.Radius(), softness, scratch);
  return K_OK;
}

}  // namespace fx

// ---- registration ---------------------------------------------------------------------------------

namespace {
template <matrix_filter F>
object* make_filter() {
  // A factory takes no arguments, so each filter gets a function of its own, and effect_class's
  // constructor hands F on to fx::matrix. Null when memory runs out.
  return new (std::nothrow) viff_matrix_filter(F);
}

}  // namespace

kresult register_convolution_family() {
  // Needed before an effect declares its variables: without the value class declare leaves
  // MatrixSize out, it reads 0 and Radius makes a window radius of 1 from it.
  register_ranged_float_class(kSize.name, kSize.minimum, kSize.maximum, kSize.dflt, "floatmmd");
  a_class* root = register_effect_group("viff_convolution", "QX7VideoEffect", nullptr);
  if (!root) return K_FAIL;
  root->SetText("matsiz", "indicate matrix size with mouse rectangle");
  // A group that cannot be registered loses only its own leaves; the rest still goes in and the
  // result stays K_OK.
  if (register_effect_group("BlurrFilters", "viff_convolution", nullptr)) {
    register_effect_leaf("viff_blurr", "BlurrFilters", make_filter<matrix_filter::blur_colour>);
    register_effect_leaf("viff_blura", "BlurrFilters", make_filter<matrix_filter::blur_alpha>);
    register_effect_leaf("viff_blurr_chroma", "BlurrFilters", make_filter<matrix_filter::blur_chroma>);
  }
  if (register_effect_group("EdgeFilters", "viff_convolution", nullptr)) {
    register_effect_leaf("viff_edge", "EdgeFilters", make_filter<matrix_filter::edge_grey>);
    register_effect_leaf("viff_edga", "EdgeFilters", make_filter<matrix_filter::edge_alpha>);
  }
  register_effect_leaf("viff_keysmoothe", "viff_convolution", effect_factory<viff_keysmoothe>);
  return K_OK;
}
