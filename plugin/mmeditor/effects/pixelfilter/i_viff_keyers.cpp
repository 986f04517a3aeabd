// The colour keyers and the keying chart.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/pixelfilter/soft_key_curve.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/mutex.h"
#include "sos/vekpix/pixelrows.h"

namespace {

// Pixels converted to YUV at a time, on the stack.
constexpr size_t kPiece = 256;

// The value and tolerance variables of the three colour parts, in the order of the distance sum: red,
// green, blue, or Y, U, V. bits is each part's place in the word the key compares (the argb pixel, or
// its ayuv word).
struct key_part {
  const char* value;
  const char* tolerance;
  int shift;
};
constexpr key_part kRgbParts[3] = {{"RedValue", "RedTolerance", 16},
                                   {"GreenValue", "GreenTolerance", 8},
                                   {"BlueValue", "BlueTolerance", 0}};
constexpr key_part kYuvParts[3] = {{"WhyValue", "WhyTolerance", 16},
                                   {"YouValue", "YouTolerance", 0},
                                   {"VeeValue", "VeeTolerance", 8}};

// f(pixels, words compared, count) over every row in pieces: the words are the pixels themselves, or
// their ayuv words.
template <class F>
void for_each_piece(pixelimage* work, bool yuv, F&& f) {
  effect_rows::for_each_row(work, [&](argb* row, size_t n) {
    if (!yuv) {
      f(row, row, n);
      return;
    }
    argb words[kPiece];
    for (size_t i = 0; i < n; i += kPiece) {
      const size_t m = std::min(kPiece, n - i);
      std::copy(row + i, row + i + m, words);
      pixelrows::best::rgb_to_ayuv_row(words, m);
      f(row + i, words, m);
    }
  });
}

}  // namespace

// ---- variables --------------------------------------------------------------------------------------

kresult viff_colour_keyer::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  const key_part* parts = yuv ? kYuvParts : kRgbParts;
  std::vector<const char*> names;
  for (int i = 0; i < 3; i++) names.push_back(parts[i].value);
  if (!soft) names.push_back("AlphaValue");
  for (int i = 0; i < 3; i++) names.push_back(parts[i].tolerance);
  if (soft) {
    for (const char* name : {"ColorTolerance", "qx7_powadj_1", "qx7_powadj_2"}) names.push_back(name);
  } else {
    names.push_back("AlphaTolerance");
  }
  for (const char* name : names) {
    (void)GetOrCreateTimedProperty(name);
    (void)AddVariableName(name);
  }
  return K_OK;
}

// ---- keying -----------------------------------------------------------------------------------------

kresult viff_colour_keyer::ProcessFrame(pixelimage* work, ticks t, pixelimage* scratch, heapbuffer*) {
  if (!work || work->width < 1 || work->height < 1) return K_OK;
  if (soft) {
    // The soft keyers need room the size of the frame before they key; without it the frame stays.
    if (!scratch || scratch->Allocate(work->width, work->height) != VX_OK) return K_OK;
    SoftKey(work, t);
  } else {
    HardKey(work, t);
  }
  return K_OK;
}

kresult viff_colour_keyer::ComposeOntoSource(pixelimage* source, ticks t, pixelimage* scratch, heapbuffer* weights) {
  return ComposeSavingSource(source, t, scratch, weights);
}

void viff_colour_keyer::HardKey(pixelimage* work, ticks t) {
  // The window of each part, clamped in double before it becomes an integer (a bound beyond 0..255
  // admits the same values as the end of the range; NaN counts as 0).
  const key_part* parts = yuv ? kYuvParts : kRgbParts;
  int32_t lo[4], span[4], shift[4];
  auto window = [&](int i, const char* value, const char* tolerance, int place) {
    const double v = ValueAt(t, value), tol = ValueAt(t, tolerance);
    lo[i] = clamp_to_int((v - tol) * 255, 0, 256);
    span[i] = clamp_to_int((v + tol) * 255, -1, 255) - lo[i];
    shift[i] = place;
  };
  for (int i = 0; i < 3; i++) window(i, parts[i].value, parts[i].tolerance, parts[i].shift);
  window(3, "AlphaValue", "AlphaTolerance", 24);
  for (int i = 0; i < 4; i++)
    if (span[i] < 0) return;  // an empty window keys nothing
  for_each_piece(work, yuv, [&](argb* pixels, const argb* words, size_t n) {
    for (size_t x = 0; x < n; x++) {
      const argb w = words[x];
      bool inside = true;
      for (int i = 0; i < 4; i++)
        inside &= static_cast<uint32_t>(static_cast<int32_t>((w >> shift[i]) & 0xFF) - lo[i]) <=
                  static_cast<uint32_t>(span[i]);
      if (inside) pixels[x] &= 0x00FFFFFFu;
    }
  });
}

