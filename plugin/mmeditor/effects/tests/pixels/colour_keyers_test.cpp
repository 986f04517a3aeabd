// The colour keyers on their plain effects: the hard keyers' windows, the soft keyers' radius and curve,
// hostile values and the same bytes on one thread and on four.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::plain_project;
using fxtest::values;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

int part(argb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Every pixel of a rendered pattern against a rule of its input pixel: the count of misses. The
// pattern's colours are pulled towards dark so that a default key finds some.
template <class Rule>
int misses(const char* effect, const values& v, Rule rule, uint32_t mask = 0xFFFFFFFFu) {
  pixelimage img;
  EXPECT_EQ(img.Allocate(96, 64), VX_OK);
  fxtest::fill_pattern(&img, 11);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 96; x++) img.Row(y)[x] &= mask;
  plain_project pp(img, {effect});
  for (const auto& [name, value] : v) pp.set(name, value);
  const pixelimage* out = pp.render();
  if (!out) return -1;
  int wrong = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 96; x++) wrong += out->Row(y)[x] != rule(img.Row(y)[x]);
  return wrong;
}

argb keyed_if(argb c, bool inside) { return inside ? c & 0x00FFFFFFu : c; }

}  // namespace

TEST(HardKeyers, TheWindowsAtTheirDefaultsAndAnExactAlphaWindow) {
  // RGB at its defaults: R, G and B at most 25, any alpha (0.5 ± 1).
  EXPECT_EQ(misses("viff_keyrgb", {},
                   [](argb c) { return keyed_if(c, part(c, 16) <= 25 && part(c, 8) <= 25 && part(c, 0) <= 25); },
                   0xFF1F1F1Fu),
            0);
  // YUV with an alpha window of 127 only: of the pixels inside the Y, U and V windows only those of
  // alpha 127 (0.5 × 255 truncated at both bounds).
  const values yuv = {{"AlphaTolerance", 0}, {"WhyTolerance", 0.5}, {"YouTolerance", 0.5}, {"VeeTolerance", 0.5}};
  int keyed = 0;
  EXPECT_EQ(misses("viff_keyyuv", yuv,
                   [&](argb c) {
                     const ayuv w = argb_to_ayuv(c);
                     const bool inside = part(w, 16) <= 255 && part(c, 24) == 127;
                     keyed += inside;
                     return keyed_if(c, inside);
                   },
                   0x7FFFFFFFu),  // alphas 0..127: one pixel in 128 of the pattern has 127
            0);
  EXPECT_GT(keyed, 0);
  // A narrow YUV window around mid grey, every alpha.
  const values grey = {{"AlphaTolerance", 1}};
  EXPECT_EQ(misses("viff_keyyuv", grey,
                   [](argb c) {
                     const ayuv w = argb_to_ayuv(c);
                     // Y 0.5 ± 0.2, U and V 0.5 ± 0.1, each bound truncated.
                     auto in = [](int v, double tol) {
                       return v >= static_cast<int>((0.5 - tol) * 255) && v <= static_cast<int>((0.5 + tol) * 255);
                     };
                     const bool inside = in(part(w, 16), 0.2) && in(part(w, 0), 0.1) && in(part(w, 8), 0.1);
                     return keyed_if(c, inside);
                   }),
            0);
}

