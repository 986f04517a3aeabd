// The colour adjusters' tools through the render harness, and their tables against the registered
// variables (their pixels on the plain effects are in pixels/).
#include <vector>

#include "plugin/mmeditor/effects/pixelfilter/i_viff_coladj.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::picture_project;
using fxtest::setup;

TEST(ColourTools, TheTintKeysRedGreenAndBlueAndLeavesItsWeight) {
  fxtest::chooser_setup s;
  picture_project pp(32, 24, {"viff_tintrgb"});
  auto* tint = dynamic_cast<viff_tintrgb*>(pp.p.LastEffect());
  ASSERT_NE(tint, nullptr);
  pp.set("AlphaValue", 0.25);
  pp.set("RedValue", 0.2);
  ASSERT_EQ(tint->HandleTool(0, s.panel), K_OK);
  ASSERT_NE(tint->own_tools[0], nullptr);
  EXPECT_EQ(s.panel->Tool("viff_tintrgb_dragtool_colorselect"), tint->own_tools[0]);
  s.screen.g->colour_answers = {0xFF336699u};
  EXPECT_EQ(tint->HandleTool(0, s.button(tint->own_tools[0])), K_OK);
  EXPECT_DOUBLE_EQ(tint->GetValueAt(0, "RedValue"), 0x33 / 255.0);
  EXPECT_DOUBLE_EQ(tint->GetValueAt(0, "GreenValue"), 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(tint->GetValueAt(0, "BlueValue"), 0x99 / 255.0);
  EXPECT_DOUBLE_EQ(tint->GetValueAt(0, "AlphaValue"), 0.25);
  EXPECT_EQ(s.panel->refreshes, 1);
  // A cancel changes nothing and answers 1.
  s.screen.g->colour_answers.clear();
  EXPECT_EQ(tint->HandleTool(0, s.button(tint->own_tools[0])), K_FAIL);
  EXPECT_DOUBLE_EQ(tint->GetValueAt(0, "RedValue"), 0x33 / 255.0);
  EXPECT_EQ(s.panel->refreshes, 1);
  // Not a tool of the tint's: the base's answer.
  EXPECT_EQ(tint->HandleTool(0, nullptr), K_FAIL);
  EXPECT_EQ(tint->HandleTool(0, s.button(s.panel->Tool("QX7VideoEffect_dragtool_noop"))), K_FAIL);
}

TEST(ColourTools, TheGradientKeysOpaqueColoursAndAnswersZeroOnACancel) {
  fxtest::chooser_setup s;
  picture_project pp(32, 24, {"viff_a2rgbgrad"});
  auto* grad = dynamic_cast<viff_a2rgbgrad*>(pp.p.LastEffect());
  ASSERT_NE(grad, nullptr);
  ASSERT_EQ(grad->HandleTool(0, s.panel), K_OK);
  ASSERT_TRUE(grad->own_tools[0] && grad->own_tools[1]);
  EXPECT_NE(grad->own_tools[0], grad->own_tools[1]);
  // The chooser hands back the alpha it was given (0 here); the key is 1 all the same.
  s.screen.g->colour_answers = {0x00102030u, 0x80C0D0E0u};
  EXPECT_EQ(grad->HandleTool(0, s.button(grad->own_tools[0])), K_OK);
  EXPECT_EQ(grad->HandleTool(0, s.button(grad->own_tools[1])), K_OK);
  argb from = 0, to = 0;
  grad->GetColourAt(&from, "from", 0);
  grad->GetColourAt(&to, "to", 0);
  EXPECT_EQ(from, 0xFF102030u);
  EXPECT_EQ(to, 0xFFC0D0E0u);
  EXPECT_EQ(grad->GetValueAt(0, "RGBA_from_alpha"), 1.0);
  EXPECT_EQ(s.panel->refreshes, 2);
  // A cancel: 0, nothing keyed, nothing refreshed.
  EXPECT_EQ(grad->HandleTool(0, s.button(grad->own_tools[0])), K_OK);
  grad->GetColourAt(&from, "from", 0);
  EXPECT_EQ(from, 0xFF102030u);
  EXPECT_EQ(s.panel->refreshes, 2);
}

TEST(ColourTools, NoColourToolWithoutAChooser) {
  // A panel on no screen, and a panel on the plain gui (which has no chooser).
  fxtest::setup();
  fxtest::made_panel loose;
  a_ref plain_ref(A_REF_HERE);
  ASSERT_EQ(plain_ref.Construct("gui", "plain", 0, A_REF_HERE), K_OK);
  auto* plain = dynamic_cast<gui*>(plain_ref.member);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->HasColourChooser());
  fxtest::made_panel on_plain;
  ASSERT_EQ(plain->SetApplication(on_plain.panel), K_OK);
  ASSERT_EQ(on_plain.panel->GetGui(), plain);
  for (fxtest::t_panel* panel : {loose.panel, on_plain.panel}) {
    picture_project pp(32, 24, {"viff_tintrgb"});
    picture_project grad(32, 24, {"viff_a2rgbgrad"});
    EXPECT_EQ(pp.p.LastEffect()->HandleTool(0, panel), K_OK);
    EXPECT_EQ(grad.p.LastEffect()->HandleTool(0, panel), K_OK);
    EXPECT_EQ(dynamic_cast<viff_tintrgb*>(pp.p.LastEffect())->own_tools[0], nullptr);
    EXPECT_EQ(dynamic_cast<viff_a2rgbgrad*>(grad.p.LastEffect())->own_tools[0], nullptr);
    for (const std::string& asked : panel->asked) EXPECT_EQ(asked.find("color"), std::string::npos) << asked;
  }
}

TEST(ColourTools, TheOffsetAdjustersAlwaysTakeThePanel) {
  fxtest::made_panel m;
  for (const char* e : {"viff_adjrgb", "viff_adjyuv"}) {
    picture_project pp(32, 24, {e});
    QX7VideoEffect* effect = pp.p.LastEffect();
    EXPECT_EQ(effect->HandleTool(0, m.panel), K_OK) << e;
    EXPECT_EQ(effect->HandleTool(0, nullptr), K_FAIL) << e;
    EXPECT_EQ(effect->HandleTool(0, pp.p.Clip()), K_FAIL) << e;
  }
  // The panel shows each adjuster's variables after the crop, in their order.
  EXPECT_EQ(std::vector<std::string>(m.panel->shown.end() - 4, m.panel->shown.end()),
            (std::vector<std::string>{"WhyAdjust", "YouAdjust", "VeeAdjust", "AlphaAdjust"}));
}

TEST(ColourAdjusters, TheTablesAgreeWithTheRegisteredVariables) {
  fxtest::expect_tables_agree_below("viff_coloradjusters");
  fxtest::expect_table_agrees("viff_a2rgbgrad");
}

}  // namespace
