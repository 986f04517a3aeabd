// The effects' drawing tools on the current-clip panel itself: an effect under the track, made the
// current item, brings its buttons to the panel's tool row; a rectangle drawn with "colorpick" keys the
// mean of the unkeyed frame, "colorselect" keys the colour the dialog gives (a cancel nothing), "chart"
// draws the keying curve over the display, and "matsiz" keys the matrix size and leaves no tool chosen.
#include <gtest/gtest.h>

#include <string>

#include "kernel/a_class.h"
#include "kernel/kitem.h"
#include "plugin/grafix/gadget/i_dragtool.h"
#include "plugin/grafix/widgets/i_tabs.h"
#include "plugin/mmeditor/project/i_editoritem.h"
#include "plugin/mmeditor/tests/veecur_fixture.h"
#include "sos/vekpix/colourspace.h"

namespace {

using tltest::timeline_app;
using vctest::clip_app;
using vctest::kH;
using vctest::kW;

constexpr const char* kSuite = "mmeditor_veecur_effect_tools";

// The panel over an effect of the class under the picture track, the effect current and rendered.
struct effect_app : clip_app {
  editoritem* entry = nullptr;
  timevanda* effect = nullptr;
  explicit effect_app(const char* effect_class) {
    if (!panel) return;
    {
      scopedlock lock(&g->GuiLock());
      entry = track->AddEffect(g, find_class(effect_class));
    }
    EXPECT_NE(entry, nullptr) << effect_class;
    if (!entry) return;
    effect = Item(entry);
    MakeCurrent(entry);
    Render();
    Repaint();
  }
  // The effect's tool of that name, by its button's key.
  dragtool* Tool(const char* owner, const char* tool_class, const char* name) {
    gadget* b = panel->GetToolTabs()->FindChild((std::string(owner) + "_" + tool_class + "_" + name).c_str());
    return b && b->IsShown() ? dynamic_cast<dragtool*>(b->GetMember("dragtool")) : nullptr;
  }
  gadget* Button(dragtool* tool) {
    for (gadget* b : kitems<gadget>(panel->GetToolButtons()))
      if (b->GetMember("dragtool") == tool) return b;
    return nullptr;
  }
  double V(const char* name) { return ValueOf(effect, name); }
};

TEST(CurrentClipEffectTools, ColorpickOnTheDisplayKeysTheMeanOfTheUnkeyedFrame) {
  // The track's frame: left half opaque red, right half transparent black.
  struct pick_case {
    const char* effect;
    gfxpoint from, to;
    argb mean;  // of the rectangle, as R, G, B or Y, V, U
  } cases[] = {
      {"viff_keyrgb", {2, 2}, {20, 40}, 0xFF0000u},
      {"viff_kezrgb", {22, 2}, {42, 40}, 0x7F0000u},  // 10 columns of each half
      {"viff_keyyuv", {2, 2}, {20, 40}, argb_to_ayuv(0xFFFF0000u)},
  };
  for (const pick_case& c : cases) {
    effect_app a(c.effect);
    ASSERT_NE(a.effect, nullptr);
    const bool yuv = std::string(c.effect).find("yuv") != std::string::npos;
    const bool soft = std::string(c.effect).rfind("viff_kez", 0) == 0;
    dragtool* pick = a.Tool(c.effect, "dragtool_rect", "colorpick");
    ASSERT_NE(pick, nullptr) << c.effect;
    EXPECT_EQ(a.Tool(c.effect, "dragtool", "chart") != nullptr, soft) << c.effect;
    EXPECT_NE(a.Tool(c.effect, "dragtool", "colorselect"), nullptr) << c.effect;
    // None of the track's own tools on an effect.
    EXPECT_EQ(a.panel->tool_crop, nullptr);
    if (!soft) {
      scopedlock lock(&a.g->GuiLock());
      ASSERT_EQ(a.effect->SetKeyframe(a.effect->ToContentTime(vctest::kNow), "AlphaTolerance", 0.2), K_OK);
    }
    a.Draw(pick, c.from, c.to);
    const char* names[3] = {yuv ? "WhyValue" : "RedValue", yuv ? "VeeValue" : "GreenValue",
                            yuv ? "YouValue" : "BlueValue"};
    const double want[3] = {((c.mean >> 16) & 0xFF) / 255.0, ((c.mean >> 8) & 0xFF) / 255.0, (c.mean & 0xFF) / 255.0};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a.V(names[i]), want[i], 1e-12) << c.effect << " " << names[i];
    if (!soft) {
      EXPECT_DOUBLE_EQ(a.V("AlphaTolerance"), 1) << c.effect;
    }
    // The hard keyers key the picked red away: the next pick over the keyed frame still reads red.
    if (!soft) {
      a.Render();
      a.Draw(pick, {4, 4}, {24, 44});
      for (int i = 0; i < 3; i++) EXPECT_NEAR(a.V(names[i]), want[i], 1e-12) << c.effect << " again";
    }
    // A click draws no rectangle: the key stays.
    a.Draw(pick, {30, 30}, {30, 30});
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a.V(names[i]), want[i], 1e-12) << c.effect << " after a click";
  }
}

