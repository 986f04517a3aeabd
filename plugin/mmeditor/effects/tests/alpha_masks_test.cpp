// The alpha masks and wipes through the render harness: the edge and circle wipes at their ends and in
// between, the focal ellipses, the directional wipe, the crop rectangle, values no panel would give, the
// "foci" and "direction" tools, and their places in the class tree.
#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/i_array.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "plugin/mmeditor/effects/tests/warp_fixture.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::drag_screen;
using fxtest::made_panel;
using fxtest::picture_project;
using values = std::vector<std::pair<const char*, double>>;

int alpha(const pixelimage* img, int x, int y) { return static_cast<int>(img->Row(y)[x] >> 24); }

// One effect with its values over a w × h pattern, rendered; the pixels whose colours changed are
// counted into colour_changes (the masks write alpha only).
struct masked {
  picture_project pp;
  pixelimage* out = nullptr;
  int colour_changes = 0;
  masked(const char* effect, const values& v, int w = 64, int h = 48, double quality = 0, ticks t = 0)
      : pp(w, h, {effect}, 5) {
    for (const auto& [name, value] : v) pp.set(name, value);
    out = pp.render(t, quality);
    EXPECT_NE(out, nullptr) << effect;
    if (!out) return;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) colour_changes += ((out->Row(y)[x] ^ pp.picture.Row(y)[x]) & 0xFFFFFFu) != 0;
  }
  // Pixels where the rule's alpha (0..255, or −1: the picture's own) is not the frame's.
  template <class Rule>
  int misses(Rule rule) {
    if (!out) return -1;
    int wrong = 0;
    for (int y = 0; y < out->height; y++)
      for (int x = 0; x < out->width; x++) {
        const int want = rule(x, y);
        wrong += alpha(out, x, y) != (want < 0 ? alpha(&pp.picture, x, y) : want);
      }
    return wrong;
  }
};

TEST(AlphaMasks, EdgeWipesOpenFromTheirSide) {
  // On 64 × 48: the count of opaque columns (or rows) from the named side.
  const struct {
    const char* effect;
    double p;
    int opaque;
  } rows[] = {
      {"viff_am_lr", -1, 0},      {"viff_am_lr", -0.999, 1},  // just above −1 column 0 turns opaque
      {"viff_am_lr", 0, 33},      {"viff_am_lr", 0.5, 49},    {"viff_am_lr", 1, 64},
      {"viff_am_tb", -1, 0},      {"viff_am_tb", -0.999, 1},  {"viff_am_tb", 0, 25},
      {"viff_am_tb", 0.5, 37},    {"viff_am_tb", 1, 48},      {"viff_am_rl", -1, 0},
      {"viff_am_rl", -0.97, 0},   {"viff_am_rl", -0.96, 1},  // from the right the first column comes later
      {"viff_am_rl", 0, 32},      {"viff_am_rl", 1, 64},      {"viff_am_bt", -1, 0},
      {"viff_am_bt", -0.999, 0},  {"viff_am_bt", -0.95, 1},   {"viff_am_bt", 0, 24},
      {"viff_am_bt", 1, 48},
  };
  for (const auto& r : rows) {
    masked m(r.effect, {{"wipe_position", r.p}});
    const std::string effect = r.effect;
    const bool across = effect == "viff_am_lr" || effect == "viff_am_rl";
    const bool from_start = effect == "viff_am_lr" || effect == "viff_am_tb";
    const int size = across ? 64 : 48;
    EXPECT_EQ(m.misses([&](int x, int y) {
      const int i = across ? x : y;
      return (from_start ? i < r.opaque : i >= size - r.opaque) ? 255 : 0;
    }),
              0)
        << r.effect << " at " << r.p;
    EXPECT_EQ(m.colour_changes, 0) << r.effect;
  }
}

