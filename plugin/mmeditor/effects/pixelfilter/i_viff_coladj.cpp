// The colour adjusters.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"

#include <bit>
#include <cmath>
#include <new>
#include <numbers>

#include "kernel/a_class.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/yuv_rows.h"
#include "sos/vekpix/blend.h"
#include "sos/vekpix/pixelrows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// An offset variable as a channel step: trunc(v × 255), clamped in double first (beyond ±255 the
// clamped result is the same).
int32_t step_of(double v) { return clamp_to_int(v * 255, -255, 255); }

// Each channel plus its step, clamped: the positive steps as saturating adds, the negative ones as
// saturating subtractions (a channel has one or the other).
void offset_row(argb* d, size_t n, argb up, argb down) {
  // The index is shared by both loops: the vector loop takes whole groups of four pixels, and the
  // scalar loop finishes the last zero to three, or the whole row where SSE2 is not there.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i u = _mm_set1_epi32(static_cast<int>(up)), w = _mm_set1_epi32(static_cast<int>(down));
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(d + i);
    // Adding first and subtracting second matches the scalar clamp only because no channel has
    // both an up and a down step; with both, the sum would already be cut at 255 before the
    // subtraction. The unaligned load and store let a row start at any pixel.
    _mm_storeu_si128(p, _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(p), u), w));
  }
#endif
  for (; i < n; i++) {
    argb out = 0;
    for (int s = 0; s < 32; s += 8) {
      // Worked in int so that the sum can leave the byte range before it is clamped: 250 with up
      // 10 gives 260, stored as 255; 5 with down 10 gives -5, stored as 0.
      const int v = static_cast<int>((d[i] >> s) & 0xFF) + static_cast<int>((up >> s) & 0xFF) -
                    static_cast<int>((down >> s) & 0xFF);
      out |= static_cast<argb>(v < 0 ? 0 : (v > 255 ? 255 : v)) << s;
    }
    d[i] = out;
  }
}

// The map holds bare pointers to its tables, so the caller must keep those alive until this
// returns.
void map_rows(pixelimage* work, const yuv_rows::yuv_map& map) {
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { yuv_rows::map_row(row, n, map); }, effect_rows::kYuvCost);
}

using fx::shared;

constexpr fx::param<fx::adjrgb::params> kAdjRgb[] = {
    shared<fx::adjrgb::params>("RedAdjust", &fx::adjrgb::params::red),
    shared<fx::adjrgb::params>("GreenAdjust", &fx::adjrgb::params::green),
    shared<fx::adjrgb::params>("BlueAdjust", &fx::adjrgb::params::blue),
    shared<fx::adjrgb::params>("AlphaAdjust", &fx::adjrgb::params::alpha),
};

constexpr fx::param<fx::adjyuv::params> kAdjYuv[] = {
    shared<fx::adjyuv::params>("WhyAdjust", &fx::adjyuv::params::why),
    shared<fx::adjyuv::params>("YouAdjust", &fx::adjyuv::params::you),
    shared<fx::adjyuv::params>("VeeAdjust", &fx::adjyuv::params::vee),
    shared<fx::adjyuv::params>("AlphaAdjust", &fx::adjyuv::params::alpha),
};

// The angle's two variables are bound the same way for adjhsl and for the plain rotations; P only
// has to have the fields degrees and turns.
template <class P>
constexpr fx::param<P> turn_degrees() {
  return shared<P>("qx7_RotationAngle", &P::degrees);
}
template <class P>
constexpr fx::param<P> turn_turns() {
  return shared<P>("qx7_FullRotations", &P::turns);
}

