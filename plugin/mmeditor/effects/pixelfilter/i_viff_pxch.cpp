// The per-channel filters.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pxch.h"

#include <cmath>
#include <new>

#include "kernel/i_floatmmd.h"
#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "plugin/mmeditor/effects/yuv_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A word rebuilt from its own bytes: the kept bits, one copy shifted left and up to three shifted right,
// each masked to where it lands.
struct word_moves {
  // A byte that a move writes must be zero here, because moves are ORed in and would otherwise mix
  // with the old value.
  uint32_t keep;
  int left;
  // A zero mask marks the left move as unused, whatever the shift says; the same holds for each
  // entry of right_mask.
  uint32_t left_mask;
  int right[3];
  uint32_t right_mask[3];
};

// Red sits at bit 16, so a shift by 8 lands it in the alpha byte: 0x80402010 becomes 0x40402010.
constexpr word_moves kRedToAlpha = {0x00FFFFFFu, 8, 0xFF000000u, {0, 0, 0}, {0, 0, 0}};
constexpr word_moves kGreenToAlpha = {0x00FFFFFFu, 16, 0xFF000000u, {0, 0, 0}, {0, 0, 0}};
constexpr word_moves kBlueToAlpha = {0x00FFFFFFu, 24, 0xFF000000u, {0, 0, 0}, {0, 0, 0}};
constexpr word_moves kAlphaToRed = {0xFF00FFFFu, 0, 0, {8, 0, 0}, {0x00FF0000u, 0, 0}};
constexpr word_moves kAlphaToGreen = {0xFFFF00FFu, 0, 0, {16, 0, 0}, {0x0000FF00u, 0, 0}};
constexpr word_moves kAlphaToBlue = {0xFFFFFF00u, 0, 0, {24, 0, 0}, {0x000000FFu, 0, 0}};
// Three right shifts copy alpha into red, green and blue while alpha itself stays: 0x80402010
// becomes 0x80808080.
constexpr word_moves kAlphaToGrey = {0xFF000000u, 0, 0, {8, 16, 24}, {0x00FF0000u, 0x0000FF00u, 0x000000FFu}};
// Neither alpha nor red is kept, since each is replaced by the other: 0x80402010 becomes
// 0x40802010.
constexpr word_moves kSwapRed = {0x0000FFFFu, 8, 0xFF000000u, {8, 0, 0}, {0x00FF0000u, 0, 0}};
constexpr word_moves kSwapGreen = {0x00FF00FFu, 16, 0xFF000000u, {16, 0, 0}, {0x0000FF00u, 0, 0}};
constexpr word_moves kSwapBlue = {0x00FFFF00u, 24, 0xFF000000u, {24, 0, 0}, {0x000000FFu, 0, 0}};

inline argb move_word(argb p, const word_moves& m) {
  // Every move reads the original p and writes only to out, which is why a swap needs no
  // temporary.
  argb out = (p & m.keep) | ((p << m.left) & m.left_mask);
  for (int k = 0; k < 3; k++)
    if (m.right_mask[k]) out |= (p >> m.right[k]) & m.right_mask[k];
  return out;
}

// One instance per set of moves, so that the shifts are constants and unused moves vanish.
template <const word_moves& M>
void move_row(argb* d, size_t n) {
  // The index is shared by both loops: the SSE2 loop takes whole groups of four pixels and the
  // scalar loop finishes the remaining 0 to 3, or the whole row where SSE2 is not available. Both
  // must compute the same word, so a change to move_word has to be repeated in the vector code.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(M.keep)), left_mask = _mm_set1_epi32(static_cast<int>(M.left_mask));
  for (; i + 4 <= n; i += 4) {
    __m128i* q = reinterpret_cast<__m128i*>(d + i);
    // The unaligned load and store let a row start at any pixel; d + i need not lie on a 16-byte
    // boundary.
    const __m128i p = _mm_loadu_si128(q);
    __m128i out = _mm_and_si128(p, keep);
    if (M.left_mask) out = _mm_or_si128(out, _mm_and_si128(_mm_slli_epi32(p, M.left), left_mask));
    for (int k = 0; k < 3; k++)
      if (M.right_mask[k])
        out = _mm_or_si128(out, _mm_and_si128(_mm_srli_epi32(p, M.right[k]), _mm_set1_epi32(static_cast<int>(M.right_mask[k]))));
    _mm_storeu_si128(q, out);
  }
#endif
  for (; i < n; i++) d[i] = move_word(d[i], M);
}

