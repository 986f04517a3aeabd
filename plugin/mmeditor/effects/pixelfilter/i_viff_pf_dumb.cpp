// Negate, desaturate and quantize.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"

#include <new>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace pf_dumb_rows {
// XOR with 0xFF turns a byte b into 255 − b, so alpha 0x40 becomes 0xBF and a second pass restores
// it; the zero bytes of the mask leave the colours alone.
void invert_alpha(argb* d, size_t n) { effect_rows::xor_row(d, n, 0xFF000000u); }
void negate_rgb(argb* d, size_t n) { effect_rows::xor_row(d, n, 0x00FFFFFFu); }
// The low four bits of each colour are dropped, not rounded, so 255 becomes 240 and white darkens
// a little; the FF byte keeps alpha whole.
void quantize_444(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFF0F0F0u); }
// Three bits of red and green and two of blue stay in place: 0xFF9A7BC5 becomes 0xFF8060C0.
void quantize_332(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFE0E0C0u); }
void quantize_222(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFC0C0C0u); }
}  // namespace pf_dumb_rows

uint32_t channel_bits_mask(double bits) {
  // The clamp keeps both shifts below within 0..8. A value of 3.7 gives n = 3, and 255 >> 5 = 7
  // shifted back by 5 is 0xE0; n = 0 gives mask 0, which clears the channel.
  const int32_t n = clamp_to_int(bits, 0, 8);
  return (255u >> (8 - n)) << (8 - n) & 0xFFu;
}

namespace {

using fx::shared;
using Rgba = fx::quantrgba::params;
using Yuva = fx::quantyuva::params;

constexpr fx::param<Rgba> kRgbaBits[] = {
    shared<Rgba>("RedBits", &Rgba::red),
    shared<Rgba>("GreenBits", &Rgba::green),
    shared<Rgba>("BlueBits", &Rgba::blue),
    shared<Rgba>("AlphaBits", &Rgba::alpha),
};
constexpr fx::param<Yuva> kYuvaBits[] = {
    shared<Yuva>("WhyBits", &Yuva::why),
    shared<Yuva>("YouBits", &Yuva::you),
    shared<Yuva>("VeeBits", &Yuva::vee),
    shared<Yuva>("AlphaBits", &Yuva::alpha),
};

// The four masks placed at the given shifts of a word.
uint32_t mask_word(const double (&bits)[4], const int (&shifts)[4]) {
  uint32_t word = 0;
  // Each mask fits in a byte and the callers' shifts are distinct multiples of 8, so the parts
  // cannot overlap. Bits 4, 4, 4, 8 at 16, 8, 0, 24 give 0xFFF0F0F0, the mask of quantize_444.
  for (int i = 0; i < 4; i++) word |= channel_bits_mask(bits[i]) << shifts[i];
  return word;
}

}  // namespace

namespace fx {

table<quantrgba::params> quantrgba::Table() const { return kRgbaBits; }

kresult quantrgba::process(const params& p, pixelimage& frame, scratch&) const {
  const uint32_t mask = mask_word({p.red, p.green, p.blue, p.alpha}, {16, 8, 0, 24});
  if (mask == 0xFFFFFFFFu) return K_OK;  // eight bits everywhere: nothing changes
  effect_rows::for_each_row(&frame, [mask](argb* row, size_t n) { effect_rows::and_row(row, n, mask); });
  return K_OK;
}

table<quantyuva::params> quantyuva::Table() const { return kYuvaBits; }

kresult quantyuva::process(const params& p, pixelimage& frame, scratch&) const {
  // ayuv words: alpha, Y, V, U from the high byte down.
  const uint32_t mask = mask_word({p.why, p.you, p.vee, p.alpha}, {16, 0, 8, 24});
  // Unlike quantrgba, a mask of all ones is not skipped: the rows still go through the YUV path.
  effect_rows::for_each_row(&frame, [mask](argb* row, size_t n) { effect_rows::mask_yuv_row(row, n, mask); }, effect_rows::kYuvCost);
  return K_OK;
}

}  // namespace fx

kresult register_viff_pf_dumb_classes() {
  // The group is registered before the leaves that name it as their parent. Results of these calls
  // are not passed on to the caller.
  register_effect_group("viff_pf_dumb", "viff_pixelfilter", effect_factory<viff_pf_dumb>);
  register_effect_leaf("viff_desaturate", "viff_pf_dumb", effect_factory<viff_desaturate>);
  register_effect_leaf("viff_negrgb", "viff_pf_dumb", effect_factory<viff_negrgb>);
  register_effect_leaf("viff_negyuv", "viff_pf_dumb", effect_factory<viff_negyuv>);
  // The three members name viff_quantize as their parent, so they are attempted only once that
  // group exists.
  if (register_effect_group("viff_quantize", "viff_pf_dumb", nullptr)) {
    register_effect_leaf("viff_quantize12bit", "viff_quantize", effect_factory<viff_quantize12bit>);
    register_effect_leaf("viff_quantize8bit332", "viff_quantize", effect_factory<viff_quantize8bit332>);
    register_effect_leaf("viff_quantize8bit2222", "viff_quantize", effect_factory<viff_quantize8bit2222>);
  }
  return K_OK;
}

kresult register_viff_quantrgba_class() {
  // The parent viff_coloradjusters is not registered here; a null result for the leaf is reported
  // as K_FAIL.
  return register_effect_leaf("viff_quantrgba", "viff_coloradjusters", effect_factory<viff_quantrgba>) ? K_OK : K_FAIL;
}

kresult register_viff_quantyuva_class() {
  return register_effect_leaf("viff_quantyuva", "viff_coloradjusters", effect_factory<viff_quantyuva>) ? K_OK : K_FAIL;
}