TEST(AlphaMasks, CircleWipesGrowFromTheCentreAndCloseToIt) {
  // At −1 the growing circle is the centre pixel (32, 24) alone; the hole is everywhere.
  EXPECT_EQ(masked("viff_am_cirgro", {{"wipe_position", -1}}).misses([](int x, int y) {
    return x == 32 && y == 24 ? 255 : 0;
  }),
            0);
  EXPECT_EQ(masked("viff_am_cirgro", {{"wipe_position", 1}}).misses([](int, int) { return 255; }), 0);
  EXPECT_EQ(masked("viff_am_cirshr", {{"wipe_position", -1}}).misses([](int, int) { return 0; }), 0);
  EXPECT_EQ(masked("viff_am_cirshr", {{"wipe_position", 1}}).misses([](int, int) { return 255; }), 0);
  // At 0.2: r = 0.6 × sqrt(34² + 26²), r² = 659.5, so a pixel is inside when dx² + dy² ≤ 659.
  const struct {
    int dx, dy;
  } edge[] = {{25, 0}, {26, 0}, {0, 23}, {18, 18}, {19, 18}, {-25, -7}, {-24, -7}, {-26, -1}};
  masked grow("viff_am_cirgro", {{"wipe_position", 0.2}});
  masked hole("viff_am_cirshr", {{"wipe_position", -0.2}});  // the same radius
  for (const auto& e : edge) {
    const bool inside = e.dx * e.dx + e.dy * e.dy <= 659;
    EXPECT_EQ(alpha(grow.out, 32 + e.dx, 24 + e.dy), inside ? 255 : 0) << e.dx << "," << e.dy;
    EXPECT_EQ(alpha(hole.out, 32 + e.dx, 24 + e.dy), inside ? 0 : 255) << e.dx << "," << e.dy;
  }
  EXPECT_EQ(grow.colour_changes + hole.colour_changes, 0);
}

TEST(AlphaMasks, FocalEllipses) {
  // Default foci (0, 0), no feather, p = 0: a disc about the top-left corner of radius D / 2, with
  // D = sqrt(74² + 58²) = 94.02; anti-aliased at quality 1, hard at quality 0.
  masked soft("viff_am_elli", {}, 64, 48, 1);
  masked hard("viff_am_elli", {}, 64, 48, 0);
  EXPECT_EQ(alpha(soft.out, 10, 10), 255);
  EXPECT_EQ(alpha(soft.out, 63, 47), 0);
  int between = 0, hard_between = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const int a = alpha(soft.out, x, y), h = alpha(hard.out, x, y);
      between += a > 0 && a < 255;
      hard_between += h > 0 && h < 255;
      const double r = std::hypot(x + 0.5, y + 0.5);
      if (r < 46 || r > 48) {
        EXPECT_EQ(a, r < 47 ? 255 : 0) << x << "," << y;
      }
    }
  EXPECT_GT(between, 10);
  EXPECT_EQ(hard_between, 0);
  EXPECT_EQ(soft.colour_changes, 0);
  // Foci more than 2D apart: both masks make the whole frame opaque.
  const values far = {{"focus0_x", -10000}, {"focus1_x", 10000}, {"wipe_position", -0.5}};
  for (const char* e : {"viff_am_elli", "viff_am_ello"})
    EXPECT_EQ(masked(e, far, 64, 48, 0.5).misses([](int, int) { return 255; }), 0) << e;
  // At p = −1 with the foci inside the frame: the outside mask's inner sum is 2D, beyond every pixel,
  // and the inside mask is only the segment between the foci (no sample lies on it).
  const values inside = {{"focus0_x", 10}, {"focus0_y", 10}, {"focus1_x", 50}, {"focus1_y", 30}, {"wipe_position", -1}};
  EXPECT_EQ(masked("viff_am_ello", inside, 64, 48, 0.3).misses([](int, int) { return 0; }), 0);
  EXPECT_EQ(masked("viff_am_elli", inside, 64, 48, 0.3).misses([](int, int) { return 0; }), 0);
  // A feather ramps the edge: with g = 40 the inner pixels stay opaque and the ramp is wide.
  masked ramp("viff_am_elli", {{"qx7_gradient_size", 40}, {"wipe_position", -0.5}}, 64, 48, 0);
  EXPECT_EQ(alpha(ramp.out, 0, 0), 255);
  EXPECT_GT(alpha(ramp.out, 30, 0), alpha(ramp.out, 40, 0));
  EXPECT_GT(alpha(ramp.out, 40, 0), 0);
}

