// The program qx7fx: its output read back with ImageMagick beside ImageMagick's own filters and the
// filters' formulas, the same bytes on one thread and on four, its options, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kernel/kernel.h"
#include "sos/vekpix/colourspace.h"
#include "sos/vekpix/pixelimage.h"
#include "tests/fxharness/fxharness.h"
#include "tests/fxharness/tests/qx7fx_run.h"
#include "tests/support/testsupport.h"

namespace {

// Drives the qx7fx program through its command line and checks the PNG it writes, mostly by exact
// comparison of RGBA bytes. The fixture writes one input picture and reads its pixels before each
// test; render() then runs a chain of options on it and returns the output's pixels, which the
// tests hold against ImageMagick's result, a formula or the input itself. The thread tests compare
// whole output files, and the bad input test checks status, messages and the absence of a file.
// The last test uses fxharness::project in this process instead, so it can count the kernel's
// objects.
std::string dir() { return qx7test::output_dir("qx7fx"); }
struct run_result {
  int status = -1;
  std::string out, err;
};

run_result qx7fx(std::vector<std::string> args) {
  run_result r;
  r.status = qx7fx_run::run(std::move(args), &r.out, &r.err);
  return r;
}

using qx7fx_run::rgba_of;

// An input of w × h with every colour and alpha varied (transparent pixels with colours among them),
// written once as an 8-bit RGBA PNG.
std::string input_png(int w, int h) { return qx7fx_run::input_png(dir(), w, h, 4242, false); }

class Qx7fx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is missing";
    input = input_png(96, 64);
    pixels = rgba_of(input);
    // rgba_of returns an empty string on failure, and two empty strings would compare equal in the
    // tests; the full size of 96 × 64 × 4 = 24576 bytes rules that out. A fatal failure here also
    // keeps the test body from running.
    ASSERT_EQ(pixels.size(), 96u * 64 * 4);
  }
  // The program's output for the effects (and further options), as ImageMagick reads it.
  std::string render(const std::string& name, std::vector<std::string> options) {
    const std::string out = dir() + "/" + name + ".png";
    options.push_back(input);
    options.push_back(out);
    const run_result r = qx7fx(options);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return rgba_of(out);
  }
  std::string input, pixels;
};

TEST_F(Qx7fx, NegateMirrorAndFlipEqualImageMagicksAndUndoThemselves) {
  const struct {
    const char* effect;
    const char* magick;
  } rows[] = {{"viff_negrgb", "-negate"}, {"viff_l2r", "-flop"}, {"viff_t2b", "-flip"}};
  for (const auto& r : rows) {
    const std::string ours = render(r.effect, {"--effect", r.effect});
    EXPECT_EQ(ours, rgba_of(input, {r.magick})) << r.effect;
    // Effects apply in the order given, so the second works on the first one's result: 255 − (255
    // − v) = v for the negative, and column 0 goes to 95 and back for the mirror.
    EXPECT_EQ(render(std::string(r.effect) + "_twice", {"--effect", r.effect, "--effect", r.effect}), pixels)
        << r.effect;
  }
}

