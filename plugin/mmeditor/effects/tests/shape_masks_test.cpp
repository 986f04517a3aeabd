// The shape masks and shape containers, the oval containers and the polygon masks and containers
// through the render harness: each class against the support library's mask of its variables, the
// degenerate shapes, the containers' blend, the ovals' split, polygons without a mask, the drawing
// tools and overlays, and their places in the class tree.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "sos/vekpix/renderbands.h"

namespace {

using fxtest::bytes_of;
using fxtest::drag_screen;
using fxtest::made_panel;
using fxtest::picture_project;
using values = std::vector<std::pair<const char*, double>>;
using points = std::vector<std::pair<int, int>>;

int alpha(const pixelimage* img, int x, int y) { return static_cast<int>(img->Row(y)[x] >> 24); }

// Each channel (w × a + s × (255 − a)) >> 8.
argb blended(argb w, argb s, uint32_t a) {
  argb r = 0;
  for (int shift = 0; shift < 32; shift += 8)
    r |= ((((w >> shift) & 255) * a + ((s >> shift) & 255) * (255 - a)) >> 8) << shift;
  return r;
}

// One effect over the 64 × 48 pattern with its values (and points) set, a negating child under it
// when it is a container, rendered at time 0.
struct shaped {
  picture_project pp;
  pixelimage* out = nullptr;
  shaped(const char* effect, const values& v, const points& corners = {}, bool child = false)
      : pp(64, 48, {effect}, 7) {
    for (const auto& [name, value] : v) pp.set(name, value);
    for (const auto& [x, y] : corners) EXPECT_EQ(pp.p.AddPoint(x, y, 0, &pp.error), K_OK) << pp.error;
    if (child) {
      EXPECT_EQ(pp.p.AddChild("viff_negrgb", &pp.error), K_OK) << pp.error;
    }
    out = pp.render();
    EXPECT_NE(out, nullptr) << effect;
  }
};

// The pattern with only its colours negated: what a container's child makes of it.
std::string negated_bytes() {
  picture_project neg(64, 48, {"viff_negrgb"}, 7);
  return bytes_of(neg.render());
}

// Pixels of an alpha effect's frame whose alpha is not the mask's or whose colours changed.
int alpha_misses(const shaped& s, const pixelimage& mask) {
  int wrong = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const argb o = s.out->Row(y)[x], p = s.pp.picture.Row(y)[x];
      wrong += (o & 0xFFFFFFu) != (p & 0xFFFFFFu) || o >> 24 != mask.Row(y)[x] >> 24;
    }
  return wrong;
}

// Pixels of a container's frame that are not the children's result blended in by the mask's alpha
// (255 − it with inverse).
int blend_misses(const shaped& s, const pixelimage& mask, bool inverse) {
  const std::string work = negated_bytes();
  int wrong = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      argb w;
      std::memcpy(&w, work.data() + (size_t(y) * 64 + x) * 4, 4);
      const uint32_t a = mask.Row(y)[x] >> 24;
      wrong += s.out->Row(y)[x] != blended(w, s.pp.picture.Row(y)[x], inverse ? 255 - a : a);
    }
  return wrong;
}

struct shape_row {
  const char* effect;
  bool container, outside;
  values v;
  void (*mask)(pixelimage*, const values&);  // the library's mask of v, not inverted
};

void circle(pixelimage* m, const values& v) { m->MaskCircle(v[0].second, v[1].second, v[2].second, v[3].second, false); }
void ellipse(pixelimage* m, const values& v) {
  m->MaskEllipse(v[0].second, v[1].second, v[2].second, v[3].second, v[4].second, v[5].second, false);
}
void rect(pixelimage* m, const values& v) {
  m->MaskSoftRect(v[0].second, v[1].second, v[2].second, v[3].second, v[4].second, false);
}
void capsule(pixelimage* m, const values& v) {
  m->MaskCapsule(v[0].second, v[1].second, v[2].second, v[3].second, v[4].second, v[5].second, false);
}