// Remaps luma, the chroma pair or both of a row. The callers pass null for the part they have no
// table for. A y_table has 256 entries indexed by Y; a uv_table has 65536, indexed by u | v << 8,
// each holding a new pair packed the same way or kKeepPixel.
void map_with(argb* d, size_t n, const int32_t* y_table, const int32_t* uv_table) {
  yuv_rows::yuv_map m;
  m.y_table = y_table;
  m.uv_table = uv_table;
  yuv_rows::map_row(d, n, m);
}

using S = fx::scale_params;
// The scaling variables' classes, declared with the group.
constexpr fx::param<S> kScaleRows[] = {
    fx::number<S>("PixChanMulCentre", 0, 1, 0.5, &S::centre),
    fx::number<S>("PixChanMulFactor", -16, 16, 1, &S::factor),
};

}  // namespace

namespace pxch_rows {
// Chroma length L = √(du² + dv²) becomes L' = 128 − L clamped to 0..127, (du, dv) scaled by L' / L.
// Where L' = L the pixel stays; so does a pixel without chroma (L = 0): it has no direction to scale.
const int32_t* saturation_negative_table() {
  // The initialiser of a function-local static runs once even if several threads arrive together,
  // so the table is complete before its pointer is handed out. It takes 256 KB of static storage,
  // is only read afterwards and stays valid until the program ends.
  static const int32_t* table = [] {
    static int32_t t[1 << 16];
    for (int v = 0; v < 256; v++)
      for (int u = 0; u < 256; u++) {
        const double du = u - 128, dv = v - 128;
        const double length = std::sqrt(du * du + dv * dv);
        // The pair (228, 128) has length 100, so it wants 28 and becomes (156, 128). A weak colour
        // grows strong: length 1 wants 127. Corner pairs reach about 181, and beyond 128 the
        // wanted length is 0, which gives grey.
        double wanted = 128 - length;
        wanted = wanted < 0 ? 0 : (wanted > 127 ? 127 : wanted);
        int32_t& e = t[u | v << 8];
        // The test for zero must come first, as the other branch divides by length. Length 64 is
        // the one that maps to itself.
        if (length == 0 || wanted == length) {
          e = yuv_rows::kKeepPixel;
        } else {
          e = clamp_to_int(du * wanted / length + 128, 0, 255) | clamp_to_int(dv * wanted / length + 128, 0, 255) << 8;
        }
      }
    return t;
  }();
  return table;
}

void negate_alpha(argb* d, size_t n) { effect_rows::xor_row(d, n, 0xFF000000u); }
void negate_red(argb* d, size_t n) { effect_rows::xor_row(d, n, 0x00FF0000u); }
void negate_green(argb* d, size_t n) { effect_rows::xor_row(d, n, 0x0000FF00u); }
void negate_blue(argb* d, size_t n) { effect_rows::xor_row(d, n, 0x000000FFu); }
void negate_luma(argb* d, size_t n) { effect_rows::negate_luma_row(d, n); }
// The chroma pair turned by π: rotate_point's table for π is each part's 256 − itself, at most 255 (a
// test holds the two equal for every pair), so no table is needed.
void negate_hue(argb* d, size_t n) {
  // With this turn u = 100 becomes 156 and 128 stays 128; 0 would become 256, which is why the
  // result is capped at 255.
  yuv_rows::yuv_map m;
  m.uv_turn = true;
  yuv_rows::map_row(d, n, m);
}
void negate_saturation(argb* d, size_t n) { map_with(d, n, nullptr, saturation_negative_table()); }
// The last argument is the part's bit place in the ayuv word: Y at 16, V at 8 and U at 0.
void luma_to_alpha(argb* d, size_t n) { yuv_rows::part_to_alpha_row(d, n, 16); }
void u_to_alpha(argb* d, size_t n) { yuv_rows::part_to_alpha_row(d, n, 0); }
void v_to_alpha(argb* d, size_t n) { yuv_rows::part_to_alpha_row(d, n, 8); }
void saturation_to_alpha(argb* d, size_t n) { yuv_rows::chroma_to_alpha_row(d, n); }
void red_to_alpha(argb* d, size_t n) { move_row<kRedToAlpha>(d, n); }
void green_to_alpha(argb* d, size_t n) { move_row<kGreenToAlpha>(d, n); }
void blue_to_alpha(argb* d, size_t n) { move_row<kBlueToAlpha>(d, n); }
void alpha_to_red(argb* d, size_t n) { move_row<kAlphaToRed>(d, n); }
void alpha_to_green(argb* d, size_t n) { move_row<kAlphaToGreen>(d, n); }
void alpha_to_blue(argb* d, size_t n) { move_row<kAlphaToBlue>(d, n); }
void alpha_to_grey(argb* d, size_t n) { move_row<kAlphaToGrey>(d, n); }
void swap_alpha_red(argb* d, size_t n) { move_row<kSwapRed>(d, n); }
void swap_alpha_green(argb* d, size_t n) { move_row<kSwapGreen>(d, n); }
void swap_alpha_blue(argb* d, size_t n) { move_row<kSwapBlue>(d, n); }
}  // namespace pxch_rows