TEST_F(Qx7fx, DesaturateQuantizersAndLumaNegativeFollowTheirFormulas) {
  using rule = argb (*)(argb);
  // Each formula takes and returns one 0xAARRGGBB word. The quantizers only clear low bits: with
  // 0xFFE0E0C0 a red or green of 0xB7 becomes 0xA0 and a blue of 0xB7 becomes 0x80.
  const struct {
    const char* effect;
    rule expected;
  } rows[] = {
      {"viff_desaturate",
       [](argb p) {
         // Truncated, not rounded: white gives 0.859 × 255 + 16 = 235.045, so 235, and black gives
         // 16.
         const uint32_t g =
             static_cast<uint32_t>(std::trunc(0.257 * argb_red(p) + 0.504 * argb_green(p) + 0.098 * argb_blue(p) + 16));
         return (p & 0xFF000000u) | g << 16 | g << 8 | g;
       }},
      {"viff_quantize12bit", [](argb p) { return p & 0xFFF0F0F0u; }},
      {"viff_quantize8bit332", [](argb p) { return p & 0xFFE0E0C0u; }},
      {"viff_quantize8bit2222", [](argb p) { return p & 0xFFC0C0C0u; }},
      {"viff_negyuv",
       [](argb p) {
         // Only bits 16 to 23, the luma, are inverted; the two lower bytes pass unchanged, the
         // lowest one first, and alpha is taken from the input pixel, not from the converted word.
         const ayuv w = argb_to_ayuv(p);
         return ayuv_to_rgb(255 - static_cast<int>((w >> 16) & 0xFF), static_cast<int>(w & 0xFF),
                            static_cast<int>((w >> 8) & 0xFF), static_cast<int>(p >> 24));
       }},
  };
  for (const auto& r : rows) {
    const std::string ours = render(r.effect, {"--effect", r.effect});
    ASSERT_EQ(ours.size(), pixels.size()) << r.effect;
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise
      // widen to 0xFFFFFFFF and overwrite the other channels when the word is put together.
      auto byte = [](const std::string& s, size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[k])); };
      const argb in =
          byte(pixels, i + 3) << 24 | byte(pixels, i) << 16 | byte(pixels, i + 1) << 8 | byte(pixels, i + 2);
      const argb out = byte(ours, i + 3) << 24 | byte(ours, i) << 16 | byte(ours, i + 1) << 8 | byte(ours, i + 2);
      wrong += out != r.expected(in);
    }
    EXPECT_EQ(wrong, 0) << r.effect;
  }
}

TEST_F(Qx7fx, TheSameBytesOnOneThreadAndOnFour) {
  const std::string big = input_png(640, 360);
  const std::vector<std::vector<std::string>> chains = {
      {"--effect", "viff_negrgb", "--effect", "viff_desaturate", "--effect", "viff_quantize8bit332"},
      {"--effect", "viff_negyuv", "--effect", "viff_quantyuva", "--set", "WhyBits=3"},
      {"--effect", "viff_dither12bit", "--effect", "viff_dither8bit2222", "--effect", "viff_even"},
      {"--effect", "viff_l2r", "--effect", "viff_t2b", "--effect", "viff_odd", "--effect", "viff_quantrgba", "--set",
       "RedBits=2"},
      {"--effect", "viff_effrms", "--set", "qx7_RotationAngle=17", "--set", "qx7_OutputSizeX=0.7", "--quality", "0.3"},
      {"--effect", "viff_rotfwd", "--set", "qx7_RotationAngle=-40", "--effect", "viff_alphagrad", "--set",
       "VEPoint1X=500", "--set", "VEPoint1Y=300"},
  };
  int n = 0;
  for (const auto& chain : chains) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      const std::string out = dir() + "/threads_" + std::to_string(n) + "_" + std::to_string(i) + ".png";
      std::vector<std::string> args = chain;
      args.insert(args.end(), {"--threads", i == 0 ? "1" : "4", big, out});
      const run_result r = qx7fx(args);
      ASSERT_EQ(r.status, 0) << r.err;
      // The files are compared byte for byte without decoding, so the PNG writer must give the
      // same bytes each time too.
      ASSERT_TRUE(qx7test::read_file(out, &bytes[i]));
    }
    EXPECT_EQ(bytes[0], bytes[1]) << "chain " << n;
    n++;
  }
}

