// Row kernels of the YUV effects: each pixel goes through the support library's exact conversion pair
// (rgb_to_ayuv, then ayuv_to_rgb) with a change in between, and the tables that carry the trigonometry
// of the chroma rotations out of the pixel loop.
//
// The processor's forms compute the conversions in integers: every part of the forward formulas is a
// numerator over 1000 (a whole quotient is rare and then taken from the double formula), and every part of
// the backward formulas is Y plus a floor of a fixed function of U and V, found by a multiply and a shift
// that equals it for all 65,536 chroma pairs. Tests compare both forms with the double formulas over every
// input.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sos/vekpix/argb.h"

namespace yuv_rows {

// An entry of a chroma table with this bit leaves the pixel as it was (no conversion at all).
constexpr int32_t kKeepPixel = 1 << 16;

// What happens between the two conversions, in this order: Y through y_table, then XORed with y_xor
// (255 inverts it); U and V through uv_table (indexed U | V << 8, giving U' | V' << 8 or kKeepPixel), or
// without a table, where uv_turn is set, each becoming 256 − itself, at most 255 (the pair turned by π);
// then dy, du, dv and da added to Y, U, V and alpha with each result clamped to 0..255.
struct yuv_map {
  const int32_t* y_table = nullptr;   // 256 entries 0..255, or null
  const int32_t* uv_table = nullptr;  // 65,536 entries, or null
  int32_t y_xor = 0;                   // 0..255
  int32_t dy = 0, du = 0, dv = 0, da = 0;  // each within -255..255
  bool uv_turn = false;
};

// Each pixel of the row through rgb_to_ayuv, the map, and ayuv_to_rgb.
void map_row(argb* d, size_t n, const yuv_map& map);
// Alpha becomes a part of rgb_to_ayuv of the pixel: its place in the ayuv word (16 Y, 8 V, 0 U); the
// colours stay.
void part_to_alpha_row(argb* d, size_t n, int place);
// Alpha becomes chroma_of(pixel); the colours stay.
void chroma_to_alpha_row(argb* d, size_t n);
// The smallest and the largest Y of the row's pixels, folded into *lo and *hi.
void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi);
// Two channels (at bit places x_shift and y_shift) replaced through a pair table: the index is
// x | y << 8, the entry x' | y' << 8.
void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table);
// One channel (at bit place shift) replaced through a table of 256 entries 0..255.
void channel_table_row(argb* d, size_t n, int shift, const int32_t* table);
// Red, green and blue replaced by the table's entry for the pixel's alpha (256 entries of 0x00RRGGBB).
void alpha_table_row(argb* d, size_t n, const int32_t* table);

// Pair tables of 65,536 entries, index a | b << 8 for the vector (a − 128, b − 128):
// rotated by theta radians with rotate_point, each part scaled by s, + 128, clamped to 0..255 and
// truncated. A rotated part within 1e-9 of a whole number counts as that number: the polar round trip of
// rotate_point leaves whole results a few units of the last place low, and truncation would then take a
// whole step off (a turn by 0 would change a fifth of all pairs, a turn by π a third).
void build_rotation_table(int32_t* table, double theta, double s);
// The rotation's rule for a rotated part: v, or the whole number within 1e-9 of it.
double snap_whole(double v);
// Each part scaled by s about 128 without a rotation: trunc(clamp(s × (a − 128) + 128)).
void build_scale_table(int32_t* table, double s);

// The plain forms, for the tests and for processors without AVX2.
namespace plain {
void map_row(argb* d, size_t n, const yuv_map& map);
void part_to_alpha_row(argb* d, size_t n, int place);
void chroma_to_alpha_row(argb* d, size_t n);
void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi);
void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table);
void channel_table_row(argb* d, size_t n, int shift, const int32_t* table);
void alpha_table_row(argb* d, size_t n, const int32_t* table);
}  // namespace plain

#if defined(__x86_64__)
// The AVX2 forms (only where available()), for the tests.
namespace avx2 {
bool available();
void rgb_to_ayuv_row(argb* d, size_t n);
void ayuv_to_argb_row(argb* d, size_t n);
void map_row(argb* d, size_t n, const yuv_map& map);
void part_to_alpha_row(argb* d, size_t n, int place);
void chroma_to_alpha_row(argb* d, size_t n);
void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi);
void pair_table_row(argb* d, size_t n, int x_shift, int y_shift, const int32_t* table);
void channel_table_row(argb* d, size_t n, int shift, const int32_t* table);
void alpha_table_row(argb* d, size_t n, const int32_t* table);
}  // namespace avx2
// The AVX-512 forms of the conversion rows (only where available()), for the tests.
namespace avx512 {
bool available();
void rgb_to_ayuv_row(argb* d, size_t n);
void ayuv_to_argb_row(argb* d, size_t n);
void map_row(argb* d, size_t n, const yuv_map& map);
// map_row as on processors without the byte permutes and word dot products (VBMI, VNNI): AVX-512F and BW
// alone, Y's table looked up by gathers.
void map_row_gathered(argb* d, size_t n, const yuv_map& map);
void part_to_alpha_row(argb* d, size_t n, int place);
void chroma_to_alpha_row(argb* d, size_t n);
void luma_range_row(const argb* d, size_t n, int32_t* lo, int32_t* hi);
}  // namespace avx512
#endif

}  // namespace yuv_rows
