// The matrix filters and the box containers through the render harness: the window follows MatrixSize,
// the edge filters' channels, the chroma blur, the blur beside ImageMagick's mean filter, the boxes, the
// "matsiz" tool, hostile values and the same bytes on one thread and on four.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "plugin/mmeditor/effects/convolution/i_viff_convolution.h"
#include "plugin/mmeditor/effects/tests/effect_fixture.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/renderbands.h"
#include "tests/support/testsupport.h"

namespace {

using fxtest::bytes_of;
using fxtest::picture_project;

// Hostile sizes for the window test: neither value can be converted to an integer directly, so the
// filters have to bring them into range first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The pattern of picture_project(64, 48, ..., seed) filtered by the library's window operation.
std::string library_result(int radius, int (*op)(pixelimage*, int), uint32_t seed = 1) {
  // Repeats the picture that picture_project builds, with the same size, fill and default seed, so
  // its bytes can be compared directly with those of a rendered effect.
  pixelimage img;
  EXPECT_EQ(img.Allocate(64, 48), VX_OK);
  fxtest::fill_pattern(&img, seed);
  op(&img, radius);
  return bytes_of(&img);
}

// These wrappers give the three window operations one signature, so that a table row can hold any
// of them as a function pointer.
int blur_colour(pixelimage* img, int r) { return img->BlurColour(r, nullptr); }
int blur_alpha(pixelimage* img, int r) { return img->BlurAlpha(r, nullptr); }
int choke(pixelimage* img, int r) { return img->ChokeAlpha(r, 1.0, nullptr); }

// Renders one effect at time 0 with MatrixSize set there. The bytes are returned as a string
// because the project, and the frame with it, ends with this function.
std::string rendered(const char* effect, double matrix_size) {
  picture_project pp(64, 48, {effect});
  pp.set("MatrixSize", matrix_size);
  return bytes_of(pp.render());
}

}  // namespace

// The size is cut to an integer and held between 1 and 15, then used as the radius: 2.9 gives 2,
// infinity and 1e300 give 15, minus infinity and an undefined value give 1.
TEST(MatrixFilters, TheWindowFollowsTheTruncatedMatrixSizeAndHostileSizesStayInRange) {
  const struct {
    const char* effect;
    double size;
    int radius;
    int (*op)(pixelimage*, int);
  } rows[] = {
      {"viff_blurr", 1, 1, blur_colour},     {"viff_blurr", 2.9, 2, blur_colour},  {"viff_blurr", 15, 15, blur_colour},
      {"viff_blura", 1, 1, blur_alpha},      {"viff_blura", 2.9, 2, blur_alpha},   {"viff_blura", 15, 15, blur_alpha},
      {"viff_keysmoothe", 4, 4, choke},      {"viff_blurr", kNaN, 1, blur_colour}, {"viff_blurr", kInf, 15, blur_colour},
      {"viff_blura", -kInf, 1, blur_alpha},  {"viff_blura", 1e300, 15, blur_alpha},
  };
  for (const auto& r : rows) EXPECT_EQ(rendered(r.effect, r.size), library_result(r.radius, r.op)) << r.effect << " " << r.size;
}

// Runs the smallest, a middle and the largest size. For viff_edga the source colours must survive
// while alpha takes the edge strength; for viff_edge all four channels must carry one value.
TEST(MatrixFilters, EdgaKeepsColoursAndEdgeGivesEqualChannels) {
  for (double size : {1.0, 3.0, 15.0}) {
    picture_project a(64, 48, {"viff_edga"});
    a.set("MatrixSize", size);
    const pixelimage* out = a.render();
    ASSERT_NE(out, nullptr);
    // The extremes start reversed, so the first pixel replaces both.
    int colour_changed = 0, lo = 255, hi = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        colour_changed += (out->Row(y)[x] & 0xFFFFFF) != (a.picture.Row(y)[x] & 0xFFFFFF);
        lo = std::min<int>(lo, out->Row(y)[x] >> 24);
        hi = std::max<int>(hi, out->Row(y)[x] >> 24);
      }
    EXPECT_EQ(colour_changed, 0) << size;
    EXPECT_EQ(lo, 0) << size;  // the edge strength is stretched over the whole range
    EXPECT_EQ(hi, 255) << size;
    picture_project g(64, 48, {"viff_edge"});
    g.set("MatrixSize", size);
    out = g.render();
    ASSERT_NE(out, nullptr);
    int unequal = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) unequal += out->Row(y)[x] != (out->Row(y)[x] >> 24) * 0x01010101u;
    EXPECT_EQ(unequal, 0) << size;
  }
}

