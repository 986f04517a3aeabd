// The drawing tools of the video effects, driven through a stand-in panel and drags scripted on a test
// screen: the hand-over, the crop tools, the point list, the angle and line tools, the overlays, and the
// render lock a tool holds while it reads the rendered frame.
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "plugin/mmeditor/effects/base/i_qx7effectargument.h"
#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::drag_screen;
using fxtest::made_panel;
using fxtest::picture_project;
using fxtest::setup;

// An effect that offers the depth tool.
class t_depth_effect : public plain_video_effect {
 public:
  bool UsesPointDepth() override { return true; }
};

void register_depth_effect() {
  setup();
  if (!find_class("t_depth_effect")) {
    ASSERT_NE(
        register_class("t_depth_effect", "viff_bmfilter", [] { return static_cast<object*>(new t_depth_effect()); }),
        nullptr);
  }
}

// A 64 × 48 picture with one effect, rendered once, handed the panel.
struct tool_setup {
  picture_project pp;
  made_panel m;
  drag_screen screen;
  QX7VideoEffect* effect = nullptr;
  explicit tool_setup(const char* effect_class) : pp(64, 48, {effect_class}) {
    effect = pp.p.LastEffect();
    EXPECT_NE(pp.render(), nullptr);
    EXPECT_EQ(effect->HandleTool(0, m.panel), K_OK);
  }
  double at(const char* name) { return effect->GetValueAt(0, name); }
  void crop(double l, double t, double r, double b) {
    pp.set("qx7_SourceCropLeft", l);
    pp.set("qx7_SourceCropTop", t);
    pp.set("qx7_SourceCropRight", r);
    pp.set("qx7_SourceCropBottom", b);
  }
};

TEST(VideoEffectTools, TheHandOverAddsTheBaseToolsOnceAndShowsTheVariables) {
  tool_setup s("viff_negrgb");
  const std::vector<std::string> asked = {"QX7VideoEffect_dragtool_noop", "QX7VideoEffect_dragtool_rect_effrect",
                                          "QX7VideoEffect_dragtool_line_effrclk"};
  EXPECT_EQ(s.m.panel->asked, asked);
  EXPECT_EQ(s.m.panel->shown.size(), 4u);
  EXPECT_EQ(s.effect->GetToolPanel(), s.m.panel);
  EXPECT_EQ(s.effect->crop_rect_tool, s.m.panel->Tool(asked[1]));
  // Again: the same tools, and the effect keeps its panel.
  dragtool* before = s.effect->crop_move_tool;
  EXPECT_EQ(s.effect->HandleTool(0, s.m.panel), K_OK);
  EXPECT_EQ(s.effect->crop_move_tool, before);
  EXPECT_EQ(s.m.panel->tools.size(), 3u);
  // Tools it does not know, and no tool.
  EXPECT_EQ(s.effect->HandleTool(0, nullptr), K_FAIL);
  EXPECT_EQ(s.effect->HandleTool(0, s.pp.p.Clip()), K_FAIL);
  // Turning the tools off selects the no-op tool.
  s.effect->ReselectDragTool();
  EXPECT_EQ(s.m.panel->selected, s.effect->noop_tool);
  s.effect->RefreshToolPanel();
  EXPECT_EQ(s.m.panel->refreshes, 1);
}

TEST(VideoEffectTools, AnOvalEffectGetsTheOvalToolAndAnEffectWithoutCropOnlyTheNoOp) {
  picture_project pp(64, 48, {"viff_negrgb"});
  made_panel m;
  pp.p.LastEffect()->SetOvalOutline(true);
  ASSERT_EQ(pp.p.LastEffect()->HandleTool(0, m.panel), K_OK);
  EXPECT_EQ(m.panel->asked,
            (std::vector<std::string>{"QX7VideoEffect_dragtool_noop", "QX7VideoEffect_dragtool_oval_effoval"}));
  picture_project grad(64, 48, {"viff_alphagrad"});
  made_panel m2;
  ASSERT_EQ(grad.p.LastEffect()->HandleTool(0, m2.panel), K_OK);
  EXPECT_EQ(m2.panel->asked,
            (std::vector<std::string>{"QX7VideoEffect_dragtool_noop", "viff_alphagrad_dragtool_line_line"}));
  EXPECT_EQ(m2.panel->shown, (std::vector<std::string>{"VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y"}));
}

