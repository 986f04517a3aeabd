// The colour adjusters and their colour tools.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"

#include <bit>
#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "kernel/kstring.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/gadget/i_gadget.h"
#include "plugin/grafix/gadget/i_gui.h"
#include "plugin/mmeditor/effects/base/effect_panels.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_tools.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/yuv_rows.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelrows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool is_a(object* o, const char* type) { return o && o->GetClass() && o->IsType(type); }

void declare(QX7VideoEffect* effect, std::initializer_list<const char*> names) {
  (void)effect->QX7VideoEffect::DeclareTimeVariables();
  for (const char* name : names) {
    (void)effect->GetOrCreateTimedProperty(name);
    (void)effect->AddVariableName(name);
  }
}

// An offset variable as a channel step: trunc(v × 255), clamped in double first (beyond ±255 the
// clamped result is the same).
int32_t step_of(double v) { return clamp_to_int(v * 255, -255, 255); }

// Each channel plus its step, clamped: the positive steps as saturating adds, the negative ones as
// saturating subtractions (a channel has one or the other).
void offset_row(argb* d, size_t n, argb up, argb down) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i u = _mm_set1_epi32(static_cast<int>(up)), w = _mm_set1_epi32(static_cast<int>(down));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    _mm_storeu_si128(p, _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(p), u), w));
  }
#endif
  for (; i < n; i++) {
    argb out = 0;
    for (int s = 0; s < 32; s += 8) {
      const int v = static_cast<int>((d[i] >> s) & 0xFF) + static_cast<int>((up >> s) & 0xFF) -
                    static_cast<int>((down >> s) & 0xFF);
      out |= static_cast<argb>(v < 0 ? 0 : (v > 255 ? 255 : v)) << s;
    }
    d[i] = out;
  }
}

void map_rows(pixelimage* work, const yuv_rows::yuv_map& map) {
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { yuv_rows::map_row(row, n, map); }, effect_rows::kYuvCost);
}

template <class T>
object* make() {
  return new (std::nothrow) T();
}

}  // namespace

double rotation_angle(double degrees, double turns) {
  return degrees * std::numbers::pi / 180 + turns * (2 * std::numbers::pi);
}

// ---- the table cache ------------------------------------------------------------------------------

const int32_t* pair_table_cache::Get(bool rotate, double theta, double s) {
  if (!table) {
    table.reset(new (std::nothrow) int32_t[1 << 16]);
    if (!table) return nullptr;
  }
  // Compared bit for bit, so that a NaN finds its own table too.
  const bool same = built && rotated == rotate && std::bit_cast<uint64_t>(theta_) == std::bit_cast<uint64_t>(theta) &&
                    std::bit_cast<uint64_t>(s_) == std::bit_cast<uint64_t>(s);
  if (!same) {
    if (rotate)
      yuv_rows::build_rotation_table(table.get(), theta, s);
    else
      yuv_rows::build_scale_table(table.get(), s);
    built = true;
    rotated = rotate;
    theta_ = theta;
    s_ = s;
  }
  return table.get();
}

const int32_t* pair_table_cache::Rotation(double theta, double s) { return Get(true, theta, s); }
const int32_t* pair_table_cache::Scale(double s) { return Get(false, 0, s); }

// ---- RGB and YUV offsets ---------------------------------------------------------------------------

kresult viff_adjrgb::DeclareTimeVariables() {
  declare(this, {"RedAdjust", "GreenAdjust", "BlueAdjust", "AlphaAdjust"});
  return K_OK;
}

kresult viff_adjrgb::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  const int32_t steps[4] = {step_of(ValueAt(t, "BlueAdjust")), step_of(ValueAt(t, "GreenAdjust")),
                            step_of(ValueAt(t, "RedAdjust")), step_of(ValueAt(t, "AlphaAdjust"))};
  argb up = 0, down = 0;
  for (int k = 0; k < 4; k++) {
    if (steps[k] > 0) up |= static_cast<argb>(steps[k]) << (8 * k);
    if (steps[k] < 0) down |= static_cast<argb>(-steps[k]) << (8 * k);
  }
  if (up == 0 && down == 0) return K_OK;  // nothing to add
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { offset_row(row, n, up, down); });
  return K_OK;
}

// The panel's hand-over is always handled; other tools are the base's.
kresult viff_adjrgb::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_a(tool, "veecur")) {
    (void)plain_video_effect::HandleTool(t, tool);
    return K_OK;
  }
  return plain_video_effect::HandleTool(t, tool);
}

kresult viff_adjyuv::DeclareTimeVariables() {
  declare(this, {"WhyAdjust", "YouAdjust", "VeeAdjust", "AlphaAdjust"});
  return K_OK;
}