// Builds the expected picture by hand: convert to YUV, blur a copy, then take the chroma from the
// copy and everything else from the unblurred one.
TEST(MatrixFilters, TheChromaBlurAveragesUAndVAndKeepsLumaAndAlpha) {
  picture_project pp(64, 48, {"viff_blurr_chroma"});
  pp.set("MatrixSize", 2);
  const pixelimage* out = pp.render();
  ASSERT_NE(out, nullptr);
  pixelimage yuv, blurred;
  ASSERT_EQ(pp.picture.CopyTo(&yuv), VX_OK);
  yuv.RgbToYuv();
  ASSERT_EQ(yuv.CopyTo(&blurred), VX_OK);
  ASSERT_EQ(blurred.BlurColour(2, nullptr), VX_OK);
  int wrong = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      // The upper 16 bits hold alpha and luma, the lower 16 U and V. BlurColour also changed the
      // copy's luma, so only its lower half is used.
      const ayuv w = (yuv.Row(y)[x] & 0xFFFF0000u) | (blurred.Row(y)[x] & 0xFFFFu);
      // Compared after conversion back to RGB, so the reference passes through the same rounding
      // as the effect's output.
      wrong += out->Row(y)[x] != ayuv_to_argb(w);
    }
  EXPECT_EQ(wrong, 0);
}

// ---- beside ImageMagick ------------------------------------------------------------------------------

namespace {

// Writes the three colour bytes of each pixel and drops alpha, which this format cannot hold. The
// stream's state at the end reports a failed open as well as a failed write.
bool write_ppm(const pixelimage& img, const std::string& path) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.width << " " << img.height << "\n255\n";
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const argb c = img.Row(y)[x];
      const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
      f.write(rgb, 3);
    }
  return static_cast<bool>(f);
}

// The pixels of a binary 8-bit PPM as 0x00RRGGBB; empty when it cannot be read.
std::vector<argb> read_ppm(const std::string& path, int w, int h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int fw = 0, fh = 0, depth = 0;
  f >> magic >> fw >> fh >> depth;
  // Skips the single whitespace byte after the depth. The pixel data starts right behind it, and
  // skipping more could swallow pixels whose bytes look like spaces.
  f.get();
  if (magic != "P6" || fw != w || fh != h || depth != 255) return {};
  std::vector<argb> px(static_cast<size_t>(w) * h);
  for (argb& c : px) {
    unsigned char rgb[3];
    // A file cut short gives an empty result too, so the caller's size check catches it.
    if (!f.read(reinterpret_cast<char*>(rgb), 3)) return {};
    c = argb{rgb[0]} << 16 | argb{rgb[1]} << 8 | rgb[2];
  }
  return px;
}

}  // namespace

