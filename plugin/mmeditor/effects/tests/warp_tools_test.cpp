// The drawing tools of the distortions, perspective removal and the pattern effects, driven through the
// stand-in panel and drags on a screen the size of the frame: the tools each asks for, the values a
// drawn circle, line or click keys, and the markers over the preview.
#include <cmath>
#include <numbers>

#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/tests/warp_fixture.h"

namespace {

using fxtest::made_panel;
using fxtest::picture_project;
using warptest::frame_screen;

// A w × h picture with one effect, rendered once, handed the panel; drags map 1:1 onto the frame.
struct tools {
  picture_project pp;
  made_panel m;
  frame_screen screen;
  QX7VideoEffect* effect = nullptr;
  tools(const char* effect_class, int w = 64, int h = 48) : pp(w, h, {effect_class}), screen(w, h) {
    effect = pp.p.LastEffect();
    EXPECT_NE(pp.render(), nullptr);
    EXPECT_EQ(effect->HandleTool(0, m.panel), K_OK);
  }
  dragtool* tool(const std::string& key) { return m.panel->Tool(key); }
  // Draws with the tool and hands it to the effect.
  kresult draw(const std::string& key, int x0, int y0, int x1, int y1) {
    dragtool* t = tool(key);
    EXPECT_NE(t, nullptr) << key;
    if (!t) return K_FAIL;
    screen.drag(t, x0, y0, x1, y1);
    return effect->HandleTool(0, t);
  }
  double at(const char* name) { return effect->GetValueAt(0, name); }
};

const std::vector<std::string> kCropTools = {"QX7VideoEffect_dragtool_noop", "QX7VideoEffect_dragtool_rect_effrect",
                                             "QX7VideoEffect_dragtool_line_effrclk"};

std::vector<std::string> with_crop_tools(std::vector<std::string> own) {
  std::vector<std::string> all = kCropTools;
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

TEST(WarpTools, EachEffectAsksThePanelForItsTools) {
  const struct {
    const char* effect;
    std::vector<std::string> asked;
  } rows[] = {
      {"viff_dist_circ1", with_crop_tools({"viff_dist_circ1_dragtool_circle_circ"})},
      {"viff_dist_circ2", with_crop_tools({"viff_dist_circ2_dragtool_circle_circ"})},
      {"viff_dist_mouth2", with_crop_tools({"viff_dist_mouth2_dragtool_circle_circ"})},
      {"viff_dist_mouth3",
       with_crop_tools({"viff_dist_mouth3_dragtool_line_line", "viff_dist_mouth3_dragtool_line_dist"})},
      {"viff_dist_place1", with_crop_tools({"viff_dist_place1_dragtool_line_line"})},
      {"viff_dist_quad1", with_crop_tools({"viff_dist_quad1_dragtool_line_line"})},
      // No crop variables: the base offers only its no-op tool.
      {"viff_remperspect",
       {"QX7VideoEffect_dragtool_noop", "viff_remperspect_dragtool_lt_set", "viff_remperspect_dragtool_rt_set",
        "viff_remperspect_dragtool_lb_set", "viff_remperspect_dragtool_rb_set"}},
      {"viff_replin", {"QX7VideoEffect_dragtool_noop", "viff_replin_dragtool_line_repe"}},
      {"viff_pattslant",
       with_crop_tools({"viff_pattslant_dragtool_line_vslant", "viff_pattslant_dragtool_line_hslant"})},
      {"viff_pattwave", kCropTools},
      {"viff_pattrepe", with_crop_tools({"viff_pattrepe_dragtool_line_tilt"})},
      {"viff_pattrms", with_crop_tools({"viff_pattrms_dragtool_line_angle"})},
      {"viff_reprec", kCropTools},
      // Without points only the new-point tool.
      {"viff_reppfronts", with_crop_tools({"QX7VideoEffect_dragtool_point_new"})},
  };
  for (const auto& r : rows) {
    tools s(r.effect);
    EXPECT_EQ(s.m.panel->asked, r.asked) << r.effect;
  }
}

TEST(WarpTools, TheCircleToolKeysCentreAndRadiusAndALobesDirection) {
  for (const char* effect : {"viff_dist_circ1", "viff_dist_circ2", "viff_dist_mouth1", "viff_dist_mouth2"}) {
    tools s(effect);
    const std::string circ = std::string(effect) + "_dragtool_circle_circ";
    ASSERT_EQ(s.draw(circ, 20, 15, 23, 11), K_OK) << effect;
    EXPECT_EQ(s.at("VECircCentreX"), 20) << effect;
    EXPECT_EQ(s.at("VECircCentreY"), 15) << effect;
    EXPECT_EQ(s.at("VECircRadius"), 5) << effect;
    // circ2: a lobe along the line, up and to the right at 53.13 degrees.
    if (std::string(effect) == "viff_dist_circ2") {
      EXPECT_NEAR(s.at("circ2_angle"), 53.130102, 1e-6);
    }
    // Without a drag the mapping fails and nothing more is keyed.
    s.tool(circ)->drag_gadget = nullptr;
    EXPECT_EQ(s.effect->HandleTool(0, s.tool(circ)), K_FAIL);
  }
}

TEST(WarpTools, TheLineAndReachToolsKeyThePointsAndTheRadius) {
  for (const char* effect : {"viff_dist_mouth3", "viff_dist_mouth4", "viff_dist_place1", "viff_dist_quad1"}) {
    tools s(effect);
    ASSERT_EQ(s.draw(std::string(effect) + "_dragtool_line_line", 3, 4, 50, 40), K_OK);
    EXPECT_EQ(s.at("VEPoint0X"), 3);
    EXPECT_EQ(s.at("VEPoint0Y"), 4);
    EXPECT_EQ(s.at("VEPoint1X"), 50);
    EXPECT_EQ(s.at("VEPoint1Y"), 40);
  }
  tools s("viff_dist_mouth3");
  ASSERT_EQ(s.draw("viff_dist_mouth3_dragtool_line_dist", 10, 10, 16, 18), K_OK);
  EXPECT_EQ(s.at("VECircRadius"), 10);
  EXPECT_EQ(s.at("VEPoint0X"), 0);  // the reach keys nothing else
}

TEST(WarpTools, ACornerClickPlacesItsCorner) {
  tools s("viff_remperspect", 640, 480);
  ASSERT_EQ(s.draw("viff_remperspect_dragtool_rb_set", 320, 240, 320, 240), K_OK);
  EXPECT_EQ(s.at("remperspect_rb_x"), 320);
  EXPECT_EQ(s.at("remperspect_rb_y"), 240);
  EXPECT_TRUE(s.effect->HasKeyAt(0, "remperspect_rb_x"));
  // A drag places the corner at the line's middle; the other corners keep their values.
  ASSERT_EQ(s.draw("viff_remperspect_dragtool_lt_set", 10, 20, 31, 40), K_OK);
  EXPECT_EQ(s.at("remperspect_lt_x"), 20);
  EXPECT_EQ(s.at("remperspect_lt_y"), 30);
  EXPECT_EQ(s.at("remperspect_rt_x"), 100);
  // Another drag tool changes nothing.
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_noop", 5, 5, 5, 5), K_OK);
  EXPECT_EQ(s.at("remperspect_lt_x"), 20);
  EXPECT_FALSE(s.effect->HasKeyAt(0, "remperspect_lb_x"));
}

TEST(WarpTools, TheSlantLinesKeyTheSlants) {
  const struct {
    const char* tool;
    int x0, y0, x1, y1;
    const char* variable;
    double value;
  } rows[] = {
      {"vslant", 100, 0, 200, 100, "pattslant_vert", -200},
      {"vslant", 10, 50, 150, 50, "pattslant_vert", 0},  // horizontal: no slant
      {"hslant", 0, 50, 100, 30, "pattslant_hori", 20},
      {"hslant", 40, 10, 40, 90, "pattslant_hori", 0},  // vertical: no slant
  };
  for (const auto& r : rows) {
    // On a 200 × 100 effect.
    picture_project pp(200, 100, {"viff_pattslant"});
    made_panel m;
    frame_screen screen(200, 100);
    QX7VideoEffect* e = pp.p.LastEffect();
    ASSERT_NE(pp.render(), nullptr);
    ASSERT_EQ(e->HandleTool(0, m.panel), K_OK);
    dragtool* t = m.panel->Tool(std::string("viff_pattslant_dragtool_line_") + r.tool);
    ASSERT_NE(t, nullptr);
    screen.drag(t, r.x0, r.y0, r.x1, r.y1);
    ASSERT_EQ(e->HandleTool(0, t), K_OK);
    EXPECT_NEAR(e->GetValueAt(0, r.variable), r.value, 1e-9) << r.tool << " " << r.x1 << "," << r.y1;
    EXPECT_TRUE(e->HasKeyAt(0, r.variable));
  }
}

TEST(WarpTools, TheRepeatAngleAndTiltLines) {
  {
    tools s("viff_replin");
    ASSERT_EQ(s.draw("viff_replin_dragtool_line_repe", 10, 10, 13, 14), K_OK);
    EXPECT_NEAR(s.at("replin_angle"), 53.130102, 1e-6);
    EXPECT_EQ(s.at("replin_distance"), 5);
    // A click has no direction: nothing is keyed; without a drag the result is still done.
    ASSERT_EQ(s.draw("viff_replin_dragtool_line_repe", 30, 30, 30, 30), K_OK);
    EXPECT_EQ(s.at("replin_distance"), 5);
    s.tool("viff_replin_dragtool_line_repe")->drag_gadget = nullptr;
    EXPECT_EQ(s.effect->HandleTool(0, s.tool("viff_replin_dragtool_line_repe")), K_OK);
  }
  {
    tools s("viff_pattrms");
    ASSERT_EQ(s.draw("viff_pattrms_dragtool_line_angle", 10, 10, 10, 30), K_OK);
    EXPECT_NEAR(s.at("qx7_RotationAngle"), -90, 1e-9);
  }
  {
    // The tilt has no variable of its effect to go to, and makes none.
    tools s("viff_pattrepe");
    ASSERT_EQ(s.draw("viff_pattrepe_dragtool_line_tilt", 10, 10, 12, 30), K_OK);
    EXPECT_EQ(s.effect->FindTimedProperty("qx7_RotationAngle"), nullptr);
    for (const char* name : {"pattrepe_left", "pattrepe_top", "pattrepe_right", "pattrepe_bottom"})
      EXPECT_FALSE(s.effect->HasKeyAt(0, name)) << name;
  }
}

TEST(WarpTools, PointRepeatersUseThePointToolsWithDepth) {
  tools s("viff_reppfronts");
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_point_new", 20, 12, 20, 12), K_OK);
  ASSERT_EQ(s.effect->HandleTool(0, s.m.panel), K_OK);  // handed over again: now with a point
  ASSERT_NE(s.effect->point_depth_tool, nullptr);
  // A depth line twice the frame's width: the copy at scale 2.
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_line_point_depth", 20, 12, 20 + 128, 12), K_OK);
  QX7EAPoint** items = nullptr;
  ASSERT_EQ(s.effect->ListPoints(0, &items, nullptr), 1);
  EXPECT_EQ(items[0]->RealPoint().x, 20);
  EXPECT_DOUBLE_EQ(items[0]->RealPoint().z, -64 * get_depth_view_distance(0) / 2);
}

// The pixels of a grey preview that an overlay changed.
int changed(const pixelimage& preview) {
  int n = 0;
  for (int y = 0; y < preview.height; y++)
    for (int x = 0; x < preview.width; x++) n += preview.Row(y)[x] != 0xFF808080u;
  return n;
}

TEST(WarpTools, MarkersShowWhileTheEffectsToolIsChosen) {
  const struct {
    const char* effect;
    const char* tool;
    int x, y;  // a pixel of the marker on a preview twice the effect's size
  } rows[] = {
      {"viff_dist_circ1", "viff_dist_circ1_dragtool_circle_circ", 40 + 20, 30},   // circle (20, 15) r 10
      {"viff_dist_mouth1", "viff_dist_mouth1_dragtool_circle_circ", 40 + 20, 30},
      {"viff_dist_mouth3", "viff_dist_mouth3_dragtool_line_line", 20, 10},        // line (4, 5) to (40, 5)
      {"viff_dist_place1", "viff_dist_place1_dragtool_line_line", 20, 10},
      {"viff_remperspect", "viff_remperspect_dragtool_rb_set", 8, 0},  // the top-left corner's cross at (0, 0)
  };
  for (const auto& r : rows) {
    tools s(r.effect);
    for (const auto& [name, v] : {std::pair{"VECircCentreX", 20.0}, {"VECircCentreY", 15.0}, {"VECircRadius", 10.0},
                                  {"VEPoint0X", 4.0}, {"VEPoint0Y", 5.0}, {"VEPoint1X", 40.0}, {"VEPoint1Y", 5.0},
                                  {"VEEnlargeFactor", 1.5}})
      if (s.effect->FindTimedProperty(name)) s.pp.set(name, v);
    pixelimage preview;
    ASSERT_EQ(preview.Allocate(128, 96), VX_OK);
    const argb grey = 0xFF808080u;
    preview.Fill(&grey);
    s.effect->DrawOverlay(&preview, 0, s.effect->noop_tool);  // another tool: nothing
    EXPECT_EQ(changed(preview), 0) << r.effect;
    s.effect->DrawOverlay(&preview, 0, s.tool(r.tool));
    EXPECT_NE(preview.Row(r.y)[r.x], grey) << r.effect;
  }
  // A point repeater marks its repeat centre (the middle of the frame here).
  tools s("viff_reppoints");
  pixelimage preview;
  ASSERT_EQ(preview.Allocate(128, 96), VX_OK);
  const argb grey = 0xFF808080u;
  preview.Fill(&grey);
  s.effect->DrawOverlay(&preview, 0, s.effect->point_new_tool);
  EXPECT_NE(preview.Row(48)[64 + 8], grey);
  EXPECT_NE(preview.Row(48 - 8)[64], grey);
}

}  // namespace