TEST(AlphaMasks, TheDirectionalWipe) {
  // Smoothing 100: k = 0, every pixel 128, whatever the angle and the position.
  EXPECT_EQ(masked("viff_am_wipe", {{"wipe_smoothing", 100}, {"wipe_angle", 33}, {"wipe_position", 0.4}})
                .misses([](int, int) { return 128; }),
            0);
  // The default ramp (k = 1) at angle 0 over 400 columns: 128 on the line x = 200, 256 pixels wide.
  masked across("viff_am_wipe", {}, 400, 16);
  EXPECT_EQ(across.misses([](int x, int) { return std::clamp(328 - x, 0, 255); }), 0);
  EXPECT_EQ(alpha(across.out, 200, 7), 128);
  EXPECT_EQ(across.colour_changes, 0);
  // At 90 degrees the opaque part is on top and the line moves down with p: at 0.5 it is y = 400 of a
  // 16 × 400 frame (a cosine of 6e-17 may take one step off a value).
  masked down("viff_am_wipe", {{"wipe_angle", 90}, {"wipe_position", 0.5}}, 16, 400);
  int far = 0;
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 16; x++) far += std::abs(alpha(down.out, x, y) - std::clamp(528 - y, 0, 255)) > 1;
  EXPECT_EQ(far, 0);
  EXPECT_EQ(alpha(down.out, 3, 200), 255);
}

TEST(AlphaMasks, TheCropKeepsTheParentsAlphaOutside) {
  // The mask covers the frame (here all transparent) but comes back only inside [10, 44) × [5, 40).
  masked m("viff_am_lr", {{"wipe_position", -1},
                          {"qx7_SourceCropLeft", 10},
                          {"qx7_SourceCropTop", 5},
                          {"qx7_SourceCropRight", 20},
                          {"qx7_SourceCropBottom", 8}});
  EXPECT_EQ(m.misses([](int x, int y) { return x >= 10 && x < 44 && y >= 5 && y < 40 ? 0 : -1; }), 0);
  EXPECT_EQ(m.colour_changes, 0);
  // The mask is the frame's: the wipe's edge at column 32 is where it is without the crop.
  masked half("viff_am_lr", {{"wipe_position", 0}, {"qx7_SourceCropLeft", 20}, {"qx7_SourceCropRight", 20}});
  EXPECT_EQ(half.misses([](int x, int) { return x < 20 || x >= 44 ? -1 : x <= 32 ? 255 : 0; }), 0);
}

const char* const kAlphaMasks[] = {"viff_am_lr",   "viff_am_tb",     "viff_am_rl",     "viff_am_bt",  "viff_am_cirgro",
                                   "viff_am_cirshr", "viff_am_elli", "viff_am_ello", "viff_am_wipe"};

// v with the values only the ellipses (foci, feather) or only the wipe (angle) have left out for the
// masks that lack them.
values own_values(const char* effect, const values& v) {
  const std::string e = effect;
  const bool ellipse = e == "viff_am_elli" || e == "viff_am_ello", wipe = e == "viff_am_wipe";
  values kept;
  for (const auto& [name, value] : v) {
    const std::string n = name;
    const bool of_ellipse = n.rfind("focus", 0) == 0 || n == "qx7_gradient_size";
    const bool of_wipe = n == "wipe_angle" || n == "wipe_smoothing";
    if ((!of_ellipse || ellipse) && (!of_wipe || wipe)) kept.emplace_back(name, value);
  }
  return kept;
}