// Compares the colour blur with an independent mean filter at three window sizes, and is skipped
// where the convert tool is not installed.
TEST(MatrixFilters, TheColourBlurIsImageMagicksMeanWithRepeatedEdges) {
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  const std::string dir = qx7test::output_dir("matrix_filters");
  for (int size : {1, 3, 15}) {
    picture_project pp(64, 48, {"viff_blurr"}, 5);
    pp.set("MatrixSize", size);
    const pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    const std::string in = dir + "/in" + std::to_string(size) + ".ppm", mean = dir + "/mean" + std::to_string(size) + ".ppm";
    ASSERT_TRUE(write_ppm(pp.picture, in));
    // MatrixSize is a radius, so the window's side is twice the size plus one: 3 gives 7x7 and 15
    // gives 31x31.
    const std::string window = std::to_string(2 * size + 1) + "x" + std::to_string(2 * size + 1);
    ASSERT_EQ(qx7test::run_tool({"convert", in, "-virtual-pixel", "edge", "-statistic", "Mean", window, "-depth", "8", mean}), 0);
    const std::vector<argb> ref = read_ppm(mean, 64, 48);
    ASSERT_EQ(ref.size(), 64u * 48u) << size;
    int off = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        for (int shift : {0, 8, 16}) {
          const int a = (out->Row(y)[x] >> shift) & 0xFF, b = (ref[static_cast<size_t>(y) * 64 + x] >> shift) & 0xFF;
          off += std::abs(a - b) > 1;  // the mean truncates; ImageMagick rounds
        }
    EXPECT_EQ(off, 0) << "MatrixSize " << size;
  }
}

// ---- the box containers ------------------------------------------------------------------------------

TEST(BoxContainers, TheContentReplacesTheFrameInsideOrOutsideTheCrop) {
  std::string negated;
  {
    // The negation of the whole pattern, rendered once and kept as bytes. It is the expected
    // content for every row, since those projects start from the same picture.
    picture_project neg(64, 48, {"viff_negrgb"});
    negated = bytes_of(neg.render());
  }
  const struct {
    const char* effect;
    bool crop, child;
  } rows[] = {{"viff_box", false, true},  {"viff_boxi", false, true}, {"viff_box", true, true},
              {"viff_boxi", true, true},  {"viff_box", true, false},  {"viff_boxi", true, false}};
  for (const auto& r : rows) {
    picture_project pp(64, 48, {r.effect});
    // The crops are margins from each side: in a 64x48 frame they leave x from 10 to 43 (64 - 20 =
    // 44 is excluded) and y from 5 to 39 (48 - 8 = 40 is excluded).
    if (r.crop) {
      pp.set("qx7_SourceCropLeft", 10);
      pp.set("qx7_SourceCropTop", 5);
      pp.set("qx7_SourceCropRight", 20);
      pp.set("qx7_SourceCropBottom", 8);
    }
    if (r.child) {
      EXPECT_EQ(pp.p.AddChild("viff_negrgb", &pp.error), K_OK) << pp.error;
    }
    const pixelimage* out = pp.render();
    ASSERT_NE(out, nullptr);
    const bool outside = std::string(r.effect) == "viff_boxi";
    int wrong = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++) {
        const bool in_rect = !r.crop || (x >= 10 && x < 44 && y >= 5 && y < 40);
        // viff_box shows its content inside the rectangle and viff_boxi outside it. Without a crop
        // the whole frame counts as inside, so viff_boxi then shows no content; without a child
        // both leave the picture as it was.
        const bool content = r.child && in_rect != outside;
        // Reads the saved bytes as rows of 64 pixels with no gaps between them.
        const argb want = content ? reinterpret_cast<const argb*>(negated.data())[y * 64 + x] : pp.picture.Row(y)[x];
        wrong += out->Row(y)[x] != want;
      }
    EXPECT_EQ(wrong, 0) << r.effect << " crop " << r.crop << " child " << r.child;
  }
}

// ---- the matsiz tool ---------------------------------------------------------------------------------