TEST_F(Qx7fx, KeysTimesChildrenPointsMembersAndTheEffectsOwnFrame) {
  const std::string negated = rgba_of(input, {"-negate"});
  // The crop keyed at two times: everything cropped at 0, nothing at 1 s.
  const std::vector<std::string> keyed = {
      "--effect", "viff_negrgb", "--set", "qx7_SourceCropLeft=96@0", "--set", "qx7_SourceCropLeft=0@1000000"};
  // The input is 96 columns wide, so a left crop of 96 leaves no pixel to negate and the frame
  // stays as it was; with the crop at 0 every colour is negated.
  std::vector<std::string> at_start = keyed, at_end = keyed;
  at_end.insert(at_end.end(), {"--time", "1000000"});
  EXPECT_EQ(render("keyed_0", at_start), pixels);
  EXPECT_EQ(render("keyed_1", at_end), negated);
  // Past the effect's end the clip shows itself alone.
  EXPECT_EQ(render("late", {"--effect", "viff_negrgb", "--time", "10000011"}), pixels);
  // A child effect works on its parent effect's frame first; points and members go on the last item.
  EXPECT_EQ(render("child", {"--effect", "viff_l2r", "--child", "viff_l2r"}), pixels);
  // --child makes the QX7EAPoint the last item, so the --set and --member after it go to that
  // point and not to the effect. Neither point may change the negative.
  EXPECT_EQ(render("point", {"--effect", "viff_negrgb", "--point", "3,4,5", "--child", "QX7EAPoint", "--set",
                             "EAPointY=7", "--member", "tracklabel=flipped"}),
            negated);
  // The effect's own frame: rotate-move-scale changes the clip's frame, not its work image.
  const std::vector<std::string> turned = {"--effect", "viff_effrms", "--set", "qx7_RotationAngle=30"};
  std::vector<std::string> own = turned;
  // Writes the last effect's frame in place of the clip's, so the same chain gives the turned
  // picture without this option and the input's pixels with it.
  own.push_back("--write-effect");
  EXPECT_NE(render("effrms", turned), pixels);
  EXPECT_EQ(render("effrms_own", own), pixels);
}