TEST(AlphaMasks, UndefinedHugeAndMissingValuesRenderAsTheClampedValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const values ellipse = {{"focus0_x", 20}, {"focus0_y", 10}, {"focus1_x", 40}, {"focus1_y", 30}};
  const struct {
    double given, clamped;
  } positions[] = {{nan, 0}, {5, 1}, {-7, -1}, {HUGE_VAL, 1}, {-HUGE_VAL, -1}, {1e300, 1}};
  for (const char* e : kAlphaMasks) {
    for (const auto& p : positions) {
      values given = ellipse, clamped = ellipse;
      given.push_back({"wipe_position", p.given});
      clamped.push_back({"wipe_position", p.clamped});
      EXPECT_EQ(bytes_of(masked(e, own_values(e, given), 48, 32, 0.2).out),
                bytes_of(masked(e, own_values(e, clamped), 48, 32, 0.2).out))
          << e << " at " << p.given;
    }
  }
  // The wipe's angle and smoothing within their ranges (NaN as 0, then the range).
  const struct {
    values given, clamped;
  } wipes[] = {
      {{{"wipe_angle", nan}}, {{"wipe_angle", 0}}},
      {{{"wipe_angle", 1e9}}, {{"wipe_angle", 360}}},
      {{{"wipe_smoothing", nan}}, {{"wipe_smoothing", 77}}},
      {{{"wipe_smoothing", -HUGE_VAL}}, {{"wipe_smoothing", 77}}},
      {{{"wipe_smoothing", 1e20}}, {{"wipe_smoothing", 100}}},
  };
  for (const auto& w : wipes)
    EXPECT_EQ(bytes_of(masked("viff_am_wipe", w.given, 48, 32).out), bytes_of(masked("viff_am_wipe", w.clamped, 48, 32).out));
  // Foci and feathers of any value render.
  for (const double v : {nan, HUGE_VAL, -HUGE_VAL, 1e300, -2147483649.0})
    for (const char* e : {"viff_am_elli", "viff_am_ello"}) {
      EXPECT_NE(masked(e, {{"focus0_x", v}, {"focus1_y", v}, {"qx7_gradient_size", v}}, 24, 16, 1).out, nullptr);
    }
  // Without their variables the masks read 0 (the wipe's smoothing then 77).
  for (const char* e : kAlphaMasks) {
    picture_project bare(48, 32, {}, 5);
    a_ref keep(A_REF_HERE);
    ASSERT_NE(warptest::add_bare_effect(&bare.p, e, &keep), nullptr) << e;
    const values zero = {{"wipe_position", 0}, {"wipe_smoothing", 77}};
    const std::string want =
        bytes_of(masked(e, std::string(e) == "viff_am_wipe" ? zero : values{{"wipe_position", 0}}, 48, 32, 0.2).out);
    EXPECT_EQ(bytes_of(bare.render(0, 0.2)), want) << e;
  }
}

TEST(AlphaMasks, AVariableRemovedAndMadeAgainBetweenFramesIsReadAsItIsNow) {
  // A frame reads the variables found on an earlier one until the item's timed properties change.
  masked m("viff_am_rl", {{"wipe_position", 1}});
  EXPECT_EQ(m.misses([](int, int) { return 255; }), 0);
  QX7VideoEffect* e = m.pp.p.LastEffect();
  ASSERT_NE(e, nullptr);
  auto* list = dynamic_cast<array*>(e->GetMember("TimedProperties"));
  object* position = e->FindTimedProperty("wipe_position");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(position, nullptr);
  ASSERT_EQ(list->Remove(position), K_OK);
  // Without the variable the position reads 0: the right 32 columns opaque.
  m.out = m.pp.render();
  ASSERT_NE(m.out, nullptr);
  EXPECT_EQ(m.misses([](int x, int) { return x >= 32 ? 255 : 0; }), 0);
  // Made again and keyed to -1: nothing opaque.
  ASSERT_NE(e->GetOrCreateTimedProperty("wipe_position"), nullptr);
  m.pp.set("wipe_position", -1);
  m.out = m.pp.render();
  ASSERT_NE(m.out, nullptr);
  EXPECT_EQ(m.misses([](int, int) { return 0; }), 0);
}

TEST(AlphaMasks, TheSameBytesOnOneThreadAndOnFour) {
  const values v = {{"wipe_position", 0.3}, {"focus0_x", 100}, {"focus0_y", 80}, {"focus1_x", 500},
                    {"focus1_y", 300},      {"wipe_angle", 30}, {"qx7_gradient_size", 25}};
  for (const char* e : kAlphaMasks) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      renderbands::SetThreads(i == 0 ? 1 : 4);
      bytes[i] = bytes_of(masked(e, own_values(e, v), 640, 360, 0.2).out);
    }
    renderbands::SetThreads(0);
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[0], bytes[1]) << e;
  }
}

