// The colour keyers through the render harness: the keying chart, the "colorpick" and "colorselect"
// tools, their texts and the tables against the registered variables (their pixels on the plain effects
// are in pixels/).
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_keyers.h"
#include "plugin/mmeditor/panels/effect_tools_families.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "sos/vekpix/colourspace.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;

int part(argb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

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
      if (o) o->GetMemberString("Text", &out, "");
      return std::string(out.GetText() ? out.GetText() : "");
    };
    EXPECT_EQ(text("colorpick"), "select rectangular color sample for keying");
    EXPECT_EQ(text("colorselect"), "select color using color chooser dialog");
    EXPECT_EQ(text("chart"), std::string(effect).substr(0, 8) == "viff_kez" ? "show adjuster chart" : "") << effect;
  }
}