// The luma shift and centre are fractions of 255, while the saturation and the luma factor are
// plain ratios used unscaled.
constexpr fx::param<fx::adjhsl::params> kAdjHsl[] = {
    turn_degrees<fx::adjhsl::params>(),
    turn_turns<fx::adjhsl::params>(),
    shared<fx::adjhsl::params>("qx7_satu_ratio", &fx::adjhsl::params::saturation),
    shared<fx::adjhsl::params>("qx7_luma_adjust", &fx::adjhsl::params::luma_shift),
    shared<fx::adjhsl::params>("qx7_luma_factor", &fx::adjhsl::params::luma_factor),
    shared<fx::adjhsl::params>("qx7_luma_centre", &fx::adjhsl::params::luma_centre),
};

constexpr fx::param<fx::turn_params> kTurn[] = {turn_degrees<fx::turn_params>(), turn_turns<fx::turn_params>()};

constexpr fx::param<fx::saturate::params> kSaturate[] = {
    shared<fx::saturate::params>("qx7_satu_ratio", &fx::saturate::params::ratio),
};

// Unlike the adjusters' offsets, these are absolute channel values, and the fourth is the blend's
// weight.
constexpr fx::param<fx::tintrgb::params> kTint[] = {
    shared<fx::tintrgb::params>("RedValue", &fx::tintrgb::params::red),
    shared<fx::tintrgb::params>("GreenValue", &fx::tintrgb::params::green),
    shared<fx::tintrgb::params>("BlueValue", &fx::tintrgb::params::blue),
    shared<fx::tintrgb::params>("AlphaValue", &fx::tintrgb::params::weight),
};

constexpr fx::param<fx::a2rgbgrad::params> kGradient[] = {
    fx::colour<fx::a2rgbgrad::params>("from", &fx::a2rgbgrad::params::from),
    fx::colour<fx::a2rgbgrad::params>("to", &fx::a2rgbgrad::params::to),
};

}  // namespace

// ---- the table cache ------------------------------------------------------------------------------

