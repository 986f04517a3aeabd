// Negate, desaturate and quantize.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_pf_dumb.h"

#include <new>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/viffect_classes.h"

namespace pf_dumb_rows {
void invert_alpha(argb* d, size_t n) { effect_rows::xor_row(d, n, 0xFF000000u); }
void negate_rgb(argb* d, size_t n) { effect_rows::xor_row(d, n, 0x00FFFFFFu); }
void quantize_444(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFF0F0F0u); }
void quantize_332(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFE0E0C0u); }
void quantize_222(argb* d, size_t n) { effect_rows::and_row(d, n, 0xFFC0C0C0u); }
}  // namespace pf_dumb_rows

uint32_t channel_bits_mask(double bits) {
  const int32_t n = clamp_to_int(bits, 0, 8);
  return (255u >> (8 - n)) << (8 - n) & 0xFFu;
}

namespace {

constexpr const char* kRgbaBits[] = {"RedBits", "GreenBits", "BlueBits", "AlphaBits"};
constexpr const char* kYuvaBits[] = {"WhyBits", "YouBits", "VeeBits", "AlphaBits"};

kresult declare_bits(QX7VideoEffect* effect, const char* const (&names)[4]) {
  (void)effect->QX7VideoEffect::DeclareTimeVariables();
  for (const char* name : names) {
    (void)effect->GetOrCreateTimedProperty(name);
    (void)effect->AddVariableName(name);
  }
  return K_OK;
}

// The four masks placed at the given shifts of a word.
uint32_t mask_word(QX7VideoEffect* effect, ticks t, const char* const (&names)[4], const int (&shifts)[4]) {
  const ticks c = effect->ToContentTime(t);
  uint32_t word = 0;
  for (int i = 0; i < 4; i++) word |= channel_bits_mask(effect->GetValueAt(c, names[i])) << shifts[i];
  return word;
}

template <class T>
object* make() {
  return new (std::nothrow) T();
}

}  // namespace

kresult viff_quantrgba::DeclareTimeVariables() { return declare_bits(this, kRgbaBits); }

kresult viff_quantrgba::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  const uint32_t mask = mask_word(this, t, kRgbaBits, {16, 8, 0, 24});
  if (mask == 0xFFFFFFFFu) return K_OK;  // eight bits everywhere: nothing changes
  effect_rows::for_each_row(work, [mask](argb* row, size_t n) { effect_rows::and_row(row, n, mask); });
  return K_OK;
}

kresult viff_quantyuva::DeclareTimeVariables() { return declare_bits(this, kYuvaBits); }

kresult viff_quantyuva::ProcessFrame(pixelimage* work, ticks t, pixelimage*, heapbuffer*) {
  // ayuv words: alpha, Y, V, U from the high byte down.
  const uint32_t mask = mask_word(this, t, kYuvaBits, {16, 0, 8, 24});
  effect_rows::for_each_row(work, [mask](argb* row, size_t n) { effect_rows::mask_yuv_row(row, n, mask); }, effect_rows::kYuvCost);
  return K_OK;
}

kresult register_viff_pf_dumb_classes() {
  (void)register_effect_group("viff_pf_dumb", "viff_pixelfilter", make<viff_pf_dumb>);
  (void)register_effect_leaf("viff_desaturate", "viff_pf_dumb", make<viff_desaturate>);
  (void)register_effect_leaf("viff_negrgb", "viff_pf_dumb", make<viff_negrgb>);
  (void)register_effect_leaf("viff_negyuv", "viff_pf_dumb", make<viff_negyuv>);
  if (register_effect_group("viff_quantize", "viff_pf_dumb", nullptr)) {
    (void)register_effect_leaf("viff_quantize12bit", "viff_quantize", make<viff_quantize12bit>);
    (void)register_effect_leaf("viff_quantize8bit332", "viff_quantize", make<viff_quantize8bit332>);
    (void)register_effect_leaf("viff_quantize8bit2222", "viff_quantize", make<viff_quantize8bit2222>);
  }
  return K_OK;
}

kresult register_viff_quantrgba_class() {
  return register_effect_leaf("viff_quantrgba", "viff_coloradjusters", make<viff_quantrgba>) ? K_OK : K_FAIL;
}

kresult register_viff_quantyuva_class() {
  return register_effect_leaf("viff_quantyuva", "viff_coloradjusters", make<viff_quantyuva>) ? K_OK : K_FAIL;
}