TEST(VideoEffectTools, TheCropRectangleToolKeysTheFourCrops) {
  const struct {
    int x0, y0, x1, y1;
    kresult result;
    double left, top, right, bottom;
  } rows[] = {
      {4, 6, 20, 30, K_OK, 4, 6, 44, 18},    {20, 30, 4, 6, K_OK, 4, 6, 44, 18},  // drawn the other way round
      {-10, -5, 10, 12, K_OK, 0, 0, 54, 36},                                      // cut to the frame
      {9, 9, 9, 9, K_FAIL, 0, 0, 0, 0},      // a click covers no pixel: nothing keyed
      {70, 10, 90, 20, K_FAIL, 0, 0, 0, 0},  // outside the frame
  };
  for (const auto& r : rows) {
    tool_setup s("viff_negrgb");
    s.screen.drag(s.effect->crop_rect_tool, r.x0, r.y0, r.x1, r.y1);
    EXPECT_EQ(s.effect->HandleTool(0, s.effect->crop_rect_tool), r.result) << r.x0 << "," << r.y0;
    EXPECT_EQ(s.at("qx7_SourceCropLeft"), r.left) << r.x0 << "," << r.y0;
    EXPECT_EQ(s.at("qx7_SourceCropTop"), r.top);
    EXPECT_EQ(s.at("qx7_SourceCropRight"), r.right);
    EXPECT_EQ(s.at("qx7_SourceCropBottom"), r.bottom);
  }
}

TEST(VideoEffectTools, TheCropMoveStopsAtTheFramesEdge) {
  const struct {
    int dx, dy;
    double left, top, right, bottom;
  } rows[] = {
      {3, 2, 13, 7, 17, 6},       // inside: moved along the line
      {30, -10, 30, 0, 0, 13},    // right and up beyond the edges: stops at them
      {-100, 100, 0, 13, 30, 0},  // left and down beyond
      {0, 0, 10, 5, 20, 8},       // no move
  };
  for (const auto& r : rows) {
    tool_setup s("viff_negrgb");
    s.crop(10, 5, 20, 8);
    s.screen.drag(s.effect->crop_move_tool, 30, 20, 30 + r.dx, 20 + r.dy);
    ASSERT_EQ(s.effect->HandleTool(0, s.effect->crop_move_tool), K_OK);
    EXPECT_EQ(s.at("qx7_SourceCropLeft"), r.left) << r.dx << "," << r.dy;
    EXPECT_EQ(s.at("qx7_SourceCropTop"), r.top) << r.dx << "," << r.dy;
    EXPECT_EQ(s.at("qx7_SourceCropRight"), r.right) << r.dx << "," << r.dy;
    EXPECT_EQ(s.at("qx7_SourceCropBottom"), r.bottom) << r.dx << "," << r.dy;
  }
}

TEST(VideoEffectTools, ACropToolWithoutARenderedFrameChangesNothing) {
  picture_project pp(64, 48, {"viff_negrgb"});
  made_panel m;
  drag_screen screen;
  QX7VideoEffect* e = pp.p.LastEffect();
  ASSERT_EQ(e->HandleTool(0, m.panel), K_OK);
  screen.drag(e->crop_rect_tool, 4, 6, 20, 30);
  EXPECT_EQ(e->HandleTool(0, e->crop_rect_tool), K_OK);
  EXPECT_FALSE(e->HasKeyAt(0, "qx7_SourceCropLeft"));
}