namespace fx {

// Stretches the frame's luma to the full range in two passes: the first finds the lowest and
// highest Y of the whole picture, the second maps every row through one table built from them. The
// passes cannot be merged, since the table depends on every pixel.
kresult stretch_luma::process(const params&, pixelimage& frame, scratch&) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  // Starting from the inverted range 255..0 lets the first real values replace both ends.
  effect_rows::range_fold range(255, 0);
  const size_t w = static_cast<size_t>(work->width);
  renderbands::ForPixelRows(work->height, work->width * effect_rows::kYuvCost, [&](int y0, int y1) {
    // Each band gathers its extremes in its own locals and folds them into the shared range once,
    // after its last row.
    int32_t lo = 255, hi = 0;
    for (int y = y0; y < y1; y++) yuv_rows::luma_range_row(work->Row(y), w, &lo, &hi);
    range.Fold(lo, hi);
  });
  const int32_t m = range.Lo(), big = range.Hi();
  // A single luma level would make the divisor below zero, and a frame that already spans 0..255
  // would get an identity table; both are left untouched.
  if (m >= big || (m == 0 && big == 255)) return K_OK;
  int32_t table[256];
  // With m = 50 and big = 200, Y 50 becomes 0, 125 becomes 127 (75 × 255 / 150, truncated) and 200
  // becomes 255. The clamp keeps entries outside the measured range within a byte too.
  for (int32_t y = 0; y < 256; y++) table[y] = std::clamp((y - m) * 255 / (big - m), 0, 255);
  effect_rows::for_each_row(work, [&](argb* row, size_t n) { map_with(row, n, table, nullptr); }, effect_rows::kYuvCost);
  return K_OK;
}

table<scale_params> channel_scale_table() { return kScaleRows; }

// Fills 256 entries with the channel value stretched about the centre. With centre 0.5 and factor
// 2, c is 127.5 and whole_c 127: 150 becomes 127 + 45 = 172, and 200 would reach 272 and is held
// at 255. Factor 0 sets every entry to 127, and a negative factor inverts the channel. Without the
// special case for factor 1, 200 would become 199.
void scale_table(const scale_params& p, int32_t* table) {
  const double c = p.centre * 255, k = p.factor;
  const double whole_c = std::trunc(c);
  // In doubles, so that no value of the variables overflows; NaN becomes 0. The factor 1 leaves the
  // channel as it is: the two truncations would take a step off every value above a centre with a
  // fraction (the default 127.5).
  for (int v = 0; v < 256; v++) table[v] = k == 1 ? v : clamp_to_int(whole_c + std::trunc(k * (v - c)), 0, 255);
}

kresult luma_scale::process(const params& p, pixelimage& frame, scratch&) const {
  // The table is rebuilt for each frame from the current parameters. At factor 1 it is the
  // identity, yet the rows still go through map_with.
  int32_t table[256];
  scale_table(p, table);
  effect_rows::for_each_row(&frame, [&](argb* row, size_t n) { map_with(row, n, table, nullptr); }, effect_rows::kYuvCost);
  return K_OK;
}

}  // namespace fx