const values kCircle = {{"VECircCentreX", 30}, {"VECircCentreY", 20}, {"VECircRadius", 12}, {"qx7_gradient_size", 9}};
const values kEllipse = {{"focus0_x", 20},     {"focus0_y", 18},     {"focus1_x", 44},
                         {"focus1_y", 30},     {"focal_distadd", 7}, {"qx7_gradient_size", 11}};
const values kRect = {{"qx7_rect_left", 12},
                      {"qx7_rect_top", 9},
                      {"qx7_rect_right", 50},
                      {"qx7_rect_bottom", 31},
                      {"qx7_gradient_size", 6}};
const values kLine = {{"VEPoint0X", 8},     {"VEPoint0Y", 40},    {"VEPoint1X", 55},
                      {"VEPoint1Y", 10},    {"VECircRadius", 5},  {"qx7_gradient_size", 7}};

const shape_row kShapes[] = {
    {"viff_shalpha_circle", false, false, kCircle, circle}, {"viff_shalpha_circli", false, true, kCircle, circle},
    {"viff_shalpha_elli", false, false, kEllipse, ellipse}, {"viff_shalpha_ello", false, true, kEllipse, ellipse},
    {"viff_shalpha_recti", false, false, kRect, rect},      {"viff_shalpha_recto", false, true, kRect, rect},
    {"viff_shalpha_rlini", false, false, kLine, capsule},   {"viff_shalpha_rlino", false, true, kLine, capsule},
    {"viff_shape_circle", true, false, kCircle, circle},    {"viff_shape_circli", true, true, kCircle, circle},
    {"viff_shape_elli", true, false, kEllipse, ellipse},    {"viff_shape_ello", true, true, kEllipse, ellipse},
    {"viff_shape_recti", true, false, kRect, rect},         {"viff_shape_recto", true, true, kRect, rect},
    {"viff_shape_rlini", true, false, kLine, capsule},      {"viff_shape_rlino", true, true, kLine, capsule},
};

// The library's mask of r's variables (inverted for an outside alpha shape; a container inverts in
// its blend).
void mask_of(const shape_row& r, const values& v, pixelimage* m) {
  fxtest::solid(m, 64, 48, 0);
  r.mask(m, v);
  if (r.outside && !r.container)
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) m->Row(y)[x] = argb{255 - (m->Row(y)[x] >> 24)} << 24;
}

TEST(ShapeMasks, EachClassIsItsGeometrysMaskOnItsSide) {
  for (const shape_row& r : kShapes) {
    shaped s(r.effect, r.v, {}, r.container);
    pixelimage m;
    mask_of(r, r.v, &m);
    EXPECT_EQ(r.container ? blend_misses(s, m, r.outside) : alpha_misses(s, m), 0) << r.effect;
    // Both sides and soft edges show in the frame.
    int opaque = 0, clear = 0, between = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        const int a = alpha(&m, x, y);
        opaque += a == 255, clear += a == 0, between += a > 0 && a < 255;
      }
    EXPECT_GT(opaque * clear * between, 0) << r.effect;
  }
}

TEST(ShapeMasks, DegenerateShapesCoverNothingOrEverything) {
  // Default variables (all 0), a reversed rectangle, a capsule radius below 0.1: no shape; an inside
  // alpha shape turns the parent transparent, an outside one opaque (a partly transparent parent too);
  // a container keeps the parent (inside) or takes the children's result (outside).
  const values reversed = {{"qx7_rect_left", 40}, {"qx7_rect_top", 5}, {"qx7_rect_right", 10}, {"qx7_rect_bottom", 30}};
  const values upside = {{"qx7_rect_left", 10}, {"qx7_rect_top", 30}, {"qx7_rect_right", 40}, {"qx7_rect_bottom", 5}};
  const values thin = {{"VEPoint1X", 40}, {"VEPoint1Y", 30}, {"VECircRadius", 0.09}, {"qx7_gradient_size", 20}};
  pixelimage none;
  fxtest::solid(&none, 64, 48, 0);
  for (const shape_row& r : kShapes) {
    std::vector<values> cases = {{}};
    if (r.mask == rect) cases = {{}, reversed, upside};
    if (r.mask == capsule) cases = {{}, thin};
    for (const values& v : cases) {
      shaped s(r.effect, v, {}, r.container);
      pixelimage m;
      fxtest::solid(&m, 64, 48, r.outside && !r.container ? 0xFF000000u : 0);
      EXPECT_EQ(r.container ? blend_misses(s, m, r.outside) : alpha_misses(s, m), 0) << r.effect << " " << v.size();
    }
  }
}

