// The matrix filters and their base.
#include "plugin/mmeditor/effects/convolution/i_viff_convolution.h"

#include <new>

#include "kernel/i_floatmmd.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelrows.h"
#include "sos/vekpix/renderbands.h"

// ---- the base -------------------------------------------------------------------------------------

kresult viff_convolution::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("MatrixSize");
  (void)AddVariableName("MatrixSize");
  return K_OK;
}

int viff_convolution::Radius(ticks t) { return clamp_to_int(ValueAt(t, "MatrixSize"), 1, 15); }

namespace {
a_class* the_convolution_record = nullptr;  // set once at registration, before any effect exists
}

kresult viff_convolution::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)QX7VideoEffect::HandleTool(t, tool);
    // Keyed with the base's record: every matrix filter shares one button and one tooltip.
    auto* panel = dynamic_cast<effect_tool_panel*>(tool);
    matsiz_tool = panel && the_convolution_record
                      ? panel->AddDragTool(the_convolution_record, "dragtool_rect", "matsiz")
                      : nullptr;
    return K_OK;
  }
  if (!matsiz_tool || dynamic_cast<dragtool*>(tool) != matsiz_tool) return QX7VideoEffect::HandleTool(t, tool);
  intrect r;
  {
    effect_tool_panel* panel = ToolPanel();
    scopedlock hold(panel ? panel->GetRenderLock() : nullptr);
    pixelimage cut;
    if (drag_rect_to_image_rect(this, t, matsiz_tool, &cut, &r) != K_OK) return K_FAIL;
  }
  const int64_t size = (int64_t{r.x2} - r.x1 + int64_t{r.y2} - r.y1) / 3;
  (void)SetKeyframe(ToContentTime(t), "MatrixSize", static_cast<double>(size < 1 ? 1 : size > 15 ? 15 : size));
  ReselectDragTool();
  return K_OK;
}

// ---- the filters ----------------------------------------------------------------------------------

kresult viff_matrix_filter::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  const int n = Radius(t);
  switch (kind) {
    case matrix_filter::blur_alpha:
      (void)work->BlurAlpha(n, scratch);
      break;
    case matrix_filter::blur_colour:
      (void)work->BlurColour(n, scratch);
      break;
    case matrix_filter::blur_chroma: {
      work->RgbToYuv();
      if (work->CopyTo(&chroma_copy) != VX_OK) {
        work->YuvToRgb();
        break;
      }
      // Bytes 0 and 1 (U and V) averaged; Y in byte 2 and alpha keep their sharp values.
      (void)chroma_copy.BlurColour(n, scratch);
      const pixelimage& copy = chroma_copy;
      const size_t w = static_cast<size_t>(work->width);
      renderbands::ForPixelRows(work->height, work->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          argb* row = work->Row(y);
          const argb* blurred = copy.Row(y);
          for (size_t x = 0; x < w; x++) row[x] = (row[x] & 0xFFFF0000u) | (blurred[x] & 0x0000FFFFu);
          pixelrows::best::ayuv_to_argb_row(row, w);
        }
      });
      break;
    }
    case matrix_filter::edge_alpha:
      (void)work->EdgeToAlpha(n, scratch);
      (void)effect_rows::stretch_channel(work, 24);
      break;
    case matrix_filter::edge_grey:
      (void)work->EdgeDetect(n, scratch);
      (void)effect_rows::stretch_channel(work, 24);
      effect_rows::for_each_row(work, [](argb* row, size_t w) {
        for (size_t x = 0; x < w; x++) row[x] = (row[x] >> 24) * 0x01010101u;
      });
      break;
  }
  return K_OK;
}

kresult viff_keysmoothe::DeclareTimeVariables() {
  (void)viff_convolution::DeclareTimeVariables();
  (void)GetOrCreateTimedProperty("EffAdjMax");
  (void)AddVariableName("EffAdjMax");
  return K_OK;
}

kresult viff_keysmoothe::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || !scratch || work->width < 1 || work->height < 1) return K_OK;
  // The window operation prepares the scratch itself; without room for it the frame stays.
  if (scratch->Allocate(work->width, work->height) != VX_OK) return K_OK;
  const double softness = clamp_real(ValueAt(t, "EffAdjMax"), 0, 1);
  (void)work->ChokeAlpha(Radius(t), softness, scratch);
  return K_OK;
}

// ---- registration ---------------------------------------------------------------------------------

namespace {
template <matrix_filter F>
object* make_filter() {
  return new (std::nothrow) viff_matrix_filter(F);
}
}  // namespace

kresult register_convolution_family() {
  (void)register_ranged_float_class("MatrixSize", 1, 15, 1, "floatmmd");
  a_class* root = register_effect_group("viff_convolution", "QX7VideoEffect", nullptr);
  if (!root) return K_FAIL;
  (void)root->SetText("matsiz", "indicate matrix size with mouse rectangle");
  the_convolution_record = root;
  if (register_effect_group("BlurrFilters", "viff_convolution", nullptr)) {
    (void)register_effect_leaf("viff_blurr", "BlurrFilters", make_filter<matrix_filter::blur_colour>);
    (void)register_effect_leaf("viff_blura", "BlurrFilters", make_filter<matrix_filter::blur_alpha>);
    (void)register_effect_leaf("viff_blurr_chroma", "BlurrFilters", make_filter<matrix_filter::blur_chroma>);
  }
  if (register_effect_group("EdgeFilters", "viff_convolution", nullptr)) {
    (void)register_effect_leaf("viff_edge", "EdgeFilters", make_filter<matrix_filter::edge_grey>);
    (void)register_effect_leaf("viff_edga", "EdgeFilters", make_filter<matrix_filter::edge_alpha>);
  }
  (void)register_effect_leaf("viff_keysmoothe", "viff_convolution", effect_factory<viff_keysmoothe>);
  return K_OK;
}