TEST_F(Qx7fx, BadInputPrintsOneLineExitsOneAndWritesNothing) {
  const std::string garbage = dir() + "/garbage.png";
  // The first eight bytes are the signature of a real PNG and text follows where the first chunk
  // belongs, so a reader that goes by the signature still has to fail while decoding.
  ASSERT_TRUE(qx7test::write_file(garbage, "\x89PNG\r\n\x1a\n not really"));
  // Options without the file names, which the loop adds. The entries @missing and @garbage are no
  // options but marks that swap the input file.
  const std::vector<std::vector<std::string>> cases = {
      {"--effect", "viff_nosuch"},
      {"--effect", "viff_pixelfilter"},  // a group
      {"--effect", "QX7VideoEffect"},    // the base
      {"--effect", "int"},               // no effect at all
      {"--effect", "viff_negrgb", "--set", "NoSuchVariable=1"},
      {"--effect", "viff_negrgb", "--set", "qx7_SourceCropLeft=abc"},
      {"--effect", "viff_negrgb", "--text", "qx7_SourceCropLeft=abc"},
      {"--effect", "viff_negrgb", "--member", "NoSuchMember=1"},
      {"--effect", "viff_negrgb", "--point", "3"},
      {"--child", "viff_negrgb"},
      {"--quality", "2"},
      {"--threads", "0"},
      {"--frobnicate"},
      {"--effect"},
      {"@missing"},
      {"@garbage"},
  };
  int n = 0;
  for (auto args : cases) {
    const std::string out = dir() + "/bad_" + std::to_string(n++) + ".png";
    // An output left by an earlier run would make the last check fail.
    std::filesystem::remove(out);
    std::string source = input;
    if (!args.empty() && args[0] == "@missing") {
      args.clear();
      source = dir() + "/no_such_file.png";
    } else if (!args.empty() && args[0] == "@garbage") {
      args.clear();
      source = garbage;
    }
    // A lone --effect must stay the last argument: with the files added, the input's path would
    // stand where its class name belongs.
    if (args != std::vector<std::string>{"--effect"}) {
      args.push_back(source);
      args.push_back(out);
    }
    const run_result r = qx7fx(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_TRUE(r.out.empty()) << shown << r.out;
    // Has to come before the newline check: on an empty string find() gives npos and size() − 1
    // wraps round to the same value, so that check would pass.
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << r.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << shown;
  }
}

TEST_F(Qx7fx, UndefinedAndHugeValuesRender) {
  // One chain per value: each effect with the value in the variables it reads.
  const std::vector<std::pair<const char*, std::vector<const char*>>> chain = {
      {"viff_negrgb", {"qx7_SourceCropLeft", "qx7_SourceCropRight"}},
      {"viff_effrms", {"qx7_RotationAngle", "qx7_OutputSizeX", "qx7_OutputPositionY", "qx7_SourceCropTop"}},
      {"viff_rotfwd", {"qx7_RotationAngle"}},
      {"viff_alphagrad", {"VEPoint0X", "VEPoint1Y"}},
      {"viff_quantrgba", {"AlphaBits", "RedBits"}},
      {"viff_quantyuva", {"YouBits"}},
      {"viff_dither8bit332", {"qx7_SourceCropBottom"}},
  };
  // C++ leaves converting NaN, an infinity or an out-of-range value to an integer undefined, and
  // NaN fails every ordered comparison, so limits written as plain comparisons can let it through.
  // 4294967296 is 2^32, one more than 32 unsigned bits hold.
  for (const char* v : {"nan", "-nan", "inf", "-inf", "1e308", "-1e308", "4294967296"}) {
    std::vector<std::string> args;
    for (const auto& [effect, variables] : chain) {
      args.insert(args.end(), {"--effect", effect});
      for (const char* name : variables) args.insert(args.end(), {"--set", std::string(name) + "=" + v});
    }
    args.insert(args.end(), {"--quality", "1", input, dir() + "/hostile.png"});
    const run_result res = qx7fx(args);
    EXPECT_EQ(res.status, 0) << v << ": " << res.err;
  }
}

TEST_F(Qx7fx, ContainersMixTheWorkOfTheirChildren) {
  // Each channel of the RGBA bytes through f(byte, index within the pixel).
  auto each = [&](auto f) {
    std::string out = pixels;
    for (size_t i = 0; i < out.size(); i++)
      out[i] = static_cast<char>(f(static_cast<uint32_t>(static_cast<uint8_t>(pixels[i])), i % 4));
    return out;
  };
  // k is the byte's place in the pixel, so 3 is alpha.
  const std::string alpha_inverted = each([](uint32_t v, size_t k) { return k == 3 ? 255 - v : v; });
  const std::string negated = rgba_of(input, {"-negate"});
  // Without a child the work image is the frame itself.
  EXPECT_EQ(render("calpha_alone", {"--effect", "viff_calpha"}), pixels);
  EXPECT_EQ(render("calphi_alone", {"--effect", "viff_calphi"}), pixels);
  // With one: alpha or colours taken from the child's result, over the whole frame whatever the crop.
  EXPECT_EQ(render("calpha_child", {"--effect", "viff_calpha", "--child", "viff_pxch_na"}), alpha_inverted);
  // viff_negrgb leaves alpha alone, so taking only the colours from its result already gives the
  // whole negative.
  EXPECT_EQ(render("calphi_child", {"--effect", "viff_calphi", "--child", "viff_negrgb"}), negated);
  // The crop options stand before --child and so belong to viff_calpha, not to its child.
  EXPECT_EQ(render("calpha_crop", {"--effect", "viff_calpha", "--set", "qx7_SourceCropLeft=50", "--set",
                                   "qx7_SourceCropBottom=20", "--child", "viff_pxch_na"}),
            alpha_inverted);
  // Full opacity shows the child's result only, each channel (v × 255) >> 8.
  const std::string shown = each([](uint32_t v, size_t k) { return ((k == 3 ? v : 255 - v) * 255) >> 8; });
  // The shift costs one step on every value above 0: 255 gives 65025 >> 8 = 254, 128 gives 127,
  // and 0 stays 0. AlphaValue comes before --child, so it is set on the container.
  EXPECT_EQ(render("copaq_child", {"--effect", "viff_copaq", "--set", "AlphaValue=1", "--child", "viff_negrgb"}), shown);
}

TEST_F(Qx7fx, ColourEffectsGiveTheSameBytesOnOneThreadAndOnFour) {
  const std::string big = input_png(640, 360);
  const std::vector<std::vector<std::string>> chains = {
      {"--effect", "viff_adjrgb", "--set", "RedAdjust=0.2", "--effect", "viff_adjyuv", "--set", "VeeAdjust=-0.3",
       "--effect", "viff_adjhsl", "--set", "qx7_RotationAngle=40", "--set", "qx7_luma_factor=1.5"},
      {"--effect", "viff_rotred", "--set", "qx7_RotationAngle=30", "--effect", "viff_rotyuv", "--set",
       "qx7_FullRotations=0.2", "--effect", "viff_saturate", "--set", "qx7_satu_ratio=2.5", "--effect", "viff_tintrgb"},
      {"--effect", "viff_pxch_ny", "--effect", "viff_pxch_nh", "--effect", "viff_pxch_ns", "--effect", "viff_s2alpha",
       "--effect", "viff_pxch_xy", "--effect", "viff_pxch_my", "--set", "PixChanMulFactor=-2"},
      {"--effect", "viff_conmix", "--set", "RedValue=0.6", "--child", "viff_a2rgbgrad", "--set", "RGBA_to_red=1",
       "--effect", "viff_destbleni", "--child", "viff_swapanr", "--effect", "viff_pxch_xa"},
  };
  int n = 0;
  for (const auto& chain : chains) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      const std::string out = dir() + "/colour_threads_" + std::to_string(n) + "_" + std::to_string(i) + ".png";
      std::vector<std::string> args = chain;
      args.insert(args.end(), {"--threads", i == 0 ? "1" : "4", big, out});
      const run_result r = qx7fx(args);
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(qx7test::read_file(out, &bytes[i]));
    }
    // EXPECT_TRUE on the comparison keeps the two binary files out of the failure text, where
    // EXPECT_EQ would print them.
    EXPECT_TRUE(bytes[0] == bytes[1]) << "chain " << n;
    n++;
  }
}