const int32_t* pair_table_cache::Get(bool rotate, double theta, double s) {
  // One entry for each pair of byte values, 65536 in all or 256 KB. The buffer is made on first
  // use and kept; when memory runs out the null goes up to process, which returns K_FAIL.
  if (!table) {
    table.reset(new (std::nothrow) int32_t[1 << 16]);
    if (!table) return nullptr;
  }
  // Compared bit for bit, so that a NaN finds its own table too.
  const bool same = built && rotated == rotate && std::bit_cast<uint64_t>(theta_) == std::bit_cast<uint64_t>(theta) &&
                    std::bit_cast<uint64_t>(s_) == std::bit_cast<uint64_t>(s);
  // A rebuild overwrites the same buffer, so a pointer from an earlier call then shows the new
  // table. Finish with one table before asking the same cache for another.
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
// The fixed angle 0 leaves s alone to decide a rebuild. The rotate flag is part of the key, so a
// scale table is not mistaken for a rotation by 0 with the same s.
const int32_t* pair_table_cache::Scale(double s) { return Get(false, 0, s); }

// ---- RGB and YUV offsets ---------------------------------------------------------------------------

namespace fx {

table<adjrgb::params> adjrgb::Table() const { return kAdjRgb; }

kresult adjrgb::process(const params& p, pixelimage& frame, scratch&) const {
  // Blue first, to follow the bytes of an argb from the lowest up: step k belongs at bit 8 × k.
  const int32_t steps[4] = {step_of(p.blue), step_of(p.green), step_of(p.red), step_of(p.alpha)};
  argb up = 0, down = 0;
  // Steps lie within ±255, so each fits its byte without spilling into the next. Red 0.5 gives 127
  // and up = 0x007F0000; blue -0.25 gives -63 and down = 0x0000003F.
  for (int k = 0; k < 4; k++) {
    if (steps[k] > 0) up |= static_cast<argb>(steps[k]) << (8 * k);
    if (steps[k] < 0) down |= static_cast<argb>(-steps[k]) << (8 * k);
  }
  if (up == 0 && down == 0) return K_OK;  // nothing to add
  effect_rows::for_each_row(&frame, [&](argb* row, size_t n) { offset_row(row, n, up, down); });
  return K_OK;
}

table<adjyuv::params> adjyuv::Table() const { return kAdjYuv; }

kresult adjyuv::process(const params& p, pixelimage& frame, scratch&) const {
  yuv_rows::yuv_map map;
  map.dy = step_of(p.why);
  map.du = step_of(p.you);
  map.dv = step_of(p.vee);
  map.da = step_of(p.alpha);
  map_rows(&frame, map);
  return K_OK;
}

// ---- hue, saturation and luma ----------------------------------------------------------------------

table<adjhsl::params> adjhsl::Table() const { return kAdjHsl; }

kresult adjhsl::process(const params& p, pixelimage& frame, scratch& sc) const {
  // One table does both the hue turn and the saturation: the angle and the ratio go into it
  // together, and the luma is handled apart.
  const double theta = rotation_angle(p.degrees, p.turns);
  const double s = p.saturation;
  const int32_t shift = step_of(p.luma_shift);
  const double c = p.luma_centre * 255, k = p.luma_factor;
  const double whole_c = std::trunc(c);
  // The luma is shifted, then stretched, flattened or inverted about c; in doubles, NaN giving 0. The
  // factor 1 keeps the shifted luma (see viff_pxch_mul::ScaleTable).
  int32_t luma[256];
  for (int32_t y = 0; y < 256; y++) {
    const int32_t shifted = std::clamp(y + shift, 0, 255);
    // With centre 0.5, c is 127.5 and whole_c 127. Factor 2 takes 200 to 127 + 145 = 272, cut to
    // 255; factor 0 takes every luma to 127; factor -1 takes 200 to 55. Factor 1 needs its own
    // case because the two truncations would turn 200 into 199.
    luma[y] = k == 1 ? shifted : clamp_to_int(whole_c + std::trunc((shifted - c) * k), 0, 255);
  }
  yuv_rows::yuv_map map;
  // This table lives on the stack, so the map must not outlast this call.
  map.y_table = luma;
  map.uv_table = sc.chroma.Rotation(theta, s);
  // Checked before any row is touched, so a failure leaves the frame as it was.
  if (!map.uv_table) return K_FAIL;
  map_rows(&frame, map);
  return K_OK;
}

// ---- rotations and saturation ----------------------------------------------------------------------

template <int XShift, int YShift>
table<turn_params> rotplane<XShift, YShift>::Table() const {
  return kTurn;
}

template <int XShift, int YShift>
kresult rotplane<XShift, YShift>::process(const params& p, pixelimage& frame, scratch& s) const {
  // The ratio 1.0 makes this a turn without scaling. The table stays in the scratch, so a later
  // frame with the same angle and the same scratch does not rebuild it.
  const int32_t* table = s.turn.Rotation(rotation_angle(p.degrees, p.turns), 1.0);
  if (!table) return K_FAIL;
  effect_rows::for_each_row(&frame,
                            [&](argb* row, size_t n) { yuv_rows::pair_table_row(row, n, XShift, YShift, table); });
  return K_OK;
}

// The shifts are bit positions in an argb, giving the pairs green and blue, blue and red, red and
// green, in cyclic order. The template bodies are in this source file, so another pair needs its
// own instantiation here.
template struct rotplane<8, 0>;
template struct rotplane<0, 16>;
template struct rotplane<16, 8>;

table<turn_params> rotyuv::Table() const { return kTurn; }

kresult rotyuv::process(const params& p, pixelimage& frame, scratch& s) const {
  yuv_rows::yuv_map map;
  // Only the chroma table is set; the map's other fields keep their defaults.
  map.uv_table = s.turn.Rotation(rotation_angle(p.degrees, p.turns), 1.0);
  if (!map.uv_table) return K_FAIL;
  map_rows(&frame, map);
  return K_OK;
}

table<saturate::params> saturate::Table() const { return kSaturate; }

kresult saturate::process(const params& p, pixelimage& frame, scratch& s) const {
  yuv_rows::yuv_map map;
  // The same path as rotyuv, with a table that scales the chroma pair instead of turning it.
  map.uv_table = s.scale.Scale(p.ratio);
  if (!map.uv_table) return K_FAIL;
  map_rows(&frame, map);
  return K_OK;
}

// ---- tint -------------------------------------------------------------------------------------------

table<tintrgb::params> tintrgb::Table() const { return kTint; }

kresult tintrgb::process(const params& p, pixelimage& frame, scratch&) const {
  // The tint's alpha byte stays 0; the alpha variable serves below as the strength of the blend.
  const argb tint = channel_of(p.red) << 16 | channel_of(p.green) << 8 | channel_of(p.blue);
  const uint32_t a = channel_of(p.weight);
  effect_rows::for_each_row(&frame, [&](argb* row, size_t n) { pixelrows::best::blend_colour_row(tint, row, n, a); });
  return K_OK;
}

// ---- alpha to a gradient of two colours ------------------------------------------------------------

table<a2rgbgrad::params> a2rgbgrad::Table() const { return kGradient; }

kresult a2rgbgrad::process(const params& p, pixelimage& frame, scratch&) const {
  // The colour depends on the alpha alone: one entry per alpha, (to × A + from × (255 − A)) >> 8.
  int32_t colours[256];
  // For a channel going from 100 to 200, alpha 128 gives (25600 + 12700) >> 8 = 149. The mask
  // drops the blended alpha of the two colours, so an entry carries colour only.
  for (uint32_t a = 0; a < 256; a++) colours[a] = static_cast<int32_t>(blend_word(p.to, p.from, a) & 0x00FFFFFFu);
  effect_rows::for_each_row(&frame, [&](argb* row, size_t n) { yuv_rows::alpha_table_row(row, n, colours); });
  return K_OK;
}

}  // namespace fx

// ---- registration -----------------------------------------------------------------------------------

kresult register_viff_adjuster_classes() {
  // The first failure ends the list: classes registered before it stay, and those after it are not
  // tried.
  if (!register_effect_leaf("viff_adjrgb", "viff_coloradjusters", effect_factory<viff_adjrgb>)) return K_FAIL;
  if (!register_effect_leaf("viff_adjyuv", "viff_coloradjusters", effect_factory<viff_adjyuv>)) return K_FAIL;
  if (!register_effect_leaf("viff_adjhsl", "viff_coloradjusters", effect_factory<viff_adjhsl>)) return K_FAIL;
  // The record is kept because the tool's text is set on it, which can happen only once the class
  // exists.
  a_class* tint = register_effect_leaf("viff_tintrgb", "viff_coloradjusters", effect_factory<viff_tintrgb>);
  if (!tint) return K_FAIL;
  tint->SetText("colorselect", "select color using color chooser dialog");
  return K_OK;
}

kresult register_viff_rotation_classes() {
  if (!register_effect_leaf("viff_rotred", "viff_coloradjusters", effect_factory<viff_rotred>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotgreen", "viff_coloradjusters", effect_factory<viff_rotgreen>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotblue", "viff_coloradjusters", effect_factory<viff_rotblue>)) return K_FAIL;
  if (!register_effect_leaf("viff_rotyuv", "viff_coloradjusters", effect_factory<viff_rotyuv>)) return K_FAIL;
  return register_effect_leaf("viff_saturate", "viff_coloradjusters", effect_factory<viff_saturate>) ? K_OK : K_FAIL;
}

kresult register_viff_a2rgbgrad_class() {
  // This class goes under another group than the adjusters, so it has a registration of its own,
  // which depends on that group.
  a_class* c = register_effect_leaf("viff_a2rgbgrad", "viff_pf_adv", effect_factory<viff_a2rgbgrad>);
  if (!c) return K_FAIL;
  c->SetText("from_color", "choose the start point color");
  c->SetText("to_color", "choose the end point color");
  return K_OK;
}