kresult viff_adjyuv::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  yuv_rows::yuv_map map;
  map.dy = step_of(ValueAt(t, "WhyAdjust"));
  map.du = step_of(ValueAt(t, "YouAdjust"));
  map.dv = step_of(ValueAt(t, "VeeAdjust"));
  map.da = step_of(ValueAt(t, "AlphaAdjust"));
  map_rows(work, map);
  return K_OK;
}

kresult viff_adjyuv::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_a(tool, "veecur")) {
    (void)plain_video_effect::HandleTool(t, tool);
    return K_OK;
  }
  return plain_video_effect::HandleTool(t, tool);
}

// ---- hue, saturation and luma ----------------------------------------------------------------------

kresult viff_adjhsl::DeclareTimeVariables() {
  declare(this, {"qx7_RotationAngle", "qx7_FullRotations", "qx7_satu_ratio", "qx7_luma_adjust", "qx7_luma_factor",
                 "qx7_luma_centre"});
  return K_OK;
}

kresult viff_adjhsl::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  const double theta = rotation_angle(ValueAt(t, "qx7_RotationAngle"), ValueAt(t, "qx7_FullRotations"));
  const double s = ValueAt(t, "qx7_satu_ratio");
  const int32_t shift = step_of(ValueAt(t, "qx7_luma_adjust"));
  const double c = ValueAt(t, "qx7_luma_centre") * 255, k = ValueAt(t, "qx7_luma_factor");
  const double whole_c = std::trunc(c);
  // The luma is shifted, then stretched, flattened or inverted about c; in doubles, NaN giving 0. The
  // factor 1 keeps the shifted luma (see viff_pxch_mul::ScaleTable).
  int32_t luma[256];
  for (int32_t y = 0; y < 256; y++) {
    const int32_t shifted = std::clamp(y + shift, 0, 255);
    luma[y] = k == 1 ? shifted : clamp_to_int(whole_c + std::trunc((shifted - c) * k), 0, 255);
  }
  yuv_rows::yuv_map map;
  map.y_table = luma;
  map.uv_table = chroma.Rotation(theta, s);
  if (!map.uv_table) return K_FAIL;
  map_rows(work, map);
  return K_OK;
}

// ---- rotations and saturation ----------------------------------------------------------------------

template <int XShift, int YShift>
kresult viff_rotplane<XShift, YShift>::DeclareTimeVariables() {
  declare(this, {"qx7_RotationAngle", "qx7_FullRotations"});
  return K_OK;
}

template <int XShift, int YShift>
kresult viff_rotplane<XShift, YShift>::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  const int32_t* table =
      turn.Rotation(rotation_angle(ValueAt(t, "qx7_RotationAngle"), ValueAt(t, "qx7_FullRotations")), 1.0);
  if (!table) return K_FAIL;
  effect_rows::for_each_row(work,
                            [&](argb* row, size_t n) { yuv_rows::pair_table_row(row, n, XShift, YShift, table); });
  return K_OK;
}

kresult viff_rotyuv::DeclareTimeVariables() {
  declare(this, {"qx7_RotationAngle", "qx7_FullRotations"});
  return K_OK;
}

kresult viff_rotyuv::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  yuv_rows::yuv_map map;
  map.uv_table = turn.Rotation(rotation_angle(ValueAt(t, "qx7_RotationAngle"), ValueAt(t, "qx7_FullRotations")), 1.0);
  if (!map.uv_table) return K_FAIL;
  map_rows(work, map);
  return K_OK;
}

kresult viff_saturate::DeclareTimeVariables() {
  declare(this, {"qx7_satu_ratio"});
  return K_OK;
}

kresult viff_saturate::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  yuv_rows::yuv_map map;
  map.uv_table = scale.Scale(ValueAt(t, "qx7_satu_ratio"));
  if (!map.uv_table) return K_FAIL;
  map_rows(work, map);
  return K_OK;
}

// ---- tint -------------------------------------------------------------------------------------------

kresult viff_tintrgb::DeclareTimeVariables() {
  declare(this, {"RedValue", "GreenValue", "BlueValue", "AlphaValue"});
  return K_OK;
}

kresult viff_tintrgb::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  const argb tint = channel_of(ValueAt(t, "RedValue")) << 16 | channel_of(ValueAt(t, "GreenValue")) << 8 |
                    channel_of(ValueAt(t, "BlueValue"));
  const uint32_t a = channel_of(ValueAt(t, "AlphaValue"));
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { pixelrows::best::blend_colour_row(tint, row, n, a); });
  return K_OK;
}