TEST(ShapeMasks, TheContainerBlendLosesUpToOneStepOnBothSides) {
  // No children: the work image is the parent's frame, and both sides divide by 256.
  pixelimage flat;
  fxtest::solid(&flat, 16, 8, 0xFF6401FFu);  // alpha 255, red 100, green 1, blue 255
  for (const char* e : {"viff_shape_circle", "viff_shape_circli", "viff_shape_recto", "viff_policonti"}) {
    picture_project pp(flat, {e});
    if (std::string(e) == "viff_policonti")
      for (const auto& [x, y] : points{{1, 1}, {12, 2}, {5, 6}}) ASSERT_EQ(pp.p.AddPoint(x, y, 0, &pp.error), K_OK);
    const pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    int wrong = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 16; x++) wrong += out->Row(y)[x] != 0xFE6300FEu;
    EXPECT_EQ(wrong, 0) << e;
  }
}

TEST(ShapeMasks, FeatherZeroIsHardAndTheRectanglesFeatherStopsAtItsHalfDiagonal) {
  // Radius 10 about (32, 24) without feather: the pixel at exactly 10 is outside, 9.9 inside.
  shaped hard("viff_shalpha_circle", {{"VECircCentreX", 32}, {"VECircCentreY", 24}, {"VECircRadius", 10}});
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const int a = alpha(hard.out, x, y);
      ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
    }
  EXPECT_EQ(alpha(hard.out, 42, 24), 0);
  EXPECT_EQ(alpha(hard.out, 32, 14), 0);
  EXPECT_EQ(alpha(hard.out, 41, 24), 255);
  // A 10 × 10 rectangle with feather 100 ramps as with feather sqrt(50) = 7.07.
  const values rect10 = {{"qx7_rect_left", 20}, {"qx7_rect_top", 15}, {"qx7_rect_right", 30}, {"qx7_rect_bottom", 25}};
  values wide = rect10, limit = rect10;
  wide.emplace_back("qx7_gradient_size", 100);
  limit.emplace_back("qx7_gradient_size", std::sqrt(50.0));
  shaped a("viff_shalpha_recti", wide), b("viff_shalpha_recti", limit);
  EXPECT_EQ(bytes_of(a.out), bytes_of(b.out));
  EXPECT_EQ(alpha(a.out, 25, 20), 255);
  EXPECT_GT(alpha(a.out, 25, 8), 0);  // 7 pixels above the top: still in the ramp
  EXPECT_EQ(alpha(a.out, 25, 7), 0);  // 8 pixels: beyond it
}

TEST(ShapeMasks, ValuesNoPanelWouldGiveRender) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const shape_row& r : kShapes)
    for (const double v : {nan, HUGE_VAL, -HUGE_VAL, 1e300}) {
      values given = r.v;
      for (auto& [name, value] : given) value = v;
      shaped s(r.effect, given, {}, r.container);
      EXPECT_NE(s.out, nullptr) << r.effect;
    }
}

// ---- polygons and ovals -----------------------------------------------------------------------------