TEST(MatrixSizeTool, ARectangleKeysAThirdOfItsWidthAndHeightAndTurnsTheToolsOff) {
  // The size is the sum of width and height divided by three and truncated: 20 + 25 gives 15, 3 +
  // 2 gives 1, 10 + 11 gives 7. The empty drag fails and leaves the 4 set beforehand.
  const struct {
    int w, h;
    kresult result;
    double size;
  } rows[] = {{20, 25, K_OK, 15}, {3, 2, K_OK, 1}, {10, 11, K_OK, 7}, {0, 0, K_FAIL, 4}};
  for (const auto& r : rows) {
    fxtest::made_panel m;
    fxtest::drag_screen screen;
    picture_project pp(64, 48, {"viff_edge"});
    pp.set("MatrixSize", 4);
    auto* e = dynamic_cast<viff_convolution*>(pp.p.LastEffect());
    ASSERT_NE(e, nullptr);
    ASSERT_NE(pp.render(), nullptr);
    // Given the panel, HandleTool asks it for the effect's tools; given a tool, further down, it
    // evaluates that tool's drag.
    ASSERT_EQ(e->HandleTool(0, m.panel), K_OK);
    // The panel's key joins owner class, tool class and tool name. The owner is the group
    // viff_convolution, not viff_edge, so the lookup has to use the group's name.
    dragtool* tool = m.panel->Tool("viff_convolution_dragtool_rect_matsiz");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(e->own_tools[0], tool);
    // Selected by hand, so that the later switch to the no-operation tool, or its absence after a
    // click, can be seen.
    m.panel->selected = tool;
    // The drag is given in frame pixels and doubled for the screen: the first row goes from (5, 6)
    // to (25, 31), which is (50, 32) to (90, 82) on the screen.
    screen.drag(tool, 5, 6, 5 + r.w, 6 + r.h);
    EXPECT_EQ(e->HandleTool(0, tool), r.result) << r.w << "x" << r.h;
    EXPECT_EQ(e->GetValueAt(0, "MatrixSize"), r.size) << r.w << "x" << r.h;
    // A drag that keyed leaves no drawing tool selected; a click changes nothing.
    EXPECT_EQ(m.panel->selected, r.result == K_OK ? e->noop_tool : tool) << r.w << "x" << r.h;
  }
  // The tool's text belongs to the same group class that owns the tool.
  a_class* c = find_class("viff_convolution");
  ASSERT_NE(c, nullptr);
  kstring text;
  ASSERT_NE(c->GetText("matsiz"), nullptr);
  EXPECT_EQ(c->GetText("matsiz")->GetMemberString("Text", &text, ""), K_OK);
  EXPECT_STREQ(text.GetText(), "indicate matrix size with mouse rectangle");
}

TEST(MatrixFilters, MatrixSizeIsOneToFifteen) {
  fxtest::setup();
  fxtest::expect_range("MatrixSize", 1, 15, 1);
}

// Renders each filter twice from identical projects, changing only the thread count, on a picture
// larger than in the other tests. An uneven crop at the left and top is set as well.
TEST(MatrixFilters, TheSameBytesOnOneThreadAndOnFour) {
  for (const char* name : {"viff_blurr", "viff_blura", "viff_blurr_chroma", "viff_edge", "viff_edga", "viff_keysmoothe",
                           "viff_box", "viff_boxi"}) {
    std::string got[2];
    for (int i = 0; i < 2; i++) {
      picture_project pp(640, 480, {name}, 9);
      // Not every filter in the list has these variables, and setting a missing one would count as
      // a failure, so each is looked up first.
      if (pp.p.LastEffect()->FindTimedProperty("MatrixSize")) pp.set("MatrixSize", 7);
      if (pp.p.LastEffect()->FindTimedProperty("EffAdjMax")) pp.set("EffAdjMax", 0.4);
      pp.set("qx7_SourceCropLeft", 33);
      pp.set("qx7_SourceCropTop", 17);
      renderbands::SetThreads(i == 0 ? 1 : 4);
      const pixelimage* out = pp.render();
      // Reset before the assertion, which may leave the test early and would otherwise carry this
      // thread count into later tests.
      renderbands::SetThreads(0);
      ASSERT_NE(out, nullptr) << name;
      // Copied out because the project and its frame end with this pass of the loop.
      got[i] = bytes_of(out);
    }
    EXPECT_EQ(got[0], got[1]) << name;
  }
}