kresult viff_tintrgb::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_a(tool, "veecur")) {
    (void)plain_video_effect::HandleTool(t, tool);
    auto* g = dynamic_cast<gadget*>(tool);
    tool_gui = g ? g->GetGui() : nullptr;
    auto* panel = dynamic_cast<effect_tool_panel*>(tool);
    if (panel && chooser_gui(tool)) colour_tool = panel->AddDragTool(GetClass(), "dragtool", "colorselect");
    return K_OK;
  }
  // The gui of the panel as it is now: the one kept at the hand-over may have gone since.
  gui* screen = chooser_gui(GetToolPanel());
  dragtool* pressed = button_tool(tool);
  if (!pressed || pressed != colour_tool || !screen) return plain_video_effect::HandleTool(t, tool);
  argb current = 0;
  GetChannelsAt(&current, t, "RedValue", "GreenValue", "BlueValue", nullptr);
  kstring title;
  if (!tool_title(this, "colorselect", &title)) return K_FAIL;
  uint8_t out[4] = {0, 0, 0, 0};
  if (screen->ChooseColour(title.GetText(), current, out) != K_OK) return K_FAIL;
  // AlphaValue is the tint's weight, not part of the colour: it stays.
  (void)SetChannelKeys(t, chosen_colour(out, 0), "RedValue", "GreenValue", "BlueValue", nullptr);
  RefreshToolPanel();
  return K_OK;
}

// ---- alpha to a gradient of two colours ------------------------------------------------------------

kresult viff_a2rgbgrad::DeclareTimeVariables() {
  (void)QX7VideoEffect::DeclareTimeVariables();
  (void)DeclareColourVariables("from");
  (void)DeclareColourVariables("to");
  return K_OK;
}

kresult viff_a2rgbgrad::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  argb from = 0, to = 0;
  GetColourAt(&from, "from", t);
  GetColourAt(&to, "to", t);
  // The colour depends on the alpha alone: one entry per alpha, (to × A + from × (255 − A)) >> 8.
  int32_t colours[256];
  for (uint32_t a = 0; a < 256; a++) colours[a] = static_cast<int32_t>(blend_word(to, from, a) & 0x00FFFFFFu);
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { yuv_rows::alpha_table_row(row, n, colours); });
  return K_OK;
}

kresult viff_a2rgbgrad::HandleTool(ticks t, object* tool) {
  if (!tool) return K_FAIL;
  if (is_a(tool, "veecur")) {
    (void)plain_video_effect::HandleTool(t, tool);
    auto* g = dynamic_cast<gadget*>(tool);
    tool_gui = g ? g->GetGui() : nullptr;
    auto* panel = dynamic_cast<effect_tool_panel*>(tool);
    if (panel && chooser_gui(tool)) {
      from_tool = panel->AddDragTool(GetClass(), "dragtool", "from_color");
      to_tool = panel->AddDragTool(GetClass(), "dragtool", "to_color");
    }
    return K_OK;
  }
  gui* screen = chooser_gui(GetToolPanel());
  dragtool* pressed = button_tool(tool);
  if (!pressed || !screen || (pressed != from_tool && pressed != to_tool))
    return plain_video_effect::HandleTool(t, tool);
  const bool start = pressed == from_tool;
  const char* name = start ? "from" : "to";
  kstring title;
  if (!tool_title(this, start ? "from_color" : "to_color", &title)) return K_OK;
  argb current = 0;
  GetColourAt(&current, name, t);
  uint8_t out[4] = {0, 0, 0, 0};
  if (screen->ChooseColour(title.GetText(), current, out) == K_OK) {
    // The gradient ignores the colours' alpha; a chosen colour is keyed opaque.
    (void)SetColourKeys(name, t, chosen_colour(out, 255));
    RefreshToolPanel();
  }
  return K_OK;
}

// ---- registration -----------------------------------------------------------------------------------

kresult register_viff_adjuster_classes() {
  if (!register_effect_leaf("viff_adjrgb", "viff_coloradjusters", make<viff_adjrgb>)) return K_FAIL;
  if (!register_effect_leaf("viff_adjyuv", "viff_coloradjusters", make<viff_adjyuv>)) return K_FAIL;
  if (!register_effect_leaf("viff_adjhsl", "viff_coloradjusters", make<viff_adjhsl>)) return K_FAIL;
  a_class* tint = register_effect_leaf("viff_tintrgb", "viff_coloradjusters", make<viff_tintrgb>);
  if (!tint) return K_FAIL;
  (void)tint->SetText("colorselect", "select color using color chooser dialog");
  return K_OK;
}

kresult register_viff_rotation_classes() {
  if (!register_effect_leaf("viff_rotred", "viff_coloradjusters", make<viff_rotred>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotgreen", "viff_coloradjusters", make<viff_rotgreen>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotblue", "viff_coloradjusters", make<viff_rotblue>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotyuv", "viff_coloradjusters", make<viff_rotyuv>)) return K_FAIL;
  return register_effect_leaf("viff_saturate", "viff_coloradjusters", make<viff_saturate>) ? K_OK : K_FAIL;
}

kresult register_viff_a2rgbgrad_class() {
  a_class* c = register_effect_leaf("viff_a2rgbgrad", "viff_pf_adv", make<viff_a2rgbgrad>);
  if (!c) return K_FAIL;
  (void)c->SetText("from_color", "choose the start point color");
  (void)c->SetText("to_color", "choose the end point color");
  return K_OK;
}