void polygon_mask(const points& corners, bool invert, pixelimage* m) {
  pixelimage marks;
  fxtest::solid(m, 64, 48, 0x55000000u);
  std::vector<intpoint> at;
  for (const auto& [x, y] : corners) at.emplace_back(x, y);
  std::vector<intpoint*> list;
  for (intpoint& p : at) list.push_back(&p);
  EXPECT_EQ(m->MaskPolygon(list.data(), static_cast<int>(list.size()), &marks, invert), VX_OK);
}

TEST(PolygonMasks, TrianglesAndClippedPolygonsInsideAndOutside) {
  const points triangle = {{10, 5}, {50, 12}, {20, 40}};
  const points clipped = {{-30, -10}, {90, 20}, {30, 70}, {5, 30}};  // partly beyond every side
  for (const points& corners : {triangle, clipped}) {
    for (const bool outside : {false, true}) {
      shaped a(outside ? "viff_polialpo" : "viff_polialph", {}, corners);
      pixelimage m;
      polygon_mask(corners, outside, &m);
      EXPECT_EQ(alpha_misses(a, m), 0) << outside;
      shaped c(outside ? "viff_policonto" : "viff_policonti", {}, corners, true);
      EXPECT_EQ(blend_misses(c, m, false), 0) << outside;
    }
  }
  // The triangle's corners and the pixels its edges pass through are inside.
  shaped in("viff_polialph", {}, triangle);
  for (const auto& [x, y] : points{{10, 5}, {50, 12}, {20, 40}, {35, 26}, {14, 19}, {30, 9}})
    EXPECT_EQ(alpha(in.out, x, y), 255) << x << "," << y;
  EXPECT_EQ(alpha(in.out, 9, 5), 0);
}

TEST(PolygonMasks, PolygonsWithoutAMaskLeaveTheParent) {
  // Two points, points on one row or on one column: the alpha masks keep the parent's alpha and the
  // containers compose nothing (the parent keeps its pixels, whatever the scratch held).
  const points cases[] = {{}, {{5, 5}, {40, 30}}, {{3, 10}, {30, 10}, {60, 10}}, {{20, 2}, {20, 40}, {20, 20}, {20, 9}}};
  for (const points& corners : cases)
    for (const char* e : {"viff_polialph", "viff_polialpo", "viff_policonti", "viff_policonto"}) {
      const bool container = std::string(e).find("conti") != std::string::npos ||
                             std::string(e).find("conto") != std::string::npos;
      shaped s(e, {}, corners, container);
      EXPECT_EQ(bytes_of(s.out), bytes_of(&s.pp.picture)) << e << " with " << corners.size();
    }
}

TEST(OvalContainers, TheOvalAndItsComplementSplitEveryPixel) {
  const std::string work = negated_bytes();
  const values crops[] = {
      {},  // the whole frame
      {{"qx7_SourceCropLeft", 20}, {"qx7_SourceCropTop", 4}, {"qx7_SourceCropRight", 34}, {"qx7_SourceCropBottom", 4}},
      {{"qx7_SourceCropLeft", 3}, {"qx7_SourceCropTop", 17}, {"qx7_SourceCropRight", 7}, {"qx7_SourceCropBottom", 20}},
  };
  for (const values& crop : crops) {
    shaped in("viff_oval", crop, {}, true), out("viff_ovali", crop, {}, true);
    int split = 0, inside = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        argb w;
        std::memcpy(&w, work.data() + (size_t(y) * 64 + x) * 4, 4);
        const argb s = in.pp.picture.Row(y)[x];
        const bool a = in.out->Row(y)[x] == w, b = out.out->Row(y)[x] == w;
        split += a != b && (a ? out.out->Row(y)[x] == s : in.out->Row(y)[x] == s);
        inside += a;
      }
    EXPECT_EQ(split, 64 * 48) << crop.size();
    EXPECT_GT(inside, 0);
  }
  // The whole frame: the centre and the middle of each side inside, the corners outside.
  shaped whole("viff_oval", {}, {}, true);
  const auto taken = [&](int x, int y) { return whole.out->Row(y)[x] != whole.pp.picture.Row(y)[x]; };
  EXPECT_TRUE(taken(32, 24) && taken(1, 24) && taken(32, 1));
  EXPECT_FALSE(taken(0, 0) || taken(63, 47) || taken(0, 24));  // (0, 24): exactly on the ellipse
  // A tall oval in columns 20..29, rows 4..43 keeps its shape: its top row's middle is in, the
  // frame's top row is out (the height scaled by 10 / 40, not by 0).
  shaped tall("viff_oval", {{"qx7_SourceCropLeft", 20}, {"qx7_SourceCropTop", 4}, {"qx7_SourceCropRight", 34},
                            {"qx7_SourceCropBottom", 4}}, {}, true);
  EXPECT_NE(tall.out->Row(6)[25], tall.pp.picture.Row(6)[25]);
  EXPECT_EQ(tall.out->Row(0)[25], tall.pp.picture.Row(0)[25]);
  EXPECT_EQ(tall.out->Row(24)[19], tall.pp.picture.Row(24)[19]);
}