void viff_colour_keyer::SoftKey(pixelimage* work, ticks t) {
  // ρ = 256 √3 × ColorTolerance, the colour cube's diagonal in steps of 1/256.
  const double rho = std::sqrt(196608.0) * ValueAt(t, "ColorTolerance");
  if (!(rho >= 1)) return;  // a radius below 1 (or not a number) keys nothing
  const double p = ValueAt(t, "qx7_powadj_1");
  const double q = 1 / ValueAt(t, "qx7_powadj_2");
  const key_part* parts = yuv ? kYuvParts : kRgbParts;
  // The weighted difference of each part from the key; the sum of their squares is the squared
  // distance, computed term by term as the formula does.
  soft_key_curve::parts k;
  for (int i = 0; i < 3; i++) {
    k.key[i] = channel_of(ValueAt(t, parts[i].value));
    k.weight[i] = 1 - clamp_real(ValueAt(t, parts[i].tolerance), -1e9, 1e9);
    k.shift[i] = parts[i].shift;
  }
  soft_key_curve curve;
  curve.Set(rho, p, q);
  for_each_piece(work, yuv, [&](argb* pixels, const argb* words, size_t n) { curve.KeyRow(pixels, words, n, k); });
}

// ---- the chart --------------------------------------------------------------------------------------

void draw_key_chart(QX7VideoEffect* effect, pixelimage* preview, ticks t) {
  if (!effect || !preview || preview->width < 1 || preview->height < 1) return;
  const ticks c = effect->ToContentTime(t);
  const int width = preview->width, height = preview->height;
  // Columns beyond the preview draw nothing: the curve stops at its edge.
  const double e = clamp_real(width * effect->GetValueAt(c, "ColorTolerance"), 0, width);
  const double p = effect->GetValueAt(c, "qx7_powadj_1");
  const double q = 1 / effect->GetValueAt(c, "qx7_powadj_2");
  const argb ink = black_alpha(0);
  const int line_x = clamp_to_int(e, 0, width);
  preview->DrawLine(line_x, 0, line_x, height, ink, 64);
  int px = 0, py = height;
  for (int x = 0; x < e; x++) {
    const double jx = std::pow(x, p), hx = std::pow(e - x, p);
    const double cx = clamp_real(jx / (jx + hx), 0, 1);
    const int h = clamp_to_int(height * std::pow(cx, q), 0, height);
    preview->DrawLine(px, py, x, height - h, ink, 64);
    preview->PutPixel(x, height - h, ink, 64);
    px = x;
    py = height - h;
  }
}

void viff_colour_keyer::DrawOverlay(pixelimage* preview, ticks t, object* tool) {
  if (soft && chart_tool && tool == static_cast<object*>(chart_tool) && CanDrawOverlay(preview, tool)) {
    draw_key_chart(this, preview, t);
    return;
  }
  plain_video_effect::DrawOverlay(preview, t, tool);
}

// ---- tools ------------------------------------------------------------------------------------------

kresult viff_colour_keyer::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_tool_panel(tool)) {
    (void)plain_video_effect::HandleTool(t, tool);
    pick_tool = own_effect_tool(this, tool, "dragtool_rect", "colorpick");
    chart_tool = soft ? own_effect_tool(this, tool, "dragtool", "chart") : nullptr;
    select_tool = chooser_gui(tool) ? own_effect_tool(this, tool, "dragtool", "colorselect") : nullptr;
    return K_OK;
  }
  if (pick_tool && dynamic_cast<dragtool*>(tool) == pick_tool) return PickColour(t);
  // The gui of the panel as it is now: the one of the hand-over may have gone since.
  gui* screen = chooser_gui(GetToolPanel());
  if (select_tool && screen && button_tool(tool) == select_tool) return SelectColour(t, screen);
  return plain_video_effect::HandleTool(t, tool);
}

