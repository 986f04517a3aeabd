// The colour keyers: the hard keyers' windows, the soft keyers' radius and curve, hostile values and the
// same bytes on one thread and on four on their plain effects; the keying chart and the "colorpick" and
// "colorselect" tools through the render harness.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/plain_fixture.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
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

TEST(KeyChart, ALineAtTheRadiusAndOneCurvePointPerColumnBeforeIt) {
  fxtest::made_panel m;
  picture_project pp(64, 48, {"viff_kezrgb"});
  pp.set("ColorTolerance", 0.5);
  ASSERT_NE(pp.render(), nullptr);
  auto* k = dynamic_cast<viff_colour_keyer*>(pp.p.LastEffect());
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->HandleTool(0, m.panel), K_OK);
  dragtool* chart = m.panel->Tool("viff_kezrgb_dragtool_chart");
  ASSERT_NE(chart, nullptr);
  // Each point's own pixel is inverted twice (the line's end, then the dot): on a tall preview every
  // column's line still spans more pixels than that one.
  pixelimage preview;
  fxtest::solid(&preview, 100, 400, 0xFF000000u);
  k->DrawOverlay(&preview, 0, chart);
  int columns = 0, beyond = 0, line = 0;
  for (int x = 0; x < 100; x++) {
    int marked = 0;
    for (int y = 0; y < 400; y++) marked += preview.Row(y)[x] != 0xFF000000u;
    // The point of column 0 is (0, H), below the preview; that of column 49 is the last line's end,
    // inverted twice.
    if (x >= 1 && x < 49) columns += marked > 0;
    if (x == 50) line = marked;
    if (x > 50) beyond += marked;
  }
  EXPECT_EQ(columns, 48);
  EXPECT_EQ(line, 400);  // the whole height
  EXPECT_EQ(beyond, 0);
  // Any other tool: the base's overlay (nothing here).
  pixelimage other;
  fxtest::solid(&other, 100, 60, 0xFF000000u);
  k->DrawOverlay(&other, 0, m.panel->Tool("viff_kezrgb_dragtool_rect_colorpick"));
  pixelimage blank;
  fxtest::solid(&blank, 100, 60, 0xFF000000u);
  EXPECT_EQ(bytes_of(&other), bytes_of(&blank));
  // A hostile tolerance draws within the preview.
  pp.set("ColorTolerance", 1e300);
  draw_key_chart(k, &other, 0);
}

// ---- the tools ----------------------------------------------------------------------------------------

namespace {

// Two colours side by side: left half a, right half b; the picture 64 × 48 fills the drag screen.
void halves(pixelimage* img, argb a, argb b) {
  EXPECT_EQ(img->Allocate(64, 48), VX_OK);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) img->Row(y)[x] = x < 32 ? a : b;
}

}  // namespace