TEST(ShapeMasks, TheSameBytesOnOneThreadAndOnFour) {
  const points corners = {{10, 5}, {300, 40}, {200, 300}, {30, 200}, {150, 150}};
  std::vector<std::pair<const char*, values>> rows;
  for (const shape_row& r : kShapes) rows.emplace_back(r.effect, r.v);
  for (const char* e : {"viff_polialph", "viff_polialpo", "viff_policonti", "viff_policonto", "viff_oval", "viff_ovali"})
    rows.emplace_back(e, values{});
  for (const auto& [e, v] : rows) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      renderbands::SetThreads(i == 0 ? 1 : 4);
      picture_project pp(320, 320, {e}, 3);
      for (const auto& [name, value] : v) pp.set(name, value * 5);
      if (std::string(e).find("poli") != std::string::npos)
        for (const auto& [x, y] : corners) EXPECT_EQ(pp.p.AddPoint(x, y, 0, &pp.error), K_OK);
      bytes[i] = bytes_of(pp.render());
    }
    renderbands::SetThreads(0);
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[0], bytes[1]) << e;
  }
}

// ---- tools and overlays -----------------------------------------------------------------------------

struct tool_setup {
  picture_project pp;
  made_panel m;
  drag_screen screen;
  QX7VideoEffect* effect = nullptr;
  explicit tool_setup(const char* effect_class, bool render = true) : pp(64, 48, {effect_class}) {
    effect = pp.p.LastEffect();
    if (render) EXPECT_NE(pp.render(), nullptr);
    EXPECT_EQ(effect->HandleTool(0, m.panel), K_OK);
  }
  double at(const char* name) { return effect->GetValueAt(0, name); }
  kresult draw(const std::string& key, int x0, int y0, int x1, int y1) {
    dragtool* t = m.panel->Tool(key);
    if (!t) return K_BADARG;
    screen.drag(t, x0, y0, x1, y1);
    return effect->HandleTool(0, t);
  }
};