// ---- tools ------------------------------------------------------------------------------------------

// The tooltip text a class record holds under key.
std::string text_of(const char* class_name, const char* key) {
  object* text = find_class(class_name) ? find_class(class_name)->GetText(key) : nullptr;
  kstring shown;
  if (!text || text->GetMemberString("Text", &shown, "") != K_OK) return "(none)";
  return shown.GetText();
}

struct tool_setup {
  picture_project pp;
  made_panel m;
  drag_screen screen;
  QX7VideoEffect* effect = nullptr;
  explicit tool_setup(const char* effect_class, bool render = true) : pp(64, 48, {effect_class}) {
    effect = pp.p.LastEffect();
    if (render) {
      EXPECT_NE(pp.render(), nullptr);
    }
    EXPECT_EQ(effect->HandleTool(0, m.panel), K_OK);
  }
  double at(const char* name) { return effect->GetValueAt(0, name); }
  dragtool* tool(const std::string& key) { return m.panel->Tool(key); }
};

TEST(AlphaMaskTools, ThePanelGetsTheCropToolsAndEachMasksOwn) {
  const struct {
    const char* effect;
    const char* own;
  } rows[] = {{"viff_am_lr", nullptr},
              {"viff_am_cirshr", nullptr},
              {"viff_am_elli", "viff_am_elli_dragtool_line_foci"},
              {"viff_am_ello", "viff_am_ello_dragtool_line_foci"},
              {"viff_am_wipe", "viff_am_wipe_dragtool_line_direction"}};
  for (const auto& r : rows) {
    tool_setup s(r.effect);
    std::vector<std::string> want = {"QX7VideoEffect_dragtool_noop", "QX7VideoEffect_dragtool_rect_effrect",
                                     "QX7VideoEffect_dragtool_line_effrclk"};
    if (r.own) want.emplace_back(r.own);
    EXPECT_EQ(s.m.panel->asked, want) << r.effect;
    EXPECT_EQ(s.m.panel->shown.front(), "qx7_SourceCropLeft");
    EXPECT_EQ(s.m.panel->shown[4], "wipe_position");
    EXPECT_EQ(s.effect->HandleTool(0, nullptr), K_FAIL);
    EXPECT_EQ(s.effect->HandleTool(0, s.pp.p.Clip()), K_FAIL);  // not a tool of its own
  }
  EXPECT_EQ(text_of("viff_am_wipe", "direction"), "draw a line in the direction of the wipe");
  EXPECT_EQ(text_of("viff_am_elli", "foci"), "draw a line between ellipse focal points");
  EXPECT_EQ(text_of("viff_am_ello", "foci"), "draw a line between ellipse focal points");
}

TEST(AlphaMaskTools, TheFociToolKeysBothFociAndTheOverlayJoinsThem) {
  tool_setup s("viff_am_elli");
  dragtool* foci = s.tool("viff_am_elli_dragtool_line_foci");
  s.screen.drag(foci, 4, 6, 20, 30);
  ASSERT_EQ(s.effect->HandleTool(0, foci), K_OK);
  EXPECT_EQ(s.at("focus0_x"), 4);
  EXPECT_EQ(s.at("focus0_y"), 6);
  EXPECT_EQ(s.at("focus1_x"), 20);
  EXPECT_EQ(s.at("focus1_y"), 30);
  // The overlay: the line between the foci, scaled to a preview twice the frame's size; nothing for
  // another tool.
  pixelimage preview, before;
  fxtest::solid(&preview, 128, 96, 0xFF808080u);
  ASSERT_EQ(preview.CopyTo(&before), VX_OK);
  s.effect->DrawOverlay(&preview, 0, s.effect->crop_move_tool);
  EXPECT_EQ(bytes_of(&preview), bytes_of(&before));
  s.effect->DrawOverlay(&preview, 0, foci);
  EXPECT_NE(preview.Row(12)[8], before.Row(12)[8]);
  EXPECT_NE(preview.Row(36)[23], before.Row(36)[23]);  // halfway
  EXPECT_NE(preview.Row(60)[39], before.Row(60)[39]);
  EXPECT_EQ(preview.Row(60)[8], before.Row(60)[8]);
}