TEST(CurrentClipEffectTools, ColorselectKeysTheDialogsColourAndACancelNothing) {
  for (const char* effect : {"viff_keyrgb", "viff_kezyuv"}) {
    effect_app a(effect);
    ASSERT_NE(a.effect, nullptr);
    const bool yuv = std::string(effect).find("yuv") != std::string::npos;
    dragtool* select = a.Tool(effect, "dragtool", "colorselect");
    ASSERT_NE(select, nullptr);
    gadget* button = a.Button(select);
    ASSERT_NE(button, nullptr);
    const argb chosen = 0x00336699u;
    const argb want = yuv ? argb_to_ayuv(chosen) : chosen;
    const char* names[3] = {yuv ? "WhyValue" : "RedValue", yuv ? "VeeValue" : "GreenValue",
                            yuv ? "YouValue" : "BlueValue"};
    a.g->colour_answers = {0xFF000000u | chosen};
    tptest::click(a.g, button);
    a.Refresh();
    for (int i = 0; i < 3; i++)
      EXPECT_DOUBLE_EQ(a.V(names[i]), ((want >> (16 - 8 * i)) & 0xFF) / 255.0) << effect << " " << names[i];
    // The dialog cancelled: nothing changes.
    a.g->colour_answers.clear();
    tptest::click(a.g, button);
    a.Refresh();
    for (int i = 0; i < 3; i++)
      EXPECT_DOUBLE_EQ(a.V(names[i]), ((want >> (16 - 8 * i)) & 0xFF) / 255.0) << effect << " after a cancel";
  }
}

TEST(CurrentClipEffectTools, TheChartIsDrawnOverTheDisplayWhileItsToolIsChosen) {
  effect_app a("viff_kezrgb");
  ASSERT_NE(a.effect, nullptr);
  {
    scopedlock lock(&a.g->GuiLock());
    ASSERT_EQ(a.effect->SetKeyframe(a.effect->ToContentTime(vctest::kNow), "ColorTolerance", 0.5), K_OK);
  }
  a.Render();
  a.Repaint();
  const gfxrect d = timeline_app::Screen(a.panel->GetDisplay());
  const intrect place = veecur::FramePlace(kW, kH, d.Width(), d.Height());
  auto column = [&](int32_t x) {
    std::string c;
    for (int32_t y = place.y1; y < place.y2; y++) c += std::to_string(a.g->Shown().Row(d.top + y)[d.left + x]) + ",";
    return c;
  };
  const int32_t line_x = place.x1 + place.GetWidth() / 2;
  const std::string plain_line = column(line_x), plain_beyond = column(place.x2 - 2);
  dragtool* chart = a.Tool("viff_kezrgb", "dragtool", "chart");
  ASSERT_NE(chart, nullptr);
  tptest::click(a.g, a.Button(chart));
  a.Refresh();
  ASSERT_EQ(a.panel->GetDisplay()->GetActiveDragTool(), chart);
  a.g->WriteShownPng(kSuite, "chart.png");
  // The vertical line at the radius (half the preview's width) inverts its whole column; nothing is
  // drawn beyond it.
  EXPECT_NE(column(line_x), plain_line);
  int32_t inverted = 0;
  for (int32_t y = place.y1; y < place.y2; y++) {
    const argb now = a.g->Shown().Row(d.top + y)[d.left + line_x];
    inverted += now != 0 && now != 0xFFFFFFFFu ? 1 : 0;
  }
  EXPECT_GT(inverted, 0);
  EXPECT_EQ(column(place.x2 - 2), plain_beyond);
}

TEST(CurrentClipEffectTools, MatsizKeysTheMatrixSizeFromTheRectangleAndLeavesNoToolChosen) {
  effect_app a("viff_blurr");
  ASSERT_NE(a.effect, nullptr);
  dragtool* matsiz = a.Tool("viff_convolution", "dragtool_rect", "matsiz");
  ASSERT_NE(matsiz, nullptr);
  struct size_case {
    gfxpoint from, to;
    double size;
  } cases[] = {{{4, 4}, {24, 29}, 15}, {{4, 4}, {7, 6}, 1}, {{10, 10}, {20, 21}, 7}, {{30, 30}, {30, 30}, 7}};
  for (const size_case& c : cases) {
    a.Draw(matsiz, c.from, c.to);
    EXPECT_DOUBLE_EQ(a.V("MatrixSize"), c.size) << c.to.x - c.from.x << " x " << c.to.y - c.from.y;
    // After a rectangle that set the size, the drawing tools are off; a click leaves the tool chosen.
    if (c.from.x != c.to.x) {
      EXPECT_NE(a.panel->GetDisplay()->GetActiveDragTool(), matsiz);
    }
  }
}

}  // namespace