TEST(ShapeTools, EachGeometryOffersItsToolsAndTheirTexts) {
  const struct {
    const char* effect;
    std::vector<std::string> own;
  } rows[] = {
      {"viff_shalpha_circle", {"dragtool_circle_circ", "dragtool_line_grad"}},
      {"viff_shape_circli", {"dragtool_circle_circ", "dragtool_line_grad"}},
      {"viff_shalpha_ello", {"dragtool_line_focs", "dragtool_daad", "dragtool_line_grad"}},
      {"viff_shape_elli", {"dragtool_line_focs", "dragtool_daad", "dragtool_line_grad"}},
      {"viff_shalpha_recti", {"dragtool_rect_rect", "dragtool_line_grad"}},
      {"viff_shape_recto", {"dragtool_rect_rect", "dragtool_line_grad"}},
      {"viff_shalpha_rlino", {"dragtool_line_focs", "dragtool_daad", "dragtool_line_grad"}},
      {"viff_shape_rlini", {"dragtool_line_focs", "dragtool_daad", "dragtool_line_grad"}},
  };
  for (const auto& r : rows) {
    tool_setup s(r.effect);
    std::vector<std::string> want = {"QX7VideoEffect_dragtool_noop"};  // no crop tools: no crop variables
    for (const std::string& own : r.own) want.push_back(std::string(r.effect) + "_" + own);
    EXPECT_EQ(s.m.panel->asked, want) << r.effect;
    EXPECT_EQ(s.effect->HandleTool(0, nullptr), K_FAIL);
    EXPECT_EQ(s.effect->HandleTool(0, s.pp.p.Clip()), K_FAIL);
  }
  const struct {
    const char *effect, *key, *text;
  } texts[] = {
      {"viff_shalpha_circle", "circ", "draw the circle"},
      {"viff_shape_circli", "grad", "draw a line indicating gradient size"},
      {"viff_shalpha_elli", "focs", "draw line indicating focal points."},
      {"viff_shape_ello", "daad", "indicate point on the circumference"},
      {"viff_shape_recti", "rect", "draw the rectangle"},
      {"viff_shalpha_rlino", "focs", "draw line."},
      {"viff_shape_rlini", "daad", "indicate point on the circumference"},
  };
  for (const auto& t : texts) {
    object* text = find_class(t.effect)->GetText(t.key);
    kstring shown;
    ASSERT_NE(text, nullptr) << t.effect;
    ASSERT_EQ(text->GetMemberString("Text", &shown, ""), K_OK);
    EXPECT_STREQ(shown.GetText(), t.text) << t.effect;
  }
}

TEST(ShapeTools, TheToolsKeyTheirGeometrysVariables) {
  {
    tool_setup s("viff_shalpha_circle");
    ASSERT_EQ(s.draw("viff_shalpha_circle_dragtool_circle_circ", 10, 12, 13, 16), K_OK);
    EXPECT_EQ(s.at("VECircCentreX"), 10);
    EXPECT_EQ(s.at("VECircCentreY"), 12);
    EXPECT_EQ(s.at("VECircRadius"), 5);
    ASSERT_EQ(s.draw("viff_shalpha_circle_dragtool_line_grad", 0, 0, 6, 8), K_OK);
    EXPECT_EQ(s.at("qx7_gradient_size"), 10);
  }
  {
    tool_setup s("viff_shape_elli");
    ASSERT_EQ(s.draw("viff_shape_elli_dragtool_line_focs", 10, 10, 30, 10), K_OK);
    EXPECT_EQ(s.at("focus0_x"), 10);
    EXPECT_EQ(s.at("focus1_x"), 30);
    EXPECT_EQ(s.at("focus1_y"), 10);
    // A point on the segment: no distance to add; one 5 above its middle: 2 × sqrt(125) − 20.
    ASSERT_EQ(s.draw("viff_shape_elli_dragtool_daad", 18, 10, 22, 10), K_OK);
    EXPECT_EQ(s.at("focal_distadd"), 0);
    ASSERT_EQ(s.draw("viff_shape_elli_dragtool_daad", 20, 5, 20, 5), K_OK);
    EXPECT_NEAR(s.at("focal_distadd"), 2 * std::sqrt(125.0) - 20, 1e-9);
  }
  {
    tool_setup s("viff_shalpha_rlini");
    ASSERT_EQ(s.draw("viff_shalpha_rlini_dragtool_line_focs", 10, 10, 30, 10), K_OK);
    EXPECT_EQ(s.at("VEPoint0X"), 10);
    EXPECT_EQ(s.at("VEPoint1X"), 30);
    ASSERT_EQ(s.draw("viff_shalpha_rlini_dragtool_daad", 36, 18, 36, 18), K_OK);  // beyond the end (30, 10)
    EXPECT_EQ(s.at("VECircRadius"), 10);
    ASSERT_EQ(s.draw("viff_shalpha_rlini_dragtool_daad", 20, 15, 20, 17), K_OK);  // above the segment
    EXPECT_EQ(s.at("VECircRadius"), 6);
  }
  {
    tool_setup s("viff_shape_recto");
    ASSERT_EQ(s.draw("viff_shape_recto_dragtool_rect_rect", 4, 6, 20, 30), K_OK);
    EXPECT_EQ(s.at("qx7_rect_left"), 4);
    EXPECT_EQ(s.at("qx7_rect_top"), 6);
    EXPECT_EQ(s.at("qx7_rect_right"), 20);
    EXPECT_EQ(s.at("qx7_rect_bottom"), 30);
  }
  {
    // Without a rendered frame the rectangle keys nothing, and says the event was taken.
    tool_setup s("viff_shalpha_recti", false);
    EXPECT_EQ(s.draw("viff_shalpha_recti_dragtool_rect_rect", 4, 6, 20, 30), K_OK);
    EXPECT_FALSE(s.effect->HasKeyAt(0, "qx7_rect_left"));
  }
}