TEST(SoftKeyers, ASmallRadiusChangesNothingAndPowersOfOneGiveALinearRamp) {
  for (const char* effect : {"viff_kezrgb", "viff_kezyuv"}) {
    for (double tolerance : {0.0, 0.002})
      EXPECT_EQ(misses(effect, {{"ColorTolerance", tolerance}}, [](argb c) { return c; }), 0) << effect;
    // All channel tolerances 1: every distance 0, the whole frame transparent.
    const char* tol[3] = {"RedTolerance", "GreenTolerance", "BlueTolerance"};
    if (std::string(effect) == "viff_kezyuv") {
      tol[0] = "WhyTolerance";
      tol[1] = "YouTolerance";
      tol[2] = "VeeTolerance";
    }
    EXPECT_EQ(misses(effect, {{tol[0], 1}, {tol[1], 1}, {tol[2], 1}}, [](argb c) { return c & 0x00FFFFFFu; }), 0)
        << effect;
  }
  // Linear: alpha trunc(255 d / ρ) inside, 255 beyond (a transparent pixel too), 0 at the key itself.
  const double rho = std::sqrt(196608.0) * 0.3;
  int inside = 0, beyond = 0, off = 0;
  pixelimage img;
  ASSERT_EQ(img.Allocate(96, 64), VX_OK);
  fxtest::fill_pattern(&img, 4);
  img.Row(0)[0] = 0x00336699u;  // the key colour, transparent
  plain_project pp(img, {"viff_kezrgb"});
  pp.set("RedValue", (0x33 + 0.5) / 255);
  pp.set("GreenValue", (0x66 + 0.5) / 255);
  pp.set("BlueValue", (0x99 + 0.5) / 255);
  for (const char* t : {"RedTolerance", "GreenTolerance", "BlueTolerance"}) pp.set(t, 0);
  const pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Row(0)[0], 0x00336699u);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 96; x++) {
      const argb c = img.Row(y)[x], o = out->Row(y)[x];
      EXPECT_EQ(o & 0xFFFFFF, c & 0xFFFFFF);
      const double d = std::hypot(part(c, 16) - 0x33, part(c, 8) - 0x66, part(c, 0) - 0x99);
      if (d >= rho) {
        beyond++;
        off += part(o, 24) != 255;
      } else {
        inside++;
        // The curve divides by (d + (ρ − d)), which may lie a last place off ρ.
        off += std::abs(part(o, 24) - static_cast<int>(255 * d / rho)) > 1;
      }
    }
  EXPECT_EQ(off, 0);
  EXPECT_GT(inside, 10);
  EXPECT_GT(beyond, 10);
}

TEST(ColourKeyers, HostileValuesRenderAndLeaveEveryColour) {
  const char* names[] = {"RedValue",      "WhyValue",       "RedTolerance", "WhyTolerance", "GreenTolerance",
                         "AlphaTolerance", "ColorTolerance", "qx7_powadj_1", "qx7_powadj_2", "AlphaValue"};
  for (const char* effect : {"viff_keyrgb", "viff_keyyuv", "viff_kezrgb", "viff_kezyuv"}) {
    for (double v : {kNaN, kInf, -kInf, 1e300, -1e300, 0.0}) {
      plain_project pp(48, 32, {effect});
      for (const char* name : names)
        if (fxtest::plain_of(effect)->Has(name)) pp.set(name, v);
      const pixelimage* out = pp.render();
      ASSERT_NE(out, nullptr) << effect << " " << v;
      int changed = 0;
      for (int y = 0; y < 32; y++)
        for (int x = 0; x < 48; x++) changed += (out->Row(y)[x] & 0xFFFFFF) != (pp.picture.Row(y)[x] & 0xFFFFFF);
      EXPECT_EQ(changed, 0) << effect << " " << v;
    }
  }
}

TEST(ColourKeyers, TheSameBytesOnOneThreadAndOnFour) {
  for (const char* name : {"viff_keyrgb", "viff_keyyuv", "viff_kezrgb", "viff_kezyuv"}) {
    std::string got[2];
    for (int i = 0; i < 2; i++) {
      plain_project pp(640, 480, {name}, 9);
      if (fxtest::plain_of(name)->Has("qx7_powadj_1")) {
        pp.set("qx7_powadj_1", 2.5);
        pp.set("qx7_powadj_2", 0.7);
      } else {
        pp.set(fxtest::plain_of(name)->Has("RedTolerance") ? "RedTolerance" : "WhyTolerance", 0.5);
      }
      renderbands::SetThreads(i == 0 ? 1 : 4);
      const pixelimage* out = pp.render();
      renderbands::SetThreads(0);
      ASSERT_NE(out, nullptr) << name;
      got[i] = bytes_of(out);
    }
    EXPECT_EQ(got[0], got[1]) << name;
  }
}

// ---- the chart ----------------------------------------------------------------------------------------

