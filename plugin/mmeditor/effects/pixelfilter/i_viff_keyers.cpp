// The colour keyers.
#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "plugin/mmeditor/effects/effect_math.h"
#include "plugin/mmeditor/effects/effect_rows.h"
#include "plugin/mmeditor/effects/pixelfilter/soft_key_curve.h"
#include "plugin/mmeditor/effects/shared_rows.h"
#include "plugin/mmeditor/effects/viffect_classes.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/pixelrows.h"

namespace {

// Pixels converted to YUV at a time, on the stack.
constexpr size_t kPiece = 256;

// Each colour part's place in the word the key compares (the argb pixel, or its ayuv word), in the
// order of the distance sum: red, green, blue, or Y, U, V.
constexpr int kRgbShift[3] = {16, 8, 0};
constexpr int kYuvShift[3] = {16, 0, 8};

using fx::shared;
using P = fx::colour_keyer::params;

constexpr fx::param<P> kKeyRgb[] = {
    shared<P>("RedValue", &P::value0),         shared<P>("GreenValue", &P::value1),
    shared<P>("BlueValue", &P::value2),        shared<P>("AlphaValue", &P::alpha_value),
    shared<P>("RedTolerance", &P::tolerance0), shared<P>("GreenTolerance", &P::tolerance1),
    shared<P>("BlueTolerance", &P::tolerance2), shared<P>("AlphaTolerance", &P::alpha_tolerance),
};
constexpr fx::param<P> kKezRgb[] = {
    shared<P>("RedValue", &P::value0),          shared<P>("GreenValue", &P::value1),
    shared<P>("BlueValue", &P::value2),         shared<P>("RedTolerance", &P::tolerance0),
    shared<P>("GreenTolerance", &P::tolerance1), shared<P>("BlueTolerance", &P::tolerance2),
    shared<P>("ColorTolerance", &P::colour_tolerance), shared<P>("qx7_powadj_1", &P::power),
    shared<P>("qx7_powadj_2", &P::bend),
};
constexpr fx::param<P> kKeyYuv[] = {
    shared<P>("WhyValue", &P::value0),         shared<P>("YouValue", &P::value1),
    shared<P>("VeeValue", &P::value2),         shared<P>("AlphaValue", &P::alpha_value),
    shared<P>("WhyTolerance", &P::tolerance0), shared<P>("YouTolerance", &P::tolerance1),
    shared<P>("VeeTolerance", &P::tolerance2), shared<P>("AlphaTolerance", &P::alpha_tolerance),
};
constexpr fx::param<P> kKezYuv[] = {
    shared<P>("WhyValue", &P::value0),          shared<P>("YouValue", &P::value1),
    shared<P>("VeeValue", &P::value2),          shared<P>("WhyTolerance", &P::tolerance0),
    shared<P>("YouTolerance", &P::tolerance1),  shared<P>("VeeTolerance", &P::tolerance2),
    shared<P>("ColorTolerance", &P::colour_tolerance), shared<P>("qx7_powadj_1", &P::power),
    shared<P>("qx7_powadj_2", &P::bend),
};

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

namespace fx {

table<colour_keyer::params> colour_keyer::Table() const {
  if (soft) return yuv ? table<params>(kKezYuv) : table<params>(kKezRgb);
  return yuv ? table<params>(kKeyYuv) : table<params>(kKeyRgb);
}

// ---- keying -----------------------------------------------------------------------------------------

kresult colour_keyer::process(const params& p, pixelimage& frame, scratch& s) const {
  pixelimage* work = &frame;
  if (work->width < 1 || work->height < 1) return K_OK;
  if (soft) {
    // The soft keyers need room the size of the frame before they key; without it the frame stays.
    if (!s.image || s.image->Allocate(work->width, work->height) != VX_OK) return K_OK;
    SoftKey(p, work);
  } else {
    HardKey(p, work);
  }
  return K_OK;
}

void colour_keyer::HardKey(const params& p, pixelimage* work) const {
  // The window of each part, clamped in double before it becomes an integer (a bound beyond 0..255
  // admits the same values as the end of the range; NaN counts as 0).
  const int* shifts = yuv ? kYuvShift : kRgbShift;
  const double values[3] = {p.value0, p.value1, p.value2}, tolerances[3] = {p.tolerance0, p.tolerance1, p.tolerance2};
  int32_t lo[4], span[4], shift[4];
  auto window = [&](int i, double v, double tol, int place) {
    lo[i] = clamp_to_int((v - tol) * 255, 0, 256);
    span[i] = clamp_to_int((v + tol) * 255, -1, 255) - lo[i];
    shift[i] = place;
  };
  for (int i = 0; i < 3; i++) window(i, values[i], tolerances[i], shifts[i]);
  window(3, p.alpha_value, p.alpha_tolerance, 24);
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

void colour_keyer::SoftKey(const params& p, pixelimage* work) const {
  // ρ = 256 √3 × ColorTolerance, the colour cube's diagonal in steps of 1/256.
  const double rho = std::sqrt(196608.0) * p.colour_tolerance;
  if (!(rho >= 1)) return;  // a radius below 1 (or not a number) keys nothing
  const double q = 1 / p.bend;
  const int* shifts = yuv ? kYuvShift : kRgbShift;
  const double values[3] = {p.value0, p.value1, p.value2}, tolerances[3] = {p.tolerance0, p.tolerance1, p.tolerance2};
  // The weighted difference of each part from the key; the sum of their squares is the squared
  // distance, computed term by term as the formula does.
  soft_key_curve::parts k;
  for (int i = 0; i < 3; i++) {
    k.key[i] = channel_of(values[i]);
    k.weight[i] = 1 - clamp_real(tolerances[i], -1e9, 1e9);
    k.shift[i] = shifts[i];
  }
  soft_key_curve curve;
  curve.Set(rho, p.power, q);
  for_each_piece(work, yuv, [&](argb* pixels, const argb* words, size_t n) { curve.KeyRow(pixels, words, n, k); });
}

}  // namespace fx

// ---- registration -----------------------------------------------------------------------------------

namespace {

template <bool Soft, bool Yuv>
object* make_keyer() {
  return new (std::nothrow) viff_colour_keyer(Soft, Yuv);
}


bool keyer(const char* name, kfactory factory, bool soft) {
  a_class* c = register_effect_leaf(name, "viff_keyers", factory);
  if (!c) return false;
  if (soft) c->SetText("chart", "show adjuster chart");
  c->SetText("colorpick", "select rectangular color sample for keying");
  c->SetText("colorselect", "select color using color chooser dialog");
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