// The pixels of a grey preview that an overlay changed.
int changed(const pixelimage& preview) {
  int n = 0;
  for (int y = 0; y < preview.height; y++)
    for (int x = 0; x < preview.width; x++) n += preview.Row(y)[x] != 0xFF808080u;
  return n;
}

TEST(ShapeTools, TheOutlineShowsTheFeatherRingFromTwoScaledPixels) {
  // The preview is twice the frame's size: a feather of 1 is 2 preview pixels, 0.9 truncates to 1.
  const struct {
    const char* effect;
    values v;
    const char* tool;
  } rows[] = {
      {"viff_shalpha_circle", {{"VECircCentreX", 32}, {"VECircCentreY", 24}, {"VECircRadius", 10}}, "circle_circ"},
      {"viff_shape_elli", {{"focus0_x", 20}, {"focus0_y", 24}, {"focus1_x", 40}, {"focus1_y", 24}, {"focal_distadd", 8}},
       "line_focs"},
      {"viff_shalpha_recto", {{"qx7_rect_left", 10}, {"qx7_rect_top", 10}, {"qx7_rect_right", 40}, {"qx7_rect_bottom", 30}},
       "rect_rect"},
      {"viff_shape_rlini", {{"VEPoint0X", 10}, {"VEPoint0Y", 24}, {"VEPoint1X", 50}, {"VEPoint1Y", 24}, {"VECircRadius", 6}},
       "line_focs"},
  };
  for (const auto& r : rows) {
    int drawn[3] = {0, 0, 0};
    const double feathers[] = {0, 0.9, 1};
    for (int i = 0; i < 3; i++) {
      tool_setup s(r.effect);
      for (const auto& [name, value] : r.v) s.pp.set(name, value);
      s.pp.set("qx7_gradient_size", feathers[i]);
      pixelimage preview;
      fxtest::solid(&preview, 128, 96, 0xFF808080u);
      s.effect->DrawOverlay(&preview, 0, s.effect->crop_move_tool);  // not its tool: nothing
      EXPECT_EQ(changed(preview), 0);
      s.effect->DrawOverlay(&preview, 0, s.m.panel->Tool(std::string(r.effect) + "_dragtool_" + r.tool));
      drawn[i] = changed(preview);
    }
    EXPECT_GT(drawn[0], 20) << r.effect;
    EXPECT_EQ(drawn[1], drawn[0]) << r.effect;   // no ring below 2 scaled pixels
    EXPECT_GT(drawn[2], drawn[0] + 20) << r.effect;  // the ring
  }
}