kresult register_viff_pxch_classes() {
  struct entry {
    const char* name;
    kfactory factory;
  };
  struct group {
    const char* name;
    kfactory factory;
    // The arrays behind these lists live as long as groups, because the lists are braced directly
    // into it; a list assigned later from a temporary would dangle.
    std::initializer_list<entry> members;
  };
  // Groups are registered in this order, each followed by its members. A null factory means that
  // the group has no instance of its own.
  const group groups[] = {
      {"i_viff_pxch_negative",
       nullptr,
       {{"viff_pxch_na", effect_factory<viff_pxch_na>},
        {"viff_pxch_nr", effect_factory<viff_pxch_nr>},
        {"viff_pxch_ng", effect_factory<viff_pxch_ng>},
        {"viff_pxch_nb", effect_factory<viff_pxch_nb>},
        {"viff_pxch_ny", effect_factory<viff_pxch_ny>},
        {"viff_pxch_nh", effect_factory<viff_pxch_nh>},
        {"viff_pxch_ns", effect_factory<viff_pxch_ns>}}},
      {"i_viff_pxch_c2a",
       nullptr,
       {{"viff_y2alpha", effect_factory<viff_y2alpha>},
        {"viff_u2alpha", effect_factory<viff_u2alpha>},
        {"viff_v2alpha", effect_factory<viff_v2alpha>},
        {"viff_s2alpha", effect_factory<viff_s2alpha>},
        {"viff_r2alpha", effect_factory<viff_r2alpha>},
        {"viff_g2alpha", effect_factory<viff_g2alpha>},
        {"viff_b2alpha", effect_factory<viff_b2alpha>}}},
      {"i_viff_pxch_a2c",
       nullptr,
       {{"viff_alpha2r", effect_factory<viff_alpha2r>},
        {"viff_alpha2g", effect_factory<viff_alpha2g>},
        {"viff_alpha2b", effect_factory<viff_alpha2b>},
        {"viff_alpha2rgb", effect_factory<viff_alpha2rgb>}}},
      {"i_viff_pxch_swap",
       nullptr,
       {{"viff_swapanr", effect_factory<viff_swapanr>}, {"viff_swapang", effect_factory<viff_swapang>}, {"viff_swapanb", effect_factory<viff_swapanb>}}},
      {"i_viff_pxch_xpand",
       nullptr,
       {{"viff_pxch_xa", effect_factory<viff_pxch_xa>},
        {"viff_pxch_xr", effect_factory<viff_pxch_xr>},
        {"viff_pxch_xg", effect_factory<viff_pxch_xg>},
        {"viff_pxch_xb", effect_factory<viff_pxch_xb>},
        {"viff_pxch_xy", effect_factory<viff_pxch_xy>}}},
      {"i_viff_pxch_mul",
       effect_factory<viff_pxch_mul>,
       {{"viff_pxch_ma", effect_factory<viff_pxch_ma>},
        {"viff_pxch_mr", effect_factory<viff_pxch_mr>},
        {"viff_pxch_mg", effect_factory<viff_pxch_mg>},
        {"viff_pxch_mb", effect_factory<viff_pxch_mb>},
        {"viff_pxch_my", effect_factory<viff_pxch_my>}}},
  };
  for (const group& g : groups) {
    // Having a factory is what marks the scaling group here, so giving another group one would
    // declare the variables for it as well.
    if (g.factory) {
      // The scaling variables come before their group, directly under the ranged float base; a second
      // start finds them declared already.
      for (const fx::row& r : kScaleRows) register_ranged_float_class(r.name, r.minimum, r.maximum, r.dflt, "floatmmd");
    }
    // The group must exist before its members, which name it as their parent. The first failure
    // ends the whole registration, and classes registered up to then are not withdrawn.
    if (!register_effect_group(g.name, "viff_pixelchan", g.factory)) return K_FAIL;
    for (const entry& e : g.members)
      if (!register_effect_leaf(e.name, g.name, e.factory)) return K_FAIL;
  }
  return K_OK;
}