TEST(KeyerTools, ColorpickKeysTheMeanOfTheUnkeyedRectangle) {
  const argb a = 0xFF204060u, b = 0x80A0C0E0u;
  for (const char* effect : {"viff_keyrgb", "viff_kezrgb", "viff_keyyuv", "viff_kezyuv"}) {
    fxtest::made_panel m;
    fxtest::drag_screen screen;
    pixelimage picture;
    halves(&picture, a, b);
    picture_project pp(picture, {effect});
    auto* k = dynamic_cast<viff_colour_keyer*>(pp.p.LastEffect());
    ASSERT_NE(k, nullptr);
    const bool soft = k->Effect().IsSoft(), yuv = k->Effect().IsYuv();
    if (!soft) pp.set("AlphaTolerance", 0.2);
    ASSERT_NE(pp.render(), nullptr);
    ASSERT_EQ(k->HandleTool(0, m.panel), K_OK);
    dragtool* pick = m.panel->Tool(std::string(effect) + "_dragtool_rect_colorpick");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(m.panel->Tool(std::string(effect) + "_dragtool_chart") != nullptr, soft);
    EXPECT_EQ(m.panel->Tool(std::string(effect) + "_dragtool_colorselect"), nullptr);  // no colour chooser here
    // Left half only: the colour a itself.
    screen.drag(pick, 2, 2, 20, 30);
    ASSERT_EQ(k->HandleTool(0, pick), K_OK) << effect;
    const argb want = yuv ? argb_to_ayuv(a) : a;
    const char* v[3] = {yuv ? "WhyValue" : "RedValue", yuv ? "VeeValue" : "GreenValue", yuv ? "YouValue" : "BlueValue"};
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(k->GetValueAt(0, v[i]), part(want, 16 - 8 * i) / 255.0) << effect;
    if (!soft) {
      EXPECT_DOUBLE_EQ(k->GetValueAt(0, "AlphaTolerance"), 1.0) << effect;
    }
    // The key now matches a: after a render the left half is keyed, and a second pick still sees it
    // unkeyed; across both halves the means divide in integers.
    const pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    EXPECT_LT(out->Row(10)[10] >> 24, 8u) << effect;  // a value / 255 × 255 may truncate one step low
    screen.drag(pick, 22, 2, 42, 30);  // 10 columns of a, 10 of b
    ASSERT_EQ(k->HandleTool(0, pick), K_OK) << effect;
    const argb wb = yuv ? argb_to_ayuv(b) : b;
    for (int i = 0; i < 3; i++) {
      const int s = 16 - 8 * i;
      EXPECT_DOUBLE_EQ(k->GetValueAt(0, v[i]), ((part(want, s) + part(wb, s)) / 2) / 255.0) << effect;
    }
    // A click without movement keys nothing.
    const double before = k->GetValueAt(0, v[0]);
    screen.drag(pick, 5, 5, 5, 5);
    EXPECT_EQ(k->HandleTool(0, pick), K_FAIL) << effect;
    EXPECT_EQ(k->GetValueAt(0, v[0]), before) << effect;
  }
}

TEST(KeyerTools, ColorselectKeysTheChosenColourAndACancelChangesNothing) {
  for (const char* effect : {"viff_keyrgb", "viff_kezrgb", "viff_keyyuv", "viff_kezyuv"}) {
    fxtest::chooser_setup s;
    picture_project pp(32, 24, {effect});
    auto* k = dynamic_cast<viff_colour_keyer*>(pp.p.LastEffect());
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->HandleTool(0, s.panel), K_OK);
    dragtool* select = s.panel->Tool(std::string(effect) + "_dragtool_colorselect");
    ASSERT_NE(select, nullptr) << effect;
    s.screen.g->colour_answers = {0xFF336699u};
    EXPECT_EQ(k->HandleTool(0, s.button(select)), K_OK) << effect;
    const bool yuv = k->Effect().IsYuv();
    const argb want = yuv ? argb_to_ayuv(0x00336699u) : 0x00336699u;
    const char* v[3] = {yuv ? "WhyValue" : "RedValue", yuv ? "VeeValue" : "GreenValue", yuv ? "YouValue" : "BlueValue"};
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(k->GetValueAt(0, v[i]), part(want, 16 - 8 * i) / 255.0) << effect;
    EXPECT_EQ(s.panel->refreshes, 1);
    s.screen.g->colour_answers.clear();
    EXPECT_EQ(k->HandleTool(0, s.button(select)), K_FAIL) << effect;
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(k->GetValueAt(0, v[i]), part(want, 16 - 8 * i) / 255.0) << effect;
    EXPECT_EQ(s.panel->refreshes, 1);
    EXPECT_EQ(k->HandleTool(0, nullptr), K_FAIL);
  }
}

TEST(ColourKeyers, TheTablesAgreeWithTheRegisteredVariables) { fxtest::expect_tables_agree_below("viff_pixelfilter"); }

TEST(KeyerTools, TheToolTextsAreTheClasses) {
  fxtest::setup();
  for (const char* effect : {"viff_keyrgb", "viff_kezrgb", "viff_keyyuv", "viff_kezyuv"}) {
    a_class* c = find_class(effect);
    ASSERT_NE(c, nullptr);
    auto text = [&](const char* key) {
      kstring out;
      object* o = c->GetText(key);
      if (o) (void)o->GetMemberString("Text", &out, "");
      return std::string(out.GetText() ? out.GetText() : "");
    };
    EXPECT_EQ(text("colorpick"), "select rectangular color sample for keying");
    EXPECT_EQ(text("colorselect"), "select color using color chooser dialog");
    EXPECT_EQ(text("chart"), std::string(effect).substr(0, 8) == "viff_kez" ? "show adjuster chart" : "") << effect;
  }
}
