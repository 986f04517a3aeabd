// The video effect base: the frame path, crops, sub-steps, directions, colour variables and the blends
// by the work image's alpha.
#include <cmath>
#include <numbers>

#include "plugin/mmeditor/effects/i_viff_plain.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;
using fxtest::setup;

// A registered effect that does nothing of its own (the base's ProcessFrame).
void register_plain_test_effect() {
  // The setup call comes first because the lookup and the registration below both use the class
  // registry. Two tests call this helper, so the lookup keeps the second call from registering the
  // name again. A failed ASSERT here only leaves the helper, not the calling test.
  setup();
  if (!find_class("t_plain_effect")) {
    ASSERT_NE(register_class("t_plain_effect", "viff_bmfilter", plain_video_effect_factory), nullptr);
  }
}

// A null result is expected in two situations: an effect constructed with no parent, and one whose
// clip has not rendered yet. GetRenderedFrame must then stay null too, until a full render through
// the project gives the effect a frame.
TEST(VideoEffect, WithoutAParentOrItsFrameNothingIsRendered) {
  setup();
  a_ref ref(A_REF_HERE);
  ASSERT_EQ(ref.Construct("viff_negrgb", "lonely", 0, A_REF_HERE), K_OK);
  auto* effect = dynamic_cast<QX7VideoEffect*>(ref.member);
  ASSERT_NE(effect, nullptr);
  effect->RefreshTimedProperties();
  render_request request;
  EXPECT_EQ(effect->RenderVideoFrame(&request, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(effect->GetRenderedFrame(), nullptr);
  // Under a clip that has not rendered (its frame is not valid): still nothing, the clip untouched.
  picture_project pp(32, 16, {"viff_negrgb"});
  EXPECT_EQ(pp.p.LastEffect()->RenderVideoFrame(&request, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pp.p.LastEffect()->GetRenderedFrame(), nullptr);
  // After a render the effect keeps its processed frame.
  ASSERT_NE(pp.render(), nullptr);
  pixelimage* own = pp.p.LastEffectFrame();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->width, 32);
  EXPECT_EQ(pp.p.LastEffect()->GetMemberInt("Width", 0), 32);
  // Exclusive-or with 0x00FFFFFF turns each colour byte v into 255 - v and leaves the alpha byte
  // as it was.
  EXPECT_EQ(own->Row(0)[0], pp.picture.Row(0)[0] ^ 0x00FFFFFFu);
}

TEST(VideoEffect, TheBaseProcessLeavesTheFrameAsItWas) {
  register_plain_test_effect();
  picture_project pp(40, 24, {"t_plain_effect"});
  pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(bytes_of(out), bytes_of(&pp.picture));
}

TEST(VideoEffect, TheCropRectangleLimitsTheChange) {
  const int w = 40, h = 24;
  const struct {
    double left, top, right, bottom;
    // The rectangle is half-open. Right and bottom crops are distances from those edges, so
    // cropping 5, 3, 10, 4 from 40 × 24 gives x 5 to 29 and y 3 to 19.
    intrect changed;  // the pixels negated; the rest as they were
  } rows[] = {
      {0, 0, 0, 0, {0, 0, w, h}},           {5, 3, 10, 4, {5, 3, w - 10, h - 4}},
      {20, 0, 20, 0, {0, 0, 0, 0}},          // left + right = width: nothing
      {30, 0, 25, 0, {0, 0, 0, 0}},          // beyond it
      {0, 24, 0, 0, {0, 0, 0, 0}},           // top = height
      {-5, -5, 0.9, 1.7, {0, 0, w, h - 1}},  // outside the frame clipped, fractions truncated
  };
  for (const auto& r : rows) {
    // A new project for each row keeps the crop values of one row from carrying over into the
    // next.
    picture_project pp(w, h, {"viff_negrgb"});
    pp.set("qx7_SourceCropLeft", r.left);
    pp.set("qx7_SourceCropTop", r.top);
    pp.set("qx7_SourceCropRight", r.right);
    pp.set("qx7_SourceCropBottom", r.bottom);
    pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const bool inside = x >= r.changed.x1 && x < r.changed.x2 && y >= r.changed.y1 && y < r.changed.y2;
        const argb was = pp.picture.Row(y)[x];
        // Mismatches are counted and checked once per table row, so a wrong crop gives one failure
        // instead of up to 960.
        wrong += out->Row(y)[x] != (inside ? was ^ 0x00FFFFFFu : was);
      }
    EXPECT_EQ(wrong, 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(VideoEffect, EffectsApplyInTheOrderAddedAndChildrenFirst) {
  picture_project order(24, 16, {"viff_desaturate", "viff_negrgb"});
  pixelimage* out = order.render();
  ASSERT_NE(out, nullptr);
  // Grey first, then negated: every pixel is 255 - luma in each colour.
  const argb p = order.picture.Row(3)[5];
  // The luma is truncated before the subtraction. White gives 235.045, so 235, and ends as 20;
  // negating first would turn it black and end at 16, so the value depends on the order of the two
  // effects.
  const uint32_t g =
      255 - static_cast<uint32_t>(std::trunc(0.257 * argb_red(p) + 0.504 * argb_green(p) + 0.098 * argb_blue(p) + 16));
  EXPECT_EQ(out->Row(3)[5], (p & 0xFF000000u) | g << 16 | g << 8 | g);
  // A child effect works on its parent effect's frame before the parent does.
  picture_project nested(24, 16, {"viff_negrgb"});
  std::string error;
  ASSERT_EQ(nested.p.AddChild("viff_l2r", &error), K_OK) << error;
  out = nested.render();
  ASSERT_NE(out, nullptr);
  // The mirror moves column x to 23 - x, so column 0 must show the negated column 23 of the same
  // row.
  EXPECT_EQ(out->Row(2)[0], nested.picture.Row(2)[23] ^ 0x00FFFFFFu);
  EXPECT_EQ(out->Row(7)[23], nested.picture.Row(7)[0] ^ 0x00FFFFFFu);
}

TEST(VideoEffect, FrameFlagsApplyToTheWorkImage) {
  register_plain_test_effect();
  picture_project pp(24, 16, {"t_plain_effect"});
  ASSERT_EQ(pp.p.LastEffect()->SetMemberInt("tsflags", TS_FLAG_FLIP_Y), K_OK);
  pp.p.LastEffect()->RefreshTimedProperties();
  pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  // The plain effect changes no pixels itself, so the flip can come only from the flags: row 0
  // shows row 15 of the 16.
  EXPECT_EQ(out->Row(0)[4], pp.picture.Row(15)[4]);
}

TEST(VideoEffect, SubstepsFollowTheQuality) {
  // The raw count fits quality × 15 truncated: 0.5 gives 7.5, so 7, and 2 gives 30. The step
  // widths use n, the raw count held between 1 and 15, so a raw 0 never divides by zero. Sub-steps
  // count as used from 0.01 upwards, and an undefined quality acts like 0.
  const struct {
    double quality;
    int32_t raw, n;
    bool uses;
  } rows[] = {{0, 0, 1, false},  {0.009, 0, 1, false}, {0.01, 0, 1, true}, {0.05, 0, 1, true},
              {0.5, 7, 7, true}, {1, 15, 15, true},    {2, 30, 15, true},  {std::nan(""), 0, 1, false}};
  picture_project pp(16, 16, {"viff_negrgb"});
  for (const auto& r : rows) {
    ASSERT_NE(pp.render(0, r.quality), nullptr);
    QX7VideoEffect* e = pp.p.LastEffect();
    EXPECT_EQ(e->UsesSubsteps(), r.uses) << r.quality;
    EXPECT_EQ(e->PrepareSubsteps(), r.raw) << r.quality;
    EXPECT_DOUBLE_EQ(e->SubstepWidth(), 1.0 / r.n) << r.quality;
    EXPECT_DOUBLE_EQ(e->HalfSubstep(), 1.0 / (2.0 * r.n)) << r.quality;
  }
  // Without a request the quality is 0.
  pp.p.Clip()->RenderVideoFrame(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(pp.p.LastEffect()->Quality(), 0);
}

TEST(VideoEffect, VectorAngleTable) {
  const double pi = std::numbers::pi;
  // The angles fit atan(dy / dx), plus pi when dx is negative: (-1, -1) gives pi/4 + pi. They are
  // not brought into one turn, so (1, -1) is -pi/4 while straight (0, -1) is 3pi/2. A zero or
  // undefined vector gives 0, and huge components must not overflow.
  const struct {
    double dx, dy, angle;
  } rows[] = {
      {1, 0, 0},      {-1, 0, pi},         {0, 1, pi / 2},       {0, -1, 3 * pi / 2},
      {1, 1, pi / 4}, {-1, 1, 3 * pi / 4}, {-1, -1, 5 * pi / 4}, {1, -1, -pi / 4},
      {0, 0, 0},      {1e-300, 0, 0},      {std::nan(""), 1, 0}, {1e300, 1e300, pi / 4},
      {5, 0, 0},      {-3, 1e-12, pi},
  };
  for (const auto& r : rows) EXPECT_NEAR(vector_angle(r.dx, r.dy), r.angle, 1e-12) << r.dx << "," << r.dy;
}

TEST(VideoEffect, ColourVariablesReadAndKeyAsOneWord) {
  picture_project pp(16, 16, {"viff_negrgb"});
  QX7VideoEffect* e = pp.p.LastEffect();
  ASSERT_EQ(e->DeclareColourVariables("from"), K_OK);
  for (const char* part : {"RGBA_from_red", "RGBA_from_green", "RGBA_from_blue", "RGBA_from_alpha"})
    EXPECT_NE(e->FindTimedProperty(part), nullptr) << part;
  // Every byte value survives keying and reading.
  for (uint32_t b = 0; b < 256; b++) {
    // The four bytes follow different formulas so that swapped channels show up: b = 3 gives alpha
    // 3, red 252, green 1 and blue 21.
    const argb c = (b << 24) | ((255 - b) << 16) | (b / 2) << 8 | ((b * 7) & 0xFF);
    ASSERT_EQ(e->SetColourKeys("from", 0, c), K_OK);
    argb got = 0;
    e->GetColourAt(&got, "from", 0);
    ASSERT_EQ(got, c) << b;
  }
  // Values out of range (keyed by hand) give the nearest channel value; undefined ones 0.
  e->SetKeyframe(0, "RGBA_from_red", 7.5);
  e->SetKeyframe(0, "RGBA_from_green", -3);
  e->SetKeyframe(0, "RGBA_from_blue", std::nan(""));
  e->SetKeyframe(0, "RGBA_from_alpha", 0.5);
  argb got = 0;
  e->GetColourAt(&got, "from", 0);
  // Keys hold a channel as a fraction of 1. Red 7.5 is limited to FF, green -3 and the undefined
  // blue become 0, and alpha 0.5 gives 127.5, cut to 7F.
  EXPECT_EQ(got, 0x7FFF0000u);
  // Freely named channels: an empty name is skipped and reads as 0.
  e->GetChannelsAt(&got, 0, "RGBA_from_alpha", "", nullptr, "RGBA_from_red");
  EXPECT_EQ(got, 0xFF7F0000u);
  // The last name receives the alpha byte, which is 0 in this colour, so the red variable is keyed
  // 0 and not 1. The null names are skipped.
  ASSERT_EQ(e->SetChannelKeys(0, 0x00FF0000u, nullptr, nullptr, nullptr, "RGBA_from_red"), K_OK);
  EXPECT_EQ(e->GetValueAt(0, "RGBA_from_red"), 0);
}

TEST(VideoEffect, BlendsByTheWorkImagesAlpha) {
  picture_project pp(8, 8, {"viff_negrgb"});
  ASSERT_NE(pp.render(), nullptr);
  QX7VideoEffect* e = pp.p.LastEffect();
  pixelimage* work = pp.p.LastEffectFrame();
  ASSERT_NE(work, nullptr);
  const struct {
    argb w, t;
    // Shifting by 8 divides by 256, not 255, so even full alpha loses a little: 0x20 × 255 >> 8 is
    // 0x1F. At alpha 0x80, red FF over 0 gives 7F, and the inverse form gives blue 7E, 7F in the
    // two channels.
    argb colours, colours_inverse, rgba, rgba_inverse;
  } rows[] = {
      // (w × a + t × (255 − a)) >> 8 per channel; the colour-only forms keep the target's alpha.
      {0xFF204060u, 0x10A0C0E0u, 0x101F3F5Fu, 0x109FBFDFu, 0xFE1F3F5Fu, 0x0F9FBFDFu},
      {0x00FFFFFFu, 0x80102030u, 0x800F1F2Fu, 0x80FEFEFEu, 0x7F0F1F2Fu, 0x00FEFEFEu},
      {0x80FF0000u, 0xFF0000FFu, 0xFF7F007Eu, 0xFF7E007Fu, 0xBE7F007Eu, 0xBF7E007Fu},
  };
  for (const auto& r : rows) {
    pixelimage target;
    ASSERT_EQ(target.Allocate(4, 4), VX_OK);
    const auto run = [&](auto blend) {
      // Both pixels are set again before each blend, since the blend overwrites the target. Work
      // and target are read at the same position, with no scaling between the 8 × 8 and 4 × 4
      // images.
      work->Row(1)[2] = r.w;
      target.Fill(&r.t);
      (e->*blend)(&target, 0, nullptr, nullptr);
      return target.Row(1)[2];
    };
    EXPECT_EQ(run(&QX7VideoEffect::BlendByWorkAlpha), r.colours) << std::hex << r.w;
    EXPECT_EQ(run(&QX7VideoEffect::BlendByInverseWorkAlpha), r.colours_inverse) << std::hex << r.w;
    EXPECT_EQ(run(&QX7VideoEffect::BlendRGBAByWorkAlpha), r.rgba) << std::hex << r.w;
    EXPECT_EQ(run(&QX7VideoEffect::BlendRGBAByInverseWorkAlpha), r.rgba_inverse) << std::hex << r.w;
  }
  // A target larger than the work image is left alone.
  pixelimage big;
  // Only the width exceeds the 8 × 8 work image, by one column, and that alone must stop the
  // blend.
  ASSERT_EQ(big.Allocate(9, 8), VX_OK);
  const argb c = 0x12345678u;
  big.Fill(&c);
  e->BlendByWorkAlpha(&big, 0, nullptr, nullptr);
  EXPECT_EQ(big.Row(0)[0], c);
}

TEST(VideoEffect, ComposeSavingSourceKeepsTheSourceInTheWorkImage) {
  picture_project pp(16, 8, {"viff_negrgb"});
  ASSERT_NE(pp.render(), nullptr);
  QX7VideoEffect* e = pp.p.LastEffect();
  pixelimage source, backup;
  // The call overwrites its source, so it gets a copy and the project's picture stays intact.
  ASSERT_EQ(pp.picture.CopyTo(&source), VX_OK);
  const std::string before = bytes_of(&source);
  // Both contents are saved before the call because it changes both images. Afterwards they must
  // have changed places.
  const std::string processed = bytes_of(pp.p.LastEffectFrame());
  ASSERT_EQ(e->ComposeSavingSource(&source, 0, &backup, nullptr), K_OK);
  EXPECT_EQ(bytes_of(&source), processed);
  EXPECT_EQ(bytes_of(pp.p.LastEffectFrame()), before);
}

}  // namespace