TEST(VideoEffectTools, ToolsReadTheFrameUnderTheRenderLock) {
  tool_setup s("viff_negrgb");
  s.screen.drag(s.effect->crop_rect_tool, 4, 6, 20, 30);
  std::promise<void> locked, release;
  std::thread holder([&] {
    scopedlock hold(&s.m.panel->render_lock);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  auto keyed = std::async(std::launch::async, [&] { return s.effect->HandleTool(0, s.effect->crop_rect_tool); });
  // The tool waits while a render holds the lock.
  EXPECT_EQ(keyed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(s.effect->HasKeyAt(0, "qx7_SourceCropLeft"));
  release.set_value();
  EXPECT_EQ(keyed.get(), K_OK);
  holder.join();
  EXPECT_EQ(s.at("qx7_SourceCropLeft"), 4);
}

// Points A (5, 5), B (30, 5), C (30, 40) made with the point_new tool.
struct point_setup : tool_setup {
  explicit point_setup(const char* effect_class = "viff_negrgb") : tool_setup(effect_class) {
    EXPECT_EQ(effect->OnPointTool(0, m.panel, 0), K_OK);
    for (const auto& p : {std::pair{5, 5}, std::pair{30, 5}, std::pair{30, 40}}) {
      screen.drag(effect->point_new_tool, p.first, p.second, p.first, p.second);
      EXPECT_EQ(effect->OnPointTool(0, effect->point_new_tool, 0), K_OK);
    }
    EXPECT_EQ(effect->OnPointTool(0, m.panel, 0), K_OK);  // now with points: every point tool
  }
  std::string listed() {
    QX7EAPoint** items = nullptr;
    const int32_t n = effect->ListPoints(0, &items, nullptr);
    std::string s;
    for (int32_t i = 0; i < n; i++)
      s += (i ? " " : "") + std::to_string(items[i]->IntPoint().x) + "," + std::to_string(items[i]->IntPoint().y);
    return s;
  }
  kresult click(dragtool* tool, int x, int y) {
    screen.drag(tool, x, y, x, y);
    return effect->OnPointTool(0, tool, 0);
  }
};

TEST(VideoEffectTools, NewPointsGoAtTheMidpointOfTheLine) {
  tool_setup s("viff_negrgb");
  ASSERT_EQ(s.effect->OnPointTool(0, s.m.panel, 0), K_OK);
  EXPECT_NE(s.effect->point_new_tool, nullptr);
  EXPECT_EQ(s.effect->point_select_tool, nullptr);  // no point yet
  s.screen.drag(s.effect->point_new_tool, 10, 10, 13, 15);
  ASSERT_EQ(s.effect->OnPointTool(0, s.effect->point_new_tool, 0), K_OK);
  QX7EAPoint** items = nullptr;
  bool keyed = false;
  ASSERT_EQ(s.effect->ListPoints(0, &items, &keyed), 1);
  EXPECT_EQ(items[0]->IntPoint().x, 11);
  EXPECT_EQ(items[0]->IntPoint().y, 12);
  EXPECT_EQ(items[0]->RealPoint().z, 0);
  EXPECT_TRUE(keyed);
  EXPECT_FALSE((s.effect->ListPoints(500000, &items, &keyed), keyed));
}

TEST(VideoEffectTools, SelectingRotatesTheListMoveAndDeleteTakeTheNearest) {
  point_setup s;
  ASSERT_NE(s.effect->point_select_tool, nullptr);
  EXPECT_EQ(s.effect->point_depth_tool, nullptr);  // the effect does not use depth
  EXPECT_EQ(s.listed(), "5,5 30,5 30,40");
  ASSERT_EQ(s.click(s.effect->point_select_tool, 29, 6), K_OK);
  EXPECT_EQ(s.listed(), "30,40 5,5 30,5");  // (third, first, second): the chosen one last
  // Move keys the nearest point at the click and keeps its depth.
  s.effect->ListPoints(0, nullptr, nullptr);
  ASSERT_EQ(s.click(s.effect->point_move_tool, 40, 36), K_OK);
  EXPECT_EQ(s.listed(), "40,36 5,5 30,5");
  ASSERT_EQ(s.click(s.effect->point_delete_tool, 6, 6), K_OK);
  EXPECT_EQ(s.listed(), "40,36 30,5");
}

TEST(VideoEffectTools, OnEqualDistancesTheEarlierPointIsTaken) {
  point_setup s;
  ASSERT_EQ(s.click(s.effect->point_move_tool, 30, 22), K_OK);  // 17 from B and 18 from C: B moves
  EXPECT_EQ(s.listed(), "5,5 30,22 30,40");
  ASSERT_EQ(s.click(s.effect->point_delete_tool, 30, 31), K_OK);  // 9 from both: the earlier goes
  EXPECT_EQ(s.listed(), "5,5 30,40");
}

TEST(VideoEffectTools, TheDepthLineKeysTheNearestPointsDepth) {
  register_depth_effect();
  const struct {
    int length;
    double depth;
  } rows[] = {{64, 0}, {128, -(4.0 * 64 / 2)}, {32, 0.5 * (4.0 * 64 / 2)}};
  for (const auto& r : rows) {
    point_setup s("t_depth_effect");
    ASSERT_NE(s.effect->point_depth_tool, nullptr);
    s.screen.drag(s.effect->point_depth_tool, 31, 39, 31, 39 - r.length);  // starts next to C
    ASSERT_EQ(s.effect->OnPointTool(0, s.effect->point_depth_tool, 0), K_OK);
    QX7EAPoint** items = nullptr;
    ASSERT_EQ(s.effect->ListPoints(0, &items, nullptr), 3);
    EXPECT_DOUBLE_EQ(items[2]->RealPoint().z, r.depth) << r.length;
    EXPECT_EQ(items[0]->RealPoint().z, 0);
  }
}

TEST(VideoEffectTools, AngleToolsKeyTheDirectionOfTheLineAndNothingForAPoint) {
  const struct {
    const char* effect;
    int dx, dy;
    bool keyed;
    double degrees;
  } rows[] = {
      {"viff_effrms", 20, 0, true, 0},    {"viff_effrms", 0, 10, true, -90}, {"viff_rotfwd", -10, 0, true, -180},
      {"viff_rotfwd", 10, -10, true, 45}, {"viff_effrms", 0, 0, false, 0},
  };
  for (const auto& r : rows) {
    tool_setup s(r.effect);
    dragtool* angle = s.m.panel->Tool(std::string(r.effect) + "_dragtool_line_angle");
    ASSERT_NE(angle, nullptr) << r.effect;
    s.screen.drag(angle, 20, 20, 20 + r.dx, 20 + r.dy);
    EXPECT_EQ(s.effect->HandleTool(0, angle), K_OK);
    EXPECT_EQ(s.effect->HasKeyAt(0, "qx7_RotationAngle"), r.keyed) << r.dx << "," << r.dy;
    EXPECT_NEAR(s.at("qx7_RotationAngle"), r.degrees, 1e-9) << r.dx << "," << r.dy;
  }
}

TEST(VideoEffectTools, TheGradientLineKeysBothPoints) {
  tool_setup s("viff_alphagrad");
  dragtool* line = s.m.panel->Tool("viff_alphagrad_dragtool_line_line");
  ASSERT_NE(line, nullptr);
  s.screen.drag(line, 3, 4, 50, 40);
  ASSERT_EQ(s.effect->HandleTool(0, line), K_OK);
  EXPECT_EQ(s.at("VEPoint0X"), 3);
  EXPECT_EQ(s.at("VEPoint0Y"), 4);
  EXPECT_EQ(s.at("VEPoint1X"), 50);
  EXPECT_EQ(s.at("VEPoint1Y"), 40);
  // Without a drag the mapping fails.
  line->drag_gadget = nullptr;
  line->gadget_ref.Release();
  EXPECT_EQ(s.effect->HandleTool(0, line), K_FAIL);
}

TEST(VideoEffectTools, OverlaysInvertTheCropOutlineAndMarkThePoints) {
  point_setup s;
  s.crop(4, 6, 44, 18);
  ASSERT_NE(s.pp.render(), nullptr);
  pixelimage preview;
  ASSERT_EQ(preview.Allocate(128, 96), VX_OK);
  const argb grey = 0xFF808080u;
  preview.Fill(&grey);
  s.effect->DrawOverlay(&preview, 0, s.effect->crop_move_tool);  // not a crop outline tool: nothing
  int changed = 0;
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 128; x++) changed += preview.Row(y)[x] != grey;
  EXPECT_EQ(changed, 0);
  s.effect->DrawOverlay(&preview, 0, s.effect->crop_rect_tool);
  EXPECT_EQ(preview.Row(12)[8], 0xFF7F7F7Fu);  // the outline's corner at (4, 6) × 2, inverted
  EXPECT_EQ(preview.Row(30)[20], grey);        // inside
  // Points: the last gets a cross of half-length 8, the first a circle of radius 9; keyed ones are drawn
  // in the strip's key colour.
  preview.Fill(&grey);
  s.effect->DrawPoints(&preview, 0, s.effect->point_select_tool);
  EXPECT_EQ(preview.Row(80)[60 + 8], 0xFFFFFF00u);  // C (30, 40) × 2: the cross's end
  EXPECT_EQ(preview.Row(10)[10 + 9], 0xFFFFFF00u);  // A (5, 5) × 2: the circle's right
  s.m.panel->has_strip = false;                     // a panel bound to no strip: nothing drawn
  preview.Fill(&grey);
  s.effect->DrawPoints(&preview, 0, s.effect->point_select_tool);
  EXPECT_EQ(preview.Row(80)[68], grey);
}

TEST(VideoEffectTools, MarkersDrawFromVariablesAndNothingWhenOneIsMissing) {
  picture_project pp(64, 48, {"viff_alphagrad"});
  QX7VideoEffect* e = pp.p.LastEffect();
  pp.set("VEPoint0X", 4);
  pp.set("VEPoint0Y", 10);
  pp.set("VEPoint1X", 40);
  pp.set("VEPoint1Y", 10);
  ASSERT_NE(pp.render(), nullptr);
  pixelimage preview;
  const argb grey = 0xFF808080u, inverted = 0xFF7F7F7Fu;
  ASSERT_EQ(preview.Allocate(128, 96), VX_OK);  // twice the effect's size
  const auto fresh = [&] {
    preview.Fill(&grey);
    return &preview;
  };
  e->DrawLineMarker(fresh(), 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y");
  EXPECT_EQ(preview.Row(20)[40], inverted);  // (20, 10) × 2 on the line
  e->DrawPointMarker(fresh(), 0, "VEPoint1X", "VEPoint1Y");
  EXPECT_EQ(preview.Row(20)[80 + 8], inverted);
  EXPECT_EQ(preview.Row(20 - 8)[80], inverted);
  e->DrawCircleMarker(fresh(), 0, "VEPoint1X", "VEPoint1Y", "VEPoint0X");  // radius 4 × 2
  EXPECT_EQ(preview.Row(20)[80 + 8], inverted);
  e->DrawFociEllipse(fresh(), 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VEPoint0X");
  e->DrawLineEllipse(&preview, 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VEPoint0X");
  // A missing variable: nothing at all.
  for (int which = 0; which < 5; which++) {
    const std::string before = fxtest::bytes_of(fresh());
    const char* missing = "qx7_NoSuchVariable";
    switch (which) {
      case 0:
        e->DrawLineMarker(&preview, 0, "VEPoint0X", missing, "VEPoint1X", "VEPoint1Y");
        break;
      case 1:
        e->DrawPointMarker(&preview, 0, missing, "VEPoint1Y");
        break;
      case 2:
        e->DrawCircleMarker(&preview, 0, "VEPoint1X", "VEPoint1Y", missing);
        break;
      case 3:
        e->DrawFociEllipse(&preview, 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y", missing);
        break;
      default:
        e->DrawLineEllipse(&preview, 0, missing, "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VEPoint0X");
    }
    EXPECT_EQ(fxtest::bytes_of(&preview), before) << which;
  }
  // Undefined values draw somewhere defined (or nowhere), never outside the preview.
  pp.set("VEPoint1X", std::nan(""));
  pp.set("VEPoint0Y", 1e300);
  e->DrawLineMarker(fresh(), 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y");
  e->DrawLineEllipse(&preview, 0, "VEPoint0X", "VEPoint0Y", "VEPoint1X", "VEPoint1Y", "VEPoint0Y");
  e->DrawPointMarker(&preview, 0, "VEPoint0X", "VEPoint0Y");
}

TEST(VideoEffectTools, TheSourceCentreMarkerComesFromTheNearestItemWithACentre) {
  picture_project pp(64, 48, {"viff_negrgb"});
  ASSERT_NE(pp.render(), nullptr);
  pp.p.Clip()->GetOrCreateTimedProperty("qx7_SourceCenterX");
  ASSERT_EQ(pp.p.Clip()->SetKeyframe(0, "qx7_SourceCenterX", 8), K_OK);
  pixelimage img;
  ASSERT_EQ(img.Allocate(128, 96), VX_OK);
  const argb grey = 0xFF808080u;
  img.Fill(&grey);
  draw_source_centre_marker(pp.p.LastEffect(), &img, 0);
  // ((8 + 32) × 128 / 64, (0 + 24) × 96 / 48) = (80, 48): the cross reaches 8 pixels to each side.
  EXPECT_EQ(img.Row(48)[80 + 8], 0xFF7F7F7Fu);
  EXPECT_EQ(img.Row(48 - 8)[80], 0xFF7F7F7Fu);
  EXPECT_EQ(img.Row(48)[80 + 9], grey);
}

}  // namespace