// A project in memory ends with everything it made: the clip, the effects, an effect's points (a
// child and its parent hold each other) and what they rendered; a benchmark makes hundreds of them.
TEST(Qx7fxProject, EndsWithEverythingItMade) {
  pixelimage picture;
  ASSERT_EQ(picture.Allocate(64, 48), VX_OK);
  const argb colour = 0xFF336699u;
  picture.Fill(&colour);
  // The project dies when the lambda returns, so its destructor is part of what is measured. An
  // ASSERT that fails in here ends this call only, not the test.
  auto make_and_end = [&] {
    fxharness::project p;
    std::string error;
    ASSERT_EQ(p.OpenPicture(picture, &error), K_OK) << error;
    ASSERT_EQ(p.AddEffect("viff_negrgb", &error), K_OK) << error;
    ASSERT_EQ(p.AddEffect("viff_polialph", &error), K_OK) << error;
    // Points go to the last effect, so viff_polialph gets this triangle and viff_negrgb none.
    for (const auto& [x, y] : {std::pair{8.0, 8.0}, {56.0, 10.0}, {30.0, 40.0}})
      ASSERT_EQ(p.AddPoint(x, y, 0, &error), K_OK) << error;
    ASSERT_NE(p.Render(0, 0), nullptr);
  };
  make_and_end();  // what the classes keep from their first use is made here
  ASSERT_NE(get_kernel(), nullptr);
  // One object left behind per project would raise the count by 3 after the loop.
  const int32_t before = get_kernel()->objects.GetCount();
  for (int i = 0; i < 3; i++) make_and_end();
  EXPECT_EQ(get_kernel()->objects.GetCount(), before);
}

}  // namespace