TEST(PolygonTools, ThePointToolsShapeThePolygonAndTheOverlayClosesIt) {
  // The alpha masks have crop variables and crop tools; the containers only the point tools.
  const struct {
    const char* effect;
    bool crop;
  } rows[] = {{"viff_polialph", true}, {"viff_polialpo", true}, {"viff_policonti", false}, {"viff_policonto", false}};
  for (const auto& r : rows) {
    tool_setup s(r.effect);
    std::vector<std::string> want = {"QX7VideoEffect_dragtool_noop"};
    if (r.crop) want.insert(want.end(), {"QX7VideoEffect_dragtool_rect_effrect", "QX7VideoEffect_dragtool_line_effrclk"});
    want.emplace_back("QX7VideoEffect_dragtool_point_new");
    EXPECT_EQ(s.m.panel->asked, want) << r.effect;
    EXPECT_EQ(s.effect->FindTimedProperty("qx7_SourceCropLeft") != nullptr, r.crop);
    EXPECT_EQ(s.effect->FindTimedProperty("HAPPINESS") != nullptr, !r.crop);
  }
  tool_setup s("viff_polialph");
  for (const auto& [x, y] : points{{10, 5}, {50, 12}, {20, 40}, {60, 45}})
    ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_point_new", x, y, x, y), K_OK);
  ASSERT_EQ(s.effect->HandleTool(0, s.m.panel), K_OK);  // now with points: select, move, delete
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_point_delete", 59, 44, 59, 44), K_OK);
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_point_move", 48, 14, 48, 14), K_OK);  // (50, 12) to (48, 14)
  ASSERT_EQ(s.draw("QX7VideoEffect_dragtool_point_select", 10, 5, 10, 5), K_OK);
  const pixelimage* out = s.pp.render();
  ASSERT_NE(out, nullptr);
  pixelimage m;
  polygon_mask({{10, 5}, {48, 14}, {20, 40}}, false, &m);
  int wrong = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) wrong += alpha(out, x, y) != alpha(&m, x, y);
  EXPECT_EQ(wrong, 0);
  pixelimage preview;
  fxtest::solid(&preview, 128, 96, 0xFF808080u);
  s.effect->DrawOverlay(&preview, 0, s.m.panel->Tool("QX7VideoEffect_dragtool_point_move"));
  EXPECT_GT(changed(preview), 100);
  // The closing edge (20, 40)–(10, 5) crosses preview row 45 at column 30.
  EXPECT_TRUE(preview.Row(45)[29] != 0xFF808080u || preview.Row(45)[30] != 0xFF808080u ||
              preview.Row(45)[31] != 0xFF808080u);
}

TEST(OvalContainers, ThePanelOffersTheOvalCropTool) {
  for (const char* e : {"viff_oval", "viff_ovali"}) {
    tool_setup s(e);
    const std::vector<std::string> want = {"QX7VideoEffect_dragtool_noop", "QX7VideoEffect_dragtool_oval_effoval"};
    EXPECT_EQ(s.m.panel->asked, want) << e;
    EXPECT_NE(s.effect->FindTimedProperty("EffAdjMax"), nullptr);
    EXPECT_NE(s.effect->FindTimedProperty("qx7_SourceCropLeft"), nullptr);
  }
}

TEST(ShapeClasses, RegisterInTheirPlaces) {
  fxtest::setup();
  std::vector<std::pair<std::string, std::string>> rows = {
      {"viff_oval", "viff_cont_shapesharp"},      {"viff_ovali", "viff_cont_shapesharp"},
      {"viff_policonti", "viff_cont_shapesharp"}, {"viff_policonto", "viff_cont_shapesharp"},
      {"viff_polialph", "viff_alphashape"},       {"viff_polialpo", "viff_alphashape"},
  };
  for (const shape_row& r : kShapes) rows.emplace_back(r.effect, r.container ? "viff_cont_shapegrad" : "viff_alphashape");
  for (const auto& [name, base] : rows) {
    a_class* c = find_class(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_FALSE(c->is_abstract) << name;
    EXPECT_EQ(c->GetParent()->GetName(), base) << name;
  }
}

}  // namespace