TEST(AlphaMaskTools, TheDirectionTool) {
  // The frame is 64 × 48 (m = 48), its centre (32, 24).
  const struct {
    int x0, y0, x1, y1;
    double angle, smoothing, position;
  } rows[] = {
      {32, 24, 52, 24, 0, 90 + 10 * 20 / 48.0, 1.5 * 10 / 48},    // away from the centre: opens
      {52, 24, 36, 24, 180, 90 + 10 * 16 / 48.0, -1.5 * 12 / 48},  // towards it: closes
      {32, 4, 32, 44, 90, 90 + 10 * 40 / 48.0, 0.7},               // 20 and 20: the position stays
      {0, 0, 63, 47, std::atan2(47.0, 63.0) * 180 / std::numbers::pi, 99.9, -1.5 * 1 / 48},  // capped
      {40, 30, 40, 30, 33, 90, 0.7},  // no length: the angle stays; equal distances: the position too
      {-500, 24, 1000, 24, 0, 99.9, 1.5 * 218 / 48},  // a position beyond 1 is keyed as it is
  };
  for (const auto& r : rows) {
    tool_setup s("viff_am_wipe");
    s.pp.set("wipe_angle", 33);
    s.pp.set("wipe_position", 0.7);
    dragtool* direction = s.tool("viff_am_wipe_dragtool_line_direction");
    s.screen.drag(direction, r.x0, r.y0, r.x1, r.y1);
    ASSERT_EQ(s.effect->HandleTool(0, direction), K_OK);
    EXPECT_NEAR(s.at("wipe_angle"), r.angle, 1e-9) << r.x0 << "," << r.y0;
    EXPECT_NEAR(s.at("wipe_smoothing"), r.smoothing, 1e-9) << r.x0 << "," << r.y0;
    EXPECT_NEAR(s.at("wipe_position"), r.position, 1e-9) << r.x0 << "," << r.y0;
  }
  // A position keyed beyond 1 renders as 1.
  EXPECT_EQ(bytes_of(masked("viff_am_wipe", {{"wipe_position", 4.5}}).out),
            bytes_of(masked("viff_am_wipe", {{"wipe_position", 1}}).out));
  // Without a rendered frame the tool keys nothing.
  tool_setup unrendered("viff_am_wipe", false);
  dragtool* direction = unrendered.tool("viff_am_wipe_dragtool_line_direction");
  unrendered.screen.drag(direction, 32, 24, 52, 24);
  EXPECT_EQ(unrendered.effect->HandleTool(0, direction), K_FAIL);
  EXPECT_FALSE(unrendered.effect->HasKeyAt(0, "wipe_smoothing"));
}

TEST(AlphaMaskClasses, RegisterInTheirPlaces) {
  fxtest::setup();
  const char* groups[][2] = {{"viff_alphamod", "viff_bmfilter"}, {"viff_am_simple", "viff_alphamod"}};
  for (const auto& g : groups) {
    ASSERT_NE(find_class(g[0]), nullptr);
    EXPECT_TRUE(find_class(g[0])->is_abstract);
    EXPECT_STREQ(find_class(g[0])->GetParent()->GetName(), g[1]);
  }
  EXPECT_EQ(find_class("viff_am_simple")->GetFactory(), nullptr);
  for (const char* e : kAlphaMasks) {
    a_class* c = find_class(e);
    ASSERT_NE(c, nullptr) << e;
    EXPECT_FALSE(c->is_abstract) << e;
    const std::string name = e;
    const bool simple = name != "viff_am_wipe" && name != "viff_am_elli" && name != "viff_am_ello";
    EXPECT_STREQ(c->GetParent()->GetName(), simple ? "viff_am_simple" : "viff_alphamod") << e;
  }
  fxtest::expect_range("wipe_position", -1, 1, 0);
  fxtest::expect_range("wipe_angle", -360, 360, 0);
  fxtest::expect_range("wipe_smoothing", 77, 100, 99);
  EXPECT_STREQ(find_class("wipe_smoothing")->GetParent()->GetName(), "wipe_vars");
}

}  // namespace