kresult viff_colour_keyer::PickColour(ticks t) {
  // Sums in 64 bits: a frame of more than 16 million pixels would overflow 32.
  uint64_t sums[3] = {0, 0, 0};
  uint64_t count = 0;
  {
    effect_tool_panel* panel = ToolPanel();
    scopedlock hold(panel ? panel->GetRenderLock() : nullptr);
    pixelimage cut;
    intrect r;
    if (drag_rect_to_image_rect(this, t, pick_tool, &cut, &r) != K_OK) return K_FAIL;
    for (int y = 0; y < cut.height; y++) {
      const argb* row = cut.Row(y);
      for (int x = 0; x < cut.width; x++) {
        const argb w = yuv ? argb_to_ayuv(row[x]) : row[x];
        sums[0] += (w >> 16) & 0xFF;  // red or Y
        sums[1] += (w >> 8) & 0xFF;   // green or V
        sums[2] += w & 0xFF;          // blue or U
      }
    }
    count = static_cast<uint64_t>(cut.width) * static_cast<uint64_t>(cut.height);
  }
  if (count == 0) return K_FAIL;
  const ticks c = ToContentTime(t);
  const char* names[3] = {yuv ? "WhyValue" : "RedValue", yuv ? "VeeValue" : "GreenValue",
                          yuv ? "YouValue" : "BlueValue"};
  for (int i = 0; i < 3; i++) (void)SetKeyframe(c, names[i], clamp_real((sums[i] / count) / 255.0, 0, 1));
  // The sample's alpha says nothing of the key: the alpha window then passes every pixel.
  if (!soft) (void)SetKeyframe(c, "AlphaTolerance", 1.0);
  return K_OK;
}

kresult viff_colour_keyer::SelectColour(ticks t, gui* screen) {
  argb current = 0;
  if (yuv) {
    ayuv w = 0;
    GetChannelsAt(&w, t, "WhyValue", "VeeValue", "YouValue", nullptr);
    current = ayuv_to_argb(w) & 0x00FFFFFFu;
  } else {
    GetChannelsAt(&current, t, "RedValue", "GreenValue", "BlueValue", nullptr);
  }
  kstring title;
  if (!tool_title(this, "colorselect", &title)) return K_FAIL;
  uint8_t out[4] = {0, 0, 0, 0};
  if (screen->ChooseColour(title.GetText(), current, out) != K_OK) return K_FAIL;
  const argb chosen = chosen_colour(out, 0);
  if (yuv) {
    (void)SetChannelKeys(t, argb_to_ayuv(chosen), "WhyValue", "VeeValue", "YouValue", nullptr);
  } else {
    (void)SetChannelKeys(t, chosen, "RedValue", "GreenValue", "BlueValue", nullptr);
  }
  RefreshToolPanel();
  return K_OK;
}

// ---- registration -----------------------------------------------------------------------------------

namespace {

template <bool Soft, bool Yuv>
object* make_keyer() {
  return new (std::nothrow) viff_colour_keyer(Soft, Yuv);
}

bool keyer(const char* name, kfactory factory, bool soft) {
  a_class* c = register_effect_leaf(name, "viff_keyers", factory);
  if (!c) return false;
  if (soft) (void)c->SetText("chart", "show adjuster chart");
  (void)c->SetText("colorpick", "select rectangular color sample for keying");
  (void)c->SetText("colorselect", "select color using color chooser dialog");
  return true;
}

}  // namespace

kresult register_viff_keyer_classes() {
  const bool ok = keyer("viff_keyrgb", make_keyer<false, false>, false) &&
                  keyer("viff_kezrgb", make_keyer<true, false>, true) &&
                  keyer("viff_keyyuv", make_keyer<false, true>, false) &&
                  keyer("viff_kezyuv", make_keyer<true, true>, true);
  return ok ? K_OK : K_FAIL;
}
