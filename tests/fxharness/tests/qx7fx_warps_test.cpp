// The program qx7fx with the distortions and the pattern module: the pattern effects are there, a warp
// read back with ImageMagick lands where its formula says, the same bytes on one thread and on four,
// and values no panel would give render.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fxharness/tests/qx7fx_run.h"

namespace {

std::string dir() { return qx7test::output_dir("qx7fx_warps"); }

// Takes the arguments by value so they can be moved into the runner. What the program prints to
// standard output is dropped; err is kept for the failure message, and the tests take a result of
// 0 as success.
int qx7fx(std::vector<std::string> args, std::string* err) {
  std::string out;
  return qx7fx_run::run(std::move(args), &out, err);
}

// A w × h input whose every pixel differs, written once.
std::string input_png(int w, int h) { return qx7fx_run::input_png(dir(), w, h, 777, true); }

using qx7fx_run::rgba_of;

TEST(Qx7fxWarps, TheRepeatWarpShowsThePictureAtHalfSizeTwiceEachWay) {
  if (!qx7test::have_tool("convert")) GTEST_SKIP() << "ImageMagick is missing";
  const int w = 96, h = 64;
  const std::string in = input_png(w, h), out = dir() + "/pattrepe.png";
  std::string err;
  ASSERT_EQ(qx7fx({"--effect", "viff_pattrepe", "--set", "pattrepe_left=2", "--set", "pattrepe_top=2", "--set",
                   "pattrepe_right=2", "--set", "pattrepe_bottom=2", in, out},
                  &err),
            0)
      << err;
  const std::string before = rgba_of(in), after = rgba_of(out);
  // Four bytes a pixel. The size has to be right before the loop, since compare() throws when its
  // start lies past the end of the string.
  ASSERT_EQ(after.size(), size_t{w} * h * 4);
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Each output pixel reads the source at twice its distance, shifted by half a picture and
      // wrapped. With w = 96, x = 0 gives -48, and x = 24 and x = 72 both give 0, so a half-size
      // copy starts at each of the two. In C++ the remainder of a negative number is negative or
      // zero; adding w and taking the remainder again brings -48 to 48.
      const int sx = ((2 * x - w / 2) % w + w) % w, sy = ((2 * y - h / 2) % h + h) % h;
      // Wrong pixels are counted, so a broken warp gives one failure with a number instead of up
      // to 6,144 messages.
      wrong += after.compare(size_t(y * w + x) * 4, 4, before, size_t(sy * w + sx) * 4, 4) != 0;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Qx7fxWarps, TheSameBytesOnOneThreadAndOnFour) {
  const std::string big = input_png(640, 360);
  // The order of the arguments matters: each --set or --point stands behind the --effect it is
  // meant for. The first chain gives VECircRadius as 200 for viff_dist_mouth1 and again as 300 for
  // viff_dist_circ2.
  const std::vector<std::vector<std::string>> chains = {
      {"--effect", "viff_dist_mouth1", "--set", "VECircCentreX=300", "--set", "VECircCentreY=170", "--set",
       "VECircRadius=200", "--set", "VETangentRange=70", "--effect", "viff_dist_circ2", "--set", "VECircRadius=300",
       "--set", "VETangentRange=50", "--set", "circ2_bumps=4", "--quality", "0.2"},
      {"--effect", "viff_dist_mouth3", "--set", "VEPoint1X=600", "--set", "VEPoint1Y=300", "--set",
       "VECircRadius=80", "--set", "VETangentRange=60", "--effect", "viff_dist_place1", "--set", "VEPoint0X=100",
       "--set", "VEPoint1X=180", "--set", "VEPoint1Y=40", "--effect", "viff_dist_quad1", "--set", "VEPoint0X=300",
       "--set", "VEPoint1X=340"},
      {"--effect", "viff_remperspect", "--set", "remperspect_rb_x=500", "--effect", "viff_reprec", "--set",
       "qx7_SourceCropLeft=50", "--set", "qx7_SourceCropRight=400", "--effect", "viff_repscale", "--set",
       "qx7_SourceCropTop=60"},
      {"--effect", "viff_pattslant", "--set", "pattslant_vert=90", "--effect", "viff_pattwave", "--effect",
       "viff_pattrepe", "--set", "pattrepe_right=3", "--effect", "viff_pattrms", "--set", "qx7_RotationAngle=25",
       "--set", "qx7_OutputSizeX=0.3", "--quality", "0.1"},
      {"--effect", "viff_reppfronts", "--point", "100,100,0", "--point", "400,200,-300", "--effect", "viff_reppoints",
       "--point", "500,300,100", "--effect", "viff_replin", "--set", "replin_startsize=0.4", "--set",
       "replin_count=30", "--set", "replin_iterate_angle=9"},
  };
  int n = 0;
  for (const auto& chain : chains) {
    std::string bytes[2];
    for (int i = 0; i < 2; i++) {
      // The chain and the run are both in the name (threads_0_0.png, threads_0_1.png), so the
      // second run does not overwrite the first one's picture.
      const std::string out = dir() + "/threads_" + std::to_string(n) + "_" + std::to_string(i) + ".png";
      // A fresh copy for each run, so that the two command lines differ in nothing but the thread
      // count and the output name.
      std::vector<std::string> args = chain;
      args.insert(args.end(), {"--threads", i == 0 ? "1" : "4", big, out});
      std::string err;
      ASSERT_EQ(qx7fx(args, &err), 0) << err;
      ASSERT_TRUE(qx7test::read_file(out, &bytes[i]));
    }
    // The files are compared as they were written, not as decoded pixels, so this test needs no
    // ImageMagick. A difference lets the next chain run, while a failed run above ends the test.
    EXPECT_EQ(bytes[0], bytes[1]) << "chain " << n;
    n++;
  }
}

TEST(Qx7fxWarps, UndefinedAndHugeValuesRender) {
  const std::string in = input_png(96, 64);
  // Each effect is paired with the variables that receive the bad value; its other variables are
  // not set here.
  const std::vector<std::pair<const char*, std::vector<const char*>>> chain = {
      {"viff_dist_circ1", {"VECircRadius", "VEEnlargeFactor", "VECircCentreX"}},
      {"viff_dist_circ2", {"VECircRadius", "circ2_bumps", "circ2_angle", "VETangentRange"}},
      {"viff_dist_mouth4", {"VEPoint0X", "VECircRadius", "VETangentRange"}},
      {"viff_dist_place1", {"VEPoint1Y", "VEEnlargeFactor"}},
      {"viff_dist_quad1", {"VEPoint0X", "VEEnlargeFactor"}},
      {"viff_remperspect", {"remperspect_lt_x", "remperspect_rb_y"}},
      {"viff_reprec", {"qx7_SourceCropLeft", "qx7_SourceCropBottom"}},
      {"viff_pattslant", {"pattslant_vert", "pattslant_hori"}},
      {"viff_pattwave", {"pattwave_hfreq", "pattwave_vamp", "pattwave_hpos"}},
      {"viff_pattrepe", {"pattrepe_left", "pattrepe_bottom"}},
      {"viff_pattrms", {"qx7_OutputSizeX", "qx7_RotationAngle"}},
      {"viff_replin", {"replin_distance", "replin_count", "replin_startsize", "replin_iterate_size"}},
  };
  // One run for each value, with the whole chain in it. 1e308 is finite as a double but too large
  // for a float, and 4294967296 is 2^32, one more than an unsigned 32-bit integer holds.
  for (const char* v : {"nan", "-nan", "inf", "-inf", "1e308", "-1e308", "4294967296"}) {
    std::vector<std::string> args;
    for (const auto& [effect, variables] : chain) {
      args.insert(args.end(), {"--effect", effect});
      for (const char* name : variables) args.insert(args.end(), {"--set", std::string(name) + "=" + v});
    }
    // The point has the bad value first and last around a plain 3, as in "nan,3,nan".
    args.insert(args.end(), {"--effect", "viff_reppfronts", "--point", std::string(v) + ",3," + v});
    args.insert(args.end(), {"--quality", "1", in, dir() + "/hostile.png"});
    std::string err;
    // Just the exit status is checked; the runs share one output file and its pixels are not
    // looked at. The value opens the message because a failure does not stop the loop.
    EXPECT_EQ(qx7fx(args, &err), 0) << v << ": " << err;
  }
}

}  // namespace
